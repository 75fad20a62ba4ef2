// The program's file dialog on the embedded database's folder leaves SQLite's locks as they
// were: another program that opens and closes the database afterwards does not take itself
// for the last one, and what the program saves next reaches the file every program reads.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "broker/DatabaseFiles.h"
#include "common/Requests.h"
#include "desktop/shell/clsOpenSave.h"
#include "testsupport/BrokerFixture.h"
#include "testsupport/BuildTree.h"
#include "testsupport/RecordLocks.h"
#include "testsupport/TempDir.h"
#include "ui/QtUserInterface.h"
#include "ui/QuestionGuard.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// Plays the clerk at the program's file dialog: switches it to its detail view, waits until it
// lists the database's folder with the database's files in it and shows each file's type,
// reads those types, and presses Escape. Gives up, closing the dialog, after `kTicks` looks.
class ClerkAtFileDialog : public QObject {
 public:
  ClerkAtFileDialog(fs::path folder, std::set<QString> files) : folder_(std::move(folder)), files_(std::move(files)) {
    connect(&timer_, &QTimer::timeout, this, &ClerkAtFileDialog::Look);
    timer_.start(20);
  }
  bool closed() const { return closed_; }
  const std::map<QString, QString>& types() const { return types_; }

 private:
  static constexpr int kTicks = 3000;

  void Look() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return GiveUpAfterTicks(nullptr);
    // A clerk reads the dialog before pressing anything in it.
    if (!QuestionHearsKeys(dialog)) return GiveUpAfterTicks(dialog);
    if (auto* detail = dialog->findChild<QToolButton*>(QStringLiteral("detailModeButton"));
        detail && !detail->isChecked()) {
      detail->click();
    }
    auto* model = dialog->findChild<QFileSystemModel*>();
    const QModelIndex root = model ? model->index(QString::fromStdString(folder_.string())) : QModelIndex();
    std::map<QString, QString> types;
    for (int row = 0; model && row < model->rowCount(root); ++row) {
      const QModelIndex name = model->index(row, 0, root);
      types[model->fileName(name)] = model->data(model->index(row, 2, root)).toString();
    }
    for (const QString& file : files_) {
      if (!types.contains(file) || types[file].isEmpty()) return GiveUpAfterTicks(dialog);
    }
    types_ = types;
    timer_.stop();
    QTest::keyClick(dialog, Qt::Key_Escape);
    closed_ = !dialog->isVisible();
    if (!closed_) dialog->reject();
  }

  void GiveUpAfterTicks(QFileDialog* dialog) {
    if (++ticks_ < kTicks) return;
    timer_.stop();
    ADD_FAILURE() << "the file dialog never listed the database's folder";
    if (dialog) dialog->reject();
  }

  fs::path folder_;
  std::set<QString> files_;
  QTimer timer_;
  int ticks_ = 0;
  bool closed_ = false;
  std::map<QString, QString> types_;
};

class FileDialogLocksTest : public BrokerTest {
 protected:
  void SetUp() override {
    OpenUpgradedDatabase();
    previous_ = SetUserInterface(&dialogs_);
  }
  void TearDown() override { SetUserInterface(previous_); }

  void Save(const std::string& word) {
    broker->Request(bkrDB_Query, {Variant("insert into config (ConfigID, ElementID, ElementText, Descr, DeletedRecord) "
                                          "values (990, (select count(*) + 1 from config where ConfigID = 990), '" +
                                          word + "', 'saved', 0)")});
  }

  // Runs another program of the system on the database, which opens it and closes it again.
  void OtherProgramOpensAndCloses(const fs::path& database) {
    TempDir home;
    std::ofstream(home / "machine.ini") << "[Software\\Quobel, Inc.\\Tarnwick\\Database]\nConnection=Provider=SQLite;"
                                           "Data Source="
                                        << database.string() << "\n";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const auto at = [&](const char* name) { return QString::fromStdString((home / name).string()); };
    env.insert("HOME", at(""));
    env.insert("TARNWICK_MACHINE_SETTINGS", at("machine.ini"));
    env.insert("TARNWICK_USER_SETTINGS", at("user.ini"));
    env.insert("TARNWICK_DATA_DIR", at("data"));
    env.insert("XDG_CONFIG_HOME", at("config"));
    QProcess other;
    other.setProcessEnvironment(env);
    other.start(QString::fromStdString(tw::test::Built(TW_OPENDB)), {});
    ASSERT_TRUE(other.waitForFinished(120000)) << "tarnwick-opendb did not end";
    const QString said = QString::fromLocal8Bit(other.readAllStandardOutput() + other.readAllStandardError());
    ASSERT_EQ(other.exitCode(), 0) << said.toStdString();
  }

  // What a program that starts now reads from the database: the words saved, and the check.
  static std::string ReadByAnotherProgram(const fs::path& database) {
    QProcess reader;
    reader.start(QStringLiteral("sqlite3"),
                 {QString::fromStdString(database.string()),
                  QStringLiteral("select group_concat(ElementText, ' ') from (select ElementText from config where "
                                 "ConfigID = 990 order by ElementID); pragma integrity_check;")});
    if (!reader.waitForFinished(120000)) return "sqlite3 did not end";
    return QString::fromLocal8Bit(reader.readAllStandardOutput() + reader.readAllStandardError()).toStdString();
  }

 private:
  QtUserInterface dialogs_;
  UserInterface* previous_ = nullptr;
};

TEST_F(FileDialogLocksTest, TheDialogOnTheDatabasesFolderKeepsSQLitesLocksAndNothingSavedAfterIsLost) {
  const fs::path database = OpenDatabaseFile();
  ASSERT_FALSE(database.empty());
  const fs::path folder = database.parent_path();
  const QString name = QString::fromStdString(database.filename().string());
  struct Row {
    const char* name;
    bool save;
    bool proposeTheDatabase;
  };
  const Row rows[] = {
      {"an export's Browse in the database's folder", true, false},
      {"the database change's Browse, proposing the database", false, true},
  };
  std::string saved = "first";
  Save("first");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::set<std::string> databaseLocks = LocksOn(database);
    const std::set<std::string> sharedMemoryLocks = LocksOn(database.string() + "-shm");
    ASSERT_FALSE(sharedMemoryLocks.empty()) << "the connection holds no lock to compare";

    ClerkAtFileDialog clerk(folder, {name, name + "-wal", name + "-shm"});
    clsOpenSave dialog;
    dialog.setInitDir(QString::fromStdString(folder.string()));
    if (row.proposeTheDatabase) dialog.setFileName(name);
    if (row.save) dialog.ShowSave(); else dialog.ShowOpen();
    EXPECT_TRUE(clerk.closed());
    EXPECT_FALSE(clerk.types().empty());

    EXPECT_EQ(LocksOn(database), databaseLocks);
    EXPECT_EQ(LocksOn(database.string() + "-shm"), sharedMemoryLocks);

    OtherProgramOpensAndCloses(database);
    const std::string word = row.save ? "exported" : "changed";
    Save(word);
    saved += ' ' + word;
    EXPECT_EQ(ReadByAnotherProgram(database), saved + "\nok\n");
  }
}

}  // namespace
}  // namespace tw::test
