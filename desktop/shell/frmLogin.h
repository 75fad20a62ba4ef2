// The login screen (mode 1): checks a badge and password through the broker, refuses users
// whose level is not a desktop level, and enters the idle screen.
#pragma once

#include <cstdint>

#include <QString>

#include "desktop/shell/ModeForm.h"
#include "desktop/shell/clsGenerics.h"

class QCheckBox;
class QEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tw {

/// The mode form of mode 1.
class frmLogin : public ModeForm {
  Q_OBJECT

 public:
  explicit frmLogin(QWidget* parent = nullptr);
  ~frmLogin() override;

  /// True when the broker's last credential check succeeded; otherwise shows "Please login"
  /// and keeps the screen.
  bool QueryChangeMode() override;
  /// Fills the fields from the last successful login (the data is ignored) and disables the
  /// main window's work menus.
  void SetupModeData(const Variant& data) override;
  /// Centres the panel in the form.
  void Form_Resize() override;
  /// Edits change nothing on this screen.
  void DataChange(QWidget* changed) override;

  /// The click of btnLogin: checks the credentials and, when they are good for the desktop,
  /// sets up the settings object, saves the login and enters mode 3.
  void btnLogin_Click();

  /// The settings key (section "Login") and keyring name of the saved login.
  static constexpr const char* kSection = "Login";
  static constexpr const char* kPasswordName = "Password";

 protected:
  /// At the first showing: the shared edit behaviour, the tool tips and the keys of the
  /// four controls.
  void Form_Load() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The text of the broker's refusal, or empty when the credentials are good; `level`
  // receives the user's level.
  QString CheckLogin(const QString& userID, const QString& password, const QString& database,
                     const QString& provider, int32_t& level);

  QFrame* picCenter = nullptr;
  QLabel* lUser = nullptr;
  QLineEdit* cUserID = nullptr;
  QLabel* lPassword = nullptr;
  QLineEdit* cPassword = nullptr;
  QCheckBox* chkSavePwd = nullptr;
  QPushButton* btnLogin = nullptr;
  clsGenerics generics_;
};

}  // namespace tw
