// The database connection dialog: its layout, the connection string of its fields (values
// quoted so that none can add an option), the test open through the broker, and the
// remembered choice (fields in the per-user settings, the password only in the keyring).
#include "desktop/shell/frmDBConnect.h"

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "broker/Broker.h"
#include "broker/DatabaseContents.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "common/SharedDatabaseFile.h"
#include "desktop/shell/ChosenFile.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/PasswordStore.h"
#include "desktop/shell/ProgramVersion.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/ToolTips.h"
#include "desktop/shell/clsGeneric.h"
#include "desktop/shell/core/EmbeddedDatabase.h"
#include "desktop/shell/core/clsGlobals.h"
#include "ui/UserInterface.h"
#include "platform/ado/ConnectionString.h"
#include "platform/settings/Settings.h"

namespace tw {
namespace {

constexpr const char* kSection = "DBConnect";
constexpr const char* kSQLite = "SQLite";
constexpr const char* kPostgreSQL = "PostgreSQL";

QString Setting(const char* key, const char* fallback = "") {
  return QString::fromStdString(GetSetting(AppName(), kSection, key, fallback));
}

std::optional<ado::ConnectionString> Parsed(const std::string& connection) {
  try {
    return ado::ConnectionString::Parse(connection);
  } catch (const Error&) {
    return std::nullopt;
  }
}

bool IsPostgreSQL(const ado::ConnectionString& connection) {
  const QString provider = QString::fromStdString(connection.Get("Provider", "")).toLower();
  return provider == u"postgresql" || provider == u"postgres" || provider == u"pgsql";
}

std::string FirstOf(const ado::ConnectionString& connection, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (auto value = connection.Get(key); value && !value->empty()) return *value;
  }
  return {};
}

}  // namespace

QString DatabasePasswordName(const std::string& server, const std::string& database, const std::string& user) {
  return QStringLiteral("Database ") + QString::fromStdString(user) + u'@' + QString::fromStdString(server) +
         u'/' + QString::fromStdString(database);
}

std::string WithoutPassword(const std::string& connection) {
  std::optional<ado::ConnectionString> parsed = Parsed(connection);
  if (!parsed || (!parsed->Get("Password") && !parsed->Get("PWD"))) return connection;
  parsed->Remove("Password");
  parsed->Remove("PWD");
  return parsed->ToString();
}

std::string WithKeyringPassword(const std::string& connection) {
  std::optional<ado::ConnectionString> parsed = Parsed(connection);
  if (!parsed || !IsPostgreSQL(*parsed) || parsed->Get("Password") || parsed->Get("PWD")) return connection;
  const std::string user = FirstOf(*parsed, {"User ID", "UID", "User"});
  if (user.empty()) return connection;
  PasswordStore& passwords = Passwords();
  if (!passwords.Available()) return connection;
  const std::optional<QString> password = passwords.Read(
      DatabasePasswordName(FirstOf(*parsed, {"Host", "Server"}), FirstOf(*parsed, {"Database", "Initial Catalog"}), user));
  if (!password || password->isEmpty()) return connection;
  parsed->Set("Password", password->toStdString());
  return parsed->ToString();
}

QString DatabaseLabel(const std::string& connection) { return QString::fromStdString(DatabaseName(connection)); }

bool MayWorkOn(const std::string& connection, bool askFirst) {
  const std::optional<DatabaseContents> contents = ReadDatabaseContents(connection);
  if (contents == DatabaseContents::OtherTables) {
    UI().MsgBox(DatabaseLabel(connection) +
                    QStringLiteral(" holds another program's tables, not a Tarnwick database.\r\n"
                                   "Nothing was written to it: choose a Tarnwick database or an empty one."),
                vbOKOnly | vbExclamation, QString());
    return false;
  }
  if (contents != DatabaseContents::Nothing || !askFirst) return true;
  return UI().MsgBox(DatabaseLabel(connection) + QStringLiteral(" holds no Tarnwick database. Create one in it?"),
                     vbYesNo | vbQuestion | vbDefaultButton2, QString()) == vbYes;
}

void ShowMissingDatabaseFile(const std::string& file) {
  UI().MsgBox(QStringLiteral("The database file \"") + QString::fromStdString(file) +
                  QStringLiteral("\" does not exist.\r\nChoose the file of an existing database."),
              vbOKOnly | vbExclamation, QString());
}

frmDBConnect::frmDBConnect(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDBConnect"));
  setWindowTitle(tr("Database Connect"));
  setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
  setModal(true);

  auto make = [this](auto* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
  };
  optSQLite = make(new QRadioButton(tr("&SQLite file"), this), "optSQLite");
  optPostgreSQL = make(new QRadioButton(tr("&PostgreSQL server"), this), "optPostgreSQL");
  lFile = make(new QLabel(tr("File:"), this), "lFile");
  // The file's path is taken as it stands: paths are case-sensitive and may be long.
  xFile = make(new QLineEdit(this), "xFile");
  xFile->setMinimumWidth(280);
  btnBrowse = make(new QPushButton(tr("&Browse..."), this), "btnBrowse");
  lServer = make(new QLabel(tr("Server"), this), "lServer");
  cServer = make(new QLineEdit(this), "cServer");
  cServer->setMaxLength(40);
  lDatabase = make(new QLabel(tr("Database:"), this), "lDatabase");
  cDatabase = make(new QLineEdit(this), "cDatabase");
  cDatabase->setMaxLength(20);
  chkWinAuth = make(new QCheckBox(tr("Use Windows Authentication"), this), "chkWinAuth");
  chkWinAuth->setToolTip(tr("Log in without a password: the server's peer authentication or a pgpass file"));
  lUser = make(new QLabel(tr("User:"), this), "lUser");
  xUserID = make(new QLineEdit(this), "xUserID");
  xUserID->setMaxLength(20);
  lPassword = make(new QLabel(tr("Password:"), this), "lPassword");
  xPassword = make(new QLineEdit(this), "xPassword");
  xPassword->setMaxLength(20);
  xPassword->setEchoMode(QLineEdit::Password);
  lNoKeyring = make(new QLabel(tr("No keyring is running, so no password can be kept: leave it empty "
                                  "and keep it in a pgpass file (~/.pgpass), or log in without one."),
                               this),
                    "lNoKeyring");
  lNoKeyring->setWordWrap(true);
  btnDBConnect = make(new QPushButton(tr("Connect"), this), "btnDBConnect");
  for (QPushButton* button : {btnBrowse, btnDBConnect}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  lFile->setBuddy(xFile);
  lServer->setBuddy(cServer);
  lDatabase->setBuddy(cDatabase);
  lUser->setBuddy(xUserID);
  lPassword->setBuddy(xPassword);

  auto* grid = new QGridLayout(this);
  auto* kinds = new QHBoxLayout();
  kinds->addWidget(optSQLite);
  kinds->addWidget(optPostgreSQL);
  kinds->addStretch();
  grid->addLayout(kinds, 0, 0, 1, 3);
  grid->addWidget(lFile, 1, 0);
  grid->addWidget(xFile, 1, 1);
  grid->addWidget(btnBrowse, 1, 2);
  grid->addWidget(lServer, 2, 0);
  grid->addWidget(cServer, 2, 1, 1, 2);
  grid->addWidget(lDatabase, 3, 0);
  grid->addWidget(cDatabase, 3, 1, 1, 2);
  grid->addWidget(chkWinAuth, 4, 1, 1, 2);
  grid->addWidget(lUser, 5, 0);
  grid->addWidget(xUserID, 5, 1, 1, 2);
  grid->addWidget(lPassword, 6, 0);
  grid->addWidget(xPassword, 6, 1, 1, 2);
  grid->addWidget(lNoKeyring, 7, 0, 1, 3);
  grid->addWidget(btnDBConnect, 8, 2);
  grid->setSizeConstraint(QLayout::SetFixedSize);

  setTabOrder(optSQLite, optPostgreSQL);
  setTabOrder(optPostgreSQL, xFile);
  setTabOrder(xFile, btnBrowse);
  setTabOrder(btnBrowse, cServer);
  setTabOrder(cServer, cDatabase);
  setTabOrder(cDatabase, chkWinAuth);
  setTabOrder(chkWinAuth, xUserID);
  setTabOrder(xUserID, xPassword);
  setTabOrder(xPassword, btnDBConnect);

  connect(optSQLite, &QRadioButton::toggled, this, [this] { ShowKind(); });
  connect(chkWinAuth, &QCheckBox::toggled, this, [this] { chkWinAuth_Click(); });
  connect(btnBrowse, &QPushButton::clicked, this, &frmDBConnect::btnBrowse_Click);
  connect(btnDBConnect, &QPushButton::clicked, this, &frmDBConnect::btnDBConnect_Click);
}

frmDBConnect::~frmDBConnect() = default;

void frmDBConnect::Form_Load() {
  generics_.AddControls(this);
  // Server and database names are case-sensitive here: they keep what is typed, so their
  // boxes leave the shared behaviour's capitals aside.
  std::vector<clsGeneric*> sinks = generics_.NewEnum();
  for (int index = static_cast<int>(sinks.size()); index >= 1; --index) {
    QWidget* control = sinks[static_cast<size_t>(index - 1)]->ctlAny();
    if (control == cServer || control == cDatabase) generics_.Delete(index);
  }
  LoadToolTips(this);
  // Installed after the shared behaviour's filters, so the dialog sees every key first.
  for (QWidget* control : findChildren<QWidget*>()) control->installEventFilter(this);
  SetStatus(QStringLiteral("DBConnect"));
}

bool frmDBConnect::eventFilter(QObject* watched, QEvent* event) {
  if (!IsEnterPress(event)) return QDialog::eventFilter(watched, event);
  // Enter moves on to the next control, as Tab does, and presses a button only where the
  // walk ends: on Connect. Browse, which opens the file dialog, is passed by; Tab and its
  // access key reach it.
  if (!PressButtonAtEnter(QApplication::focusWidget(), event)) {
    UI().SendTab();
    if (focusWidget() == btnBrowse) UI().SendTab();
  }
  return true;
}

void frmDBConnect::DataChange(QWidget*) {}

bool frmDBConnect::PostgreSQLChosen() const { return optPostgreSQL->isChecked(); }

void frmDBConnect::ShowKind() {
  const bool server = PostgreSQLChosen();
  for (QWidget* control : std::initializer_list<QWidget*>{lFile, xFile, btnBrowse}) control->setEnabled(!server);
  for (QWidget* control : std::initializer_list<QWidget*>{lServer, cServer, lDatabase, cDatabase, chkWinAuth, lUser,
                                                          xUserID, lPassword, xPassword}) {
    control->setEnabled(server);
  }
  if (server && !Passwords().Available()) {
    lPassword->setEnabled(false);
    xPassword->setEnabled(false);
  }
  chkWinAuth_Click();
}

void frmDBConnect::chkWinAuth_Click() {
  const bool visible = !chkWinAuth->isChecked();
  for (QWidget* control : std::initializer_list<QWidget*>{lUser, xUserID, lPassword, xPassword}) {
    control->setVisible(visible);
  }
  lNoKeyring->setVisible(visible && PostgreSQLChosen() && !Passwords().Available());
}

void frmDBConnect::btnBrowse_Click() {
  const std::optional<QString> file =
      UI().GetOpenFileName(tr("Database file"), tr("SQLite databases (*.db *.sqlite *.sqlite3);;All files (*)"),
                           xFile->text());
  if (file && !RefusedAsDatabaseSideFile(*file)) xFile->setText(*file);
}

bool frmDBConnect::Display() {
  if (!loaded_) {
    loaded_ = true;
    Form_Load();
  }
  xFile->setText(Setting("File"));
  cServer->setText(Setting("Server"));
  cDatabase->setText(Setting("Database"));
  xUserID->setText(Setting("UserName"));
  const bool server = Setting("Provider", cServer->text().isEmpty() ? kSQLite : kPostgreSQL) == QLatin1String(kPostgreSQL);
  (server ? optPostgreSQL : optSQLite)->setChecked(true);
  PasswordStore& passwords = Passwords();
  xPassword->setText(passwords.Available() && !xUserID->text().isEmpty()
                         ? passwords
                               .Read(DatabasePasswordName(cServer->text().toStdString(),
                                                          cDatabase->text().toStdString(),
                                                          xUserID->text().toStdString()))
                               .value_or(QString())
                         : QString());
  chkWinAuth->setChecked(Setting("WinAuth", "0").trimmed().toInt() != 0);
  ShowKind();
  chkWinAuth_Click();

  // The walk of Enters starts in the first box of the kind chosen.
  (server ? cServer : xFile)->setFocus();
  connected_ = false;
  UI().ExecDialog(*this);
  if (connected_) SaveChoice();
  hide();
  return connected_;
}

std::string frmDBConnect::BuildConnectionString(bool withPassword) const {
  ado::ConnectionString connection;
  if (!PostgreSQLChosen()) {
    connection.Set("Provider", kSQLite);
    connection.Set("Data Source", xFile->text().toStdString());
    return connection.ToString();
  }
  connection.Set("Provider", kPostgreSQL);
  if (!cServer->text().isEmpty()) connection.Set("Host", cServer->text().toStdString());
  connection.Set("Database", cDatabase->text().toStdString());
  if (!chkWinAuth->isChecked()) {
    if (!xUserID->text().isEmpty()) connection.Set("User ID", xUserID->text().toStdString());
    if (withPassword && xPassword->isEnabled() && !xPassword->text().isEmpty())
      connection.Set("Password", xPassword->text().toStdString());
  }
  return connection.ToString();
}

void frmDBConnect::SaveChoice() {
  const std::string app = AppName();
  const bool server = PostgreSQLChosen();
  SaveSetting(app, kSection, "Provider", server ? kPostgreSQL : kSQLite);
  SaveSetting(app, kSection, "File", xFile->text().toStdString());
  SaveSetting(app, kSection, "Database", cDatabase->text().toStdString());
  SaveSetting(app, kSection, "Server", cServer->text().toStdString());
  SaveSetting(app, kSection, "UserName", xUserID->text().toStdString());
  // The password lives in the keyring only; a plain-text one from an older store goes.
  DeleteSetting(app, kSection, "Password");
  SaveSetting(app, kSection, "WinAuth", chkWinAuth->isChecked() ? "1" : "0");

  if (!server || chkWinAuth->isChecked() || xUserID->text().isEmpty()) return;
  PasswordStore& passwords = Passwords();
  if (!passwords.Available()) return;
  const QString name = DatabasePasswordName(cServer->text().toStdString(), cDatabase->text().toStdString(),
                                            xUserID->text().toStdString());
  if (xPassword->text().isEmpty()) {
    passwords.Forget(name);
  } else if (!passwords.Write(name, xPassword->text())) {
    UI().MsgBox(QStringLiteral("The password could not be kept in the keyring."), vbOKOnly + vbExclamation, QString());
  }
}

void frmDBConnect::btnDBConnect_Click() {
  // Without a file there is nothing to open (an empty name would open a passing in-memory
  // database): ask for one first.
  if (!PostgreSQLChosen() && xFile->text().isEmpty()) {
    btnBrowse_Click();
    if (xFile->text().isEmpty()) return;
  }
  // SQLite would open a side file of the open database as a database and close it again,
  // which drops the locks SQLite holds on it for the open database.
  if (!PostgreSQLChosen() && RefusedAsDatabaseSideFile(xFile->text())) {
    xFile->setFocus();
    xFile->selectAll();
    return;
  }
  const std::string connection = BuildConnectionString(true);
  // Opening a file that is not there would make an empty database of it, and a typing slip
  // would move the machine off its data.
  if (std::optional<std::string> missing = MissingDatabaseFile(connection)) {
    ShowMissingDatabaseFile(*missing);
    xFile->setFocus();
    xFile->selectAll();
    return;
  }
  // A second name of a database file would be a journal of its own over the file that other
  // programs work on through its first: refused here, so the connection the program works on
  // stays, as the open would refuse it after letting that connection go.
  if (!PostgreSQLChosen()) {
    const std::optional<ado::ConnectionString> parsed = Parsed(connection);
    const std::string file = parsed ? parsed->Get("Data Source", "") : std::string();
    if (const std::string otherNames = DatabaseHasOtherNames(file); !otherNames.empty()) {
      UI().MsgBox(QString::fromStdString(otherNames), vbOKOnly | vbExclamation, QString());
      xFile->setFocus();
      xFile->selectAll();
      return;
    }
  }
  // Another program's database, or an empty one the user does not want made a Tarnwick
  // database, is left as it is, and so is the connection the program works on.
  if (!MayWorkOn(connection, true)) {
    QLineEdit* name = PostgreSQLChosen() ? cDatabase : xFile;
    name->setFocus();
    name->selectAll();
    return;
  }
  SetStatus(QStringLiteral("Connecting to server..."), this);
  const Variant answer = GetBroker().Request(bkrDB_Open, {Variant(connection)});
  SetStatus(QString(), this);
  if (!answer.isObject() || answer.isNothing()) return;
  Globals().ConnectionString = connection;
  connected_ = true;
  accept();
}

}  // namespace tw
