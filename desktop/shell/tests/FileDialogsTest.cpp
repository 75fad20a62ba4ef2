// The file dialogs: the filter's stored and Qt forms, what the dialog is started with, the
// results of a chosen file, the folder the next dialog starts in, and cancelling.
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include "common/Error.h"
#include "desktop/shell/clsOpenSave.h"
#include "testsupport/ScriptedUser.h"

namespace tw::test {
namespace {

// A string holding one NUL character. It is built through QChar because a C-string literal would
// end at the NUL.
QString Nul() { return QString(QChar(u'\0')); }

// These are the values a fresh object reports before any setter runs. The initial folder is the
// user's home folder, and the Qt form of the default filter turns "*.*" into "*".
TEST(clsOpenSaveTest, ANewObjectHasTheDefaults) {
  clsOpenSave dialog;
  EXPECT_EQ(dialog.InitDir(), QDir::homePath());  // no drive C: here: the user's home
  EXPECT_EQ(dialog.MaxFileSize(), 260);
  EXPECT_EQ(dialog.FilterIndex(), 1);
  EXPECT_EQ(dialog.Filter(), "All Files (*.*)|*.*");
  EXPECT_EQ(dialog.QtFilter(), "All Files (*)");
  EXPECT_FALSE(dialog.CancelError());
  EXPECT_TRUE(dialog.FileName().isEmpty());
}

// Each case sets a "|"-separated filter and checks three forms of it. The stored form turns each
// "|" into NUL and ends with two NULs. The read-back form puts the "|" back and drops trailing
// separators. The Qt form writes "Description (patterns)" entries joined by ";;".
TEST(clsOpenSaveTest, FiltersAreKeptWithNulsAndGivenToQtInItsForm) {
  struct Case {
    const char* set;
    QString stored;
    const char* readBack;
    const char* qt;
  };
  // Trailing "|" pieces collapse, so "Text|*.txt|" and "Text|*.txt||" store the same value. An
  // empty filter stores only the two closing NULs.
  const Case cases[] = {
      {"SQL Script files (*.sql)|*.sql", "SQL Script files (*.sql)" + Nul() + "*.sql" + Nul() + Nul(),
       "SQL Script files (*.sql)|*.sql", "SQL Script files (*.sql)"},
      {"", Nul() + Nul(), "", ""},
      {"Text|*.txt|", "Text" + Nul() + "*.txt" + Nul() + Nul(), "Text|*.txt", "Text (*.txt)"},
      {"Text|*.txt||", "Text" + Nul() + "*.txt" + Nul() + Nul(), "Text|*.txt", "Text (*.txt)"},
      // A description's own pattern list gives way to the real patterns; "*.*" matches
      // names without a dot as well.
      {"Exports (*.txt)|*.txt;*.FIL|All Files (*.*)|*.*",
       "Exports (*.txt)" + Nul() + "*.txt;*.FIL" + Nul() + "All Files (*.*)" + Nul() + "*.*" + Nul() + Nul(),
       "Exports (*.txt)|*.txt;*.FIL|All Files (*.*)|*.*", "Exports (*.txt *.FIL);;All Files (*)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    clsOpenSave dialog;
    dialog.setFilter(QString::fromLatin1(c.set));
    EXPECT_EQ(dialog.StoredFilter(), c.stored);
    EXPECT_EQ(dialog.Filter(), c.readBack);
    EXPECT_EQ(dialog.QtFilter(), c.qt);
  }
}

// The index counts from 1. With index 2 the "Data" entry moves to the front and the rest keep
// their order. With 0, 1 and 4 (past the three types) the order stays as given.
TEST(clsOpenSaveTest, TheSelectedFileTypeComesFirst) {
  const QString filter = QStringLiteral("Text|*.txt|Data|*.dat|All|*.*");
  EXPECT_EQ(clsOpenSave::ToQtFilter(filter, 2), "Data (*.dat);;Text (*.txt);;All (*)");
  for (int index : {0, 1, 4}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(clsOpenSave::ToQtFilter(filter, index), "Text (*.txt);;Data (*.dat);;All (*)");
  }
}

TEST(clsOpenSaveTest, AChosenFileFillsTheResultsAndTheNextDialogStartsInItsFolder) {
  // Answers are consumed in order, one per dialog. The first answer carries a trailing blank that
  // the results must trim.
  ScriptedUser user{{"Import", std::string("/srv/in/2026-03-10.FIL ")},
                    {"Import", std::string("/srv/other/plain")}};
  clsOpenSave dialog;
  dialog.setInitDir(QStringLiteral("/srv/start"));
  dialog.setDialogTitle(QStringLiteral("Import"));
  dialog.setFilter(QStringLiteral("Import files (*.FIL)|*.FIL"));
  // The test does not interpret this value; it only checks that the value comes back unchanged
  // after the dialog.
  dialog.setFlags(0x281000);
  dialog.ShowOpen();
  // Only the first scripted answer has been used so far.
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).kind, ScriptedUser::Kind::OpenFile);
  EXPECT_EQ(user.shown(0).value, "/srv/start");
  EXPECT_EQ(user.shown(0).filter, "Import files (*.FIL)");
  EXPECT_EQ(dialog.FileName(), "/srv/in/2026-03-10.FIL");  // blanks trimmed
  EXPECT_EQ(dialog.FileTitle(), "2026-03-10.FIL");
  // FileExt is the 0-based offset of the extension's first letter in the trimmed path, and 0 when
  // the name has no extension.
  EXPECT_EQ(dialog.FileExt(), 19);  // "FIL" starts at position 19 of the path
  // InitDir becomes the folder of the chosen file, so the next dialog opens there.
  EXPECT_EQ(dialog.InitDir(), "/srv/in");
  EXPECT_EQ(dialog.Flags(), 0x281000);

  // The same object proposes its last file; a name without an extension has FileExt 0.
  dialog.ShowOpen();
  // The second dialog is proposed the whole previous path, not just its folder.
  EXPECT_EQ(user.shown(1).value, "/srv/in/2026-03-10.FIL");
  EXPECT_EQ(dialog.FileName(), "/srv/other/plain");
  EXPECT_EQ(dialog.FileExt(), 0);
  EXPECT_EQ(dialog.InitDir(), "/srv/other");
}

// A proposed name that has no folder is joined to InitDir to make the path the dialog starts with.
// The cancelled answer leaves only that starting value to check.
TEST(clsOpenSaveTest, ARelativeProposedNameStartsInTheInitialFolder) {
  ScriptedUser user{{"", Cancelled}};
  clsOpenSave dialog;
  dialog.setInitDir(QStringLiteral("/srv/exports"));
  dialog.setFileName(QStringLiteral("today.FIL"));
  dialog.ShowSave();
  EXPECT_EQ(user.shown(0).kind, ScriptedUser::Kind::SaveFile);
  EXPECT_EQ(user.shown(0).value, "/srv/exports/today.FIL");
}

// MaxFileSize is 260 and includes the terminating NUL, so 259 characters fit and 260 do not. An
// answer that is too long is dropped like a cancel, and FileName keeps its previous value.
TEST(clsOpenSaveTest, TheFileNameBufferLimitsThePath) {
  const QString fits = QStringLiteral("/") + QString(258, u'a');  // 259 characters
  const QString tooLong = fits + u'b';                           // 260: no room for the NUL
  ScriptedUser user{{"", fits.toStdString()}, {"", tooLong.toStdString()}};
  clsOpenSave dialog;
  dialog.ShowOpen();
  EXPECT_EQ(dialog.FileName(), fits);
  dialog.ShowOpen();  // fails as a cancel does
  EXPECT_EQ(dialog.FileName(), fits);

  // A proposed name beyond the buffer is refused before any dialog shows.
  dialog.setFileName(QString(262, u'x'));
  try {
    dialog.ShowOpen();
    ADD_FAILURE() << "no error raised";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), kInvalidArgument);
  }
  EXPECT_EQ(user.size(), 2u);
}

// The default extension is appended only when the chosen name has none. "march.txt" keeps its own
// extension.
TEST(clsOpenSaveTest, TheSaveDialogAddsTheDefaultExtension) {
  ScriptedUser user{{"", std::string("/srv/out/march")}, {"", std::string("/srv/out/march.txt")}};
  clsOpenSave dialog;
  dialog.setDefaultExt(QStringLiteral("FIL"));
  dialog.ShowSave();
  EXPECT_EQ(dialog.FileName(), "/srv/out/march.FIL");
  dialog.ShowSave();
  EXPECT_EQ(dialog.FileName(), "/srv/out/march.txt");
}

// The loop runs with CancelError both off and on. Only ShowSave with CancelError on raises
// kCancelSelected. Neither cancel changes FileName, InitDir or FilterIndex, and FileTitle stays
// empty.
TEST(clsOpenSaveTest, CancellingChangesNothingAndRaisesOnlyWhenAskedOnSave) {
  for (bool cancelError : {false, true}) {
    SCOPED_TRACE(cancelError);
    ScriptedUser user{{"", Cancelled}, {"", Cancelled}};
    clsOpenSave dialog;
    dialog.setCancelError(cancelError);
    dialog.setInitDir(QStringLiteral("/srv/start"));
    dialog.setFileName(QStringLiteral("/srv/start/old.txt"));
    dialog.setFilterIndex(2);
    bool raised = false;
    try {
      dialog.ShowSave();
    } catch (const Error& error) {
      raised = true;
      EXPECT_EQ(error.number(), kCancelSelected);
      EXPECT_STREQ(error.what(), "Cancel was selected");
      EXPECT_EQ(error.source(), "Run-time error");
    }
    EXPECT_EQ(raised, cancelError);
    dialog.ShowOpen();  // the open dialog never raises
    EXPECT_EQ(dialog.FileName(), "/srv/start/old.txt");
    EXPECT_EQ(dialog.InitDir(), "/srv/start");
    EXPECT_EQ(dialog.FilterIndex(), 2);
    EXPECT_TRUE(dialog.FileTitle().isEmpty());
  }
}

}  // namespace
}  // namespace tw::test
