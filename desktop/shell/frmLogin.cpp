// The login screen: its layout, the credential check, and the saved login (user ID in the
// per-user settings, the password only in the keyring).
#include "desktop/shell/frmLogin.h"

#include <initializer_list>
#include <string>

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "broker/Broker.h"
#include "common/Requests.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/PasswordStore.h"
#include "desktop/shell/ProgramVersion.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/ToolTips.h"
#include "desktop/shell/clsGeneric.h"
#include "desktop/shell/frmMain.h"
#include "desktop/shell/core/BusinessDay.h"
#include "desktop/shell/core/Workstation.h"
#include "desktop/shell/core/clsGlobals.h"
#include "ui/UserInterface.h"
#include "platform/settings/Settings.h"

namespace tw {
namespace {

// The name of the user logged on to this computer; empty when it cannot be told.
QString LoggedOnUserName() { return QString::fromLocal8Bit(AccountName().c_str()); }

// The text of one element of the agency's format list (109); empty when it is absent.
std::string FormatElement(int32_t element) {
  Variant answer = GetBroker().Request(bkrConfig_Get_Value, {Variant(int32_t{109}), Variant(element)});
  if (!answer.isObject() || answer.isNothing()) return {};
  Variant value = answer.object()->DefaultValue();
  if (value.isEmpty() || value.isNull()) return {};
  return value.toText();
}

bool IsDesktopLevel(int32_t level) { return level >= eUserInquiry && level <= eUserAdmin; }

}  // namespace

frmLogin::frmLogin(QWidget* parent) : ModeForm(parent) {
  setObjectName(QStringLiteral("frmLogin"));

  picCenter = new QFrame(this);
  picCenter->setObjectName(QStringLiteral("picCenter"));
  lUser = new QLabel(tr("User:"), picCenter);
  lUser->setObjectName(QStringLiteral("lUser"));
  cUserID = new QLineEdit(picCenter);
  cUserID->setObjectName(QStringLiteral("cUserID"));
  cUserID->setMaxLength(20);
  lPassword = new QLabel(tr("Password:"), picCenter);
  lPassword->setObjectName(QStringLiteral("lPassword"));
  cPassword = new QLineEdit(picCenter);
  cPassword->setObjectName(QStringLiteral("cPassword"));
  cPassword->setMaxLength(20);
  cPassword->setEchoMode(QLineEdit::Password);
  chkSavePwd = new QCheckBox(tr("Save Pass&word"), picCenter);
  chkSavePwd->setObjectName(QStringLiteral("chkSavePwd"));
  btnLogin = new QPushButton(tr("Login"), picCenter);
  btnLogin->setObjectName(QStringLiteral("btnLogin"));
  btnLogin->setAutoDefault(false);
  btnLogin->setDefault(false);
  lUser->setBuddy(cUserID);
  lPassword->setBuddy(cPassword);

  auto* grid = new QGridLayout(picCenter);
  grid->addWidget(lUser, 0, 0);
  grid->addWidget(cUserID, 0, 1);
  grid->addWidget(lPassword, 1, 0);
  grid->addWidget(cPassword, 1, 1);
  grid->addWidget(chkSavePwd, 2, 1);
  grid->addWidget(btnLogin, 3, 1, Qt::AlignRight);
  // The panel takes the size its fields need in the chosen font (which comes when the form
  // loads) and stays in the middle of the form, however large either grows.
  picCenter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* centre = new QGridLayout(this);
  centre->addWidget(picCenter, 1, 1);
  centre->setRowStretch(0, 1);
  centre->setRowStretch(2, 1);
  centre->setColumnStretch(0, 1);
  centre->setColumnStretch(2, 1);

  setTabOrder(cUserID, cPassword);
  setTabOrder(cPassword, chkSavePwd);
  setTabOrder(chkSavePwd, btnLogin);

  connect(btnLogin, &QPushButton::clicked, this, &frmLogin::btnLogin_Click);
}

frmLogin::~frmLogin() = default;

void frmLogin::Form_Load() {
  generics_.AddControls(this);
  // Room for the 20 characters either box takes, in the font the boxes now have.
  for (QLineEdit* box : {cUserID, cPassword}) {
    box->setMinimumWidth(box->fontMetrics().averageCharWidth() * (clsGeneric::TypingMax(box) + 2));
  }
  LoadToolTips(this);
  // Installed after the shared behaviour's filters, so the form sees every key first.
  for (QWidget* control : std::initializer_list<QWidget*>{cUserID, cPassword, chkSavePwd, btnLogin}) {
    control->installEventFilter(this);
  }
  SetStatus(QStringLiteral("Login"));
}

bool frmLogin::eventFilter(QObject* watched, QEvent* event) {
  // Enter moves on to the next field, as Tab does, and presses Login once it has the focus.
  if (MoveOnAtEnter(event)) return true;
  return ModeForm::eventFilter(watched, event);
}

void frmLogin::Form_Resize() {
  // The form's layout centres the panel; settle it now rather than at the next event.
  layout()->activate();
}

void frmLogin::DataChange(QWidget*) {}

void frmLogin::SetupModeData(const Variant&) {
  const std::string app = AppName();
  cUserID->setText(QString::fromStdString(
      GetSetting(app, kSection, "UserName", LoggedOnUserName().toStdString())));
  PasswordStore& passwords = Passwords();
  const bool keyring = passwords.Available();
  chkSavePwd->setEnabled(keyring);
  const bool saved = keyring && QString::fromStdString(GetSetting(app, kSection, "SavePassword", "0"))
                                        .trimmed()
                                        .toInt() != 0;
  chkSavePwd->setChecked(saved);
  cPassword->setText(saved ? passwords.Read(QString::fromLatin1(kPasswordName)).value_or(QString()) : QString());
  raise();
  SetMenuState(QStringLiteral("Login"), false);
}

bool frmLogin::QueryChangeMode() {
  if (GetBroker().LoggedOn()) return true;
  UI().MsgBox(QStringLiteral("Please login"), vbOKOnly, QString());
  return false;
}

QString frmLogin::CheckLogin(const QString& userID, const QString& password, const QString& database,
                             const QString& provider, int32_t& level) {
  std::string user = userID.toStdString();
  std::string pass = password.toStdString();
  std::string db = database.toStdString();
  std::string prov = provider.toStdString();
  std::string error;
  if (GetBroker().TestCredentials(user, pass, db, prov, error, level)) return QString();
  return QString::fromStdString(error);
}

void frmLogin::btnLogin_Click() {
  SetStatus(QStringLiteral("Connecting to server..."), this);
  int32_t level = 0;
  const QString error = CheckLogin(cUserID->text(), cPassword->text(), QString(), QString(), level);
  SetStatus(QString(), this);
  if (!error.isEmpty()) {
    UI().MsgBox(error, vbOKOnly, QStringLiteral("Login"));
    return;
  }
  // Level 0 is for the handhelds; anything beyond the administrator is no desktop level
  // either, and must not slip past the mode gate.
  if (!IsDesktopLevel(level)) {
    UI().MsgBox(QStringLiteral("User ID not valid for desktop operations"), vbOKOnly, QStringLiteral("Login"));
    return;
  }

  clsGlobals& globals = Globals();
  globals.DateFormat = FormatElement(1);
  globals.TimeFormat = FormatElement(2);
  globals.MoneyFormat = FormatElement(3);
  globals.Setup(cUserID->text().toStdString(), std::string());
  LoadBusinessDay();

  const std::string app = AppName();
  const QString passwordName = QString::fromLatin1(kPasswordName);
  bool savePassword = chkSavePwd->isEnabled() && chkSavePwd->isChecked();
  if (savePassword) {
    savePassword = Passwords().Write(passwordName, cPassword->text());
  } else {
    Passwords().Forget(passwordName);
  }
  SaveSetting(app, kSection, "UserName", cUserID->text().toStdString());
  SaveSetting(app, kSection, "SavePassword", savePassword ? "1" : "0");
  // The password lives in the keyring only; a plain-text one from an older store goes.
  DeleteSetting(app, kSection, "Password");

  globals.UserLevel = static_cast<eUserLevel>(level);
  ChangeMode(3);
  SetMenuState(QStringLiteral("Login"), true);
}

}  // namespace tw
