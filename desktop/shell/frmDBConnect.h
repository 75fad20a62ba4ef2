// The database connection dialog: builds a connection string for the embedded SQLite file or
// a PostgreSQL server, opens it through the broker, and remembers the choice (never a password
// in a settings file: a PostgreSQL password is kept in the system keyring).
#pragma once

#include <optional>
#include <string>

#include <QDialog>
#include <QString>

#include "desktop/shell/DataChangeTarget.h"
#include "desktop/shell/clsGenerics.h"
#include "desktop/shell/core/EmbeddedDatabase.h"

class QCheckBox;
class QEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tw {

/// The keyring name under which the password of a PostgreSQL login is kept.
QString DatabasePasswordName(const std::string& server, const std::string& database, const std::string& user);

/// `connection` without its password keys (Password, PWD): what may be written to a store.
std::string WithoutPassword(const std::string& connection);

/// `connection` with the keyring's password of its PostgreSQL login added, for use in
/// memory only. A string that is not PostgreSQL, has no user, already holds a password, or
/// whose login has no password kept, comes back unchanged.
std::string WithKeyringPassword(const std::string& connection);

/// The box that refuses a database file that does not exist, naming it.
void ShowMissingDatabaseFile(const std::string& file);

/// How a box names the database `connection` opens (DatabaseName).
QString DatabaseLabel(const std::string& connection);

/// Whether the program may work on the database `connection` names, decided on what it
/// holds (ReadDatabaseContents) before anything is written to it. Another program's tables
/// are refused with a box that names the database. A database that holds nothing is taken
/// at once when `askFirst` is false (a start, which makes its schema there), and otherwise
/// only when the user answers Yes to "<name> holds no Tarnwick database. Create one in it?"
/// (default No). One that cannot be read is taken: the open that follows says why.
bool MayWorkOn(const std::string& connection, bool askFirst);

/// The modal "Database Connect" dialog. Callers make a new one for each use.
class frmDBConnect : public QDialog, public DataChangeTarget {
  Q_OBJECT

 public:
  explicit frmDBConnect(QWidget* parent = nullptr);
  ~frmDBConnect() override;

  /// Fills the fields from the per-user section "DBConnect" (and the keyring), shows the
  /// dialog modally and answers true when a connection was opened from it; the settings
  /// object's ConnectionString then holds it (with any password, in memory only).
  bool Display();

  /// The connection string of the fields, password included when `withPassword`.
  std::string BuildConnectionString(bool withPassword) const;

  /// Writes the fields to the section "DBConnect" and the PostgreSQL password to the
  /// keyring (Display does this after a connection). Never writes a password to a file.
  void SaveChoice();

  /// The click of btnDBConnect: opens the database with the fields' connection string. A
  /// database file that does not exist is refused with a box that names it (no empty
  /// database is made in its place), so is a database of another program's tables, and an
  /// empty one is opened only after its question (MayWorkOn); the dialog then stays open.
  void btnDBConnect_Click();
  /// The click of chkWinAuth: shows the user and password fields only while it is unticked.
  void chkWinAuth_Click();
  /// The click of btnBrowse: picks the SQLite file with the file dialog.
  void btnBrowse_Click();

  /// Does nothing: the dialog's layout follows its size.
  void Form_Resize() {}
  /// Edits change nothing here.
  void DataChange(QWidget* changed) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Form_Load();
  void ShowKind();
  bool PostgreSQLChosen() const;

  QRadioButton* optSQLite = nullptr;
  QRadioButton* optPostgreSQL = nullptr;
  QLabel* lFile = nullptr;
  QLineEdit* xFile = nullptr;
  QPushButton* btnBrowse = nullptr;
  QLabel* lServer = nullptr;
  QLineEdit* cServer = nullptr;
  QLabel* lDatabase = nullptr;
  QLineEdit* cDatabase = nullptr;
  QCheckBox* chkWinAuth = nullptr;
  QLabel* lUser = nullptr;
  QLineEdit* xUserID = nullptr;
  QLabel* lPassword = nullptr;
  QLineEdit* xPassword = nullptr;
  QLabel* lNoKeyring = nullptr;
  QPushButton* btnDBConnect = nullptr;
  clsGenerics generics_;
  bool loaded_ = false;
  bool connected_ = false;
};

}  // namespace tw
