// frmMain: the desktop program's main window. Its menus and toolbar are where the user's
// commands enter the system; its client area hosts the current mode form; its status bar
// shows the broker's status messages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QEventLoop>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include "broker/BrokerEvents.h"
#include "common/Variant.h"

class QAction;
class QDialog;
class QLabel;
class QTimer;
class QMenu;
class QStatusBar;
class QScrollArea;
class QToolBar;

namespace tw {

class Broker;

/// The main window. Creating it registers it with the mode manager (Modes()); the work
/// screens are added with Modes().AddModeForm and live in ClientArea().
class frmMain : public QMainWindow, public BrokerEvents {
  Q_OBJECT
 public:
  /// Builds the menus, toolbar and status bar (the post-login group and the Edit commands
  /// off), takes the saved place and size (at the first start, one that shows every menu
  /// and toolbar button) and applies the saved font preference.
  explicit frmMain(QWidget* parent = nullptr);
  ~frmMain() override;

  /// The widget the mode forms fill: the area inside the menu, toolbar and status bar, or
  /// more when the current form needs more room than that (the area then scrolls).
  QWidget* ClientArea() const { return client_; }
  /// The size of the part of the client area that shows.
  QSize ClientViewSize() const;

  /// The process's one broker, created on first use with this window as its listener.
  std::shared_ptr<Broker> GetBroker();
  /// Replaces the broker (nullptr releases it, as shut-down does); this window becomes the
  /// new one's listener.
  void SetBroker(std::shared_ptr<Broker> broker);

  /// Where the agency's terms come from (the broker's Vernacular by default).
  void SetTermLookup(std::function<QString(int32_t)> lookup) { termLookup_ = std::move(lookup); }
  /// The agency's word for an eVernacular term.
  QString LookupTerm(int32_t term);

  /// Puts the agency's terms into the menu captions; only the first call does anything.
  void MainVernacular();

  /// "Login" switches the post-login group (Operation, Processing, Setup, Edit, Docket,
  /// Change User, Change Date, Close and the Lookup button) on or off; a command word
  /// ("New", "Edit", "Save", "Open", "Delete", "Print", "Next", "Prior", "Find", exact case)
  /// its toolbar button and Edit menu item. Any other word does nothing. The group keeps
  /// its state through every disabling and enabling of the window (each mode change).
  void SetupMenu(const QString& menuFunction, bool onOff);
  /// True while the post-login group is on (from a successful login until the login
  /// screen shows again).
  bool WorkMenusOn() const { return workMenusOn_; }

  /// The broker's status event: shows Message (or "Ready") in the first status panel and
  /// processes pending events (ProcessPendingEvents: the clerk's input waits until the work
  /// is done).
  void StatusNotify(int16_t& State, std::string& Message, float& Percentage) override;
  /// The broker's transaction event: while a transaction is open the window repaints but
  /// takes no user input.
  void TransactionNotify(bool open) override;
  /// True while the broker holds a transaction open.
  bool InTransaction() const { return inTransaction_; }
  /// While on (start-up's schema upgrade, before the window shows), every status of the
  /// broker also shows in a small window of its own, so that a long step (building the
  /// search indexes of a large database) tells the clerk what it is doing. Off closes it.
  void SetStartUpStatus(bool on);
  /// The start-up status window's text; empty when it is not shown.
  QString StartUpStatusText() const;
  /// The broker's wait for another program: shows the window "frmWaiting" with what it waits
  /// for, what becomes of keys typed meanwhile, and a Cancel button (a click, closing it, and
  /// Escape or Alt+C pressed after a look in any of the program's windows cancel; Enter does
  /// not), above the window in use and never taking the keyboard, and processes pending events:
  /// every other key or click waits for the screen, in order, until the work is over, and is
  /// dropped should the work end otherwise (ProcessEventsDuringWork); answers true once the
  /// clerk has cancelled. An empty text closes the window.
  bool StopWaiting(const std::string& what) override;
  /// The broker's first moment of a wait for another program: repaints, and input stays
  /// queued for the screen.
  void Repaint() override { ProcessPendingEvents(true); }

  /// Processes pending events in the middle of work a key or a click started: the windows
  /// repaint, and the clerk's keys and clicks wait, in order, until the work is done
  /// (ProcessEventsDuringWork), so they reach where the work left the keyboard. The broker's
  /// wait box (StopWaiting), while shown, hears the clerk meanwhile, unless a broker transaction
  /// is open or `withoutInput` asks for no input at all (a wait that must not be left by a
  /// click). A close of the window that arrives meanwhile is carried out once the work that
  /// asked is over.
  void ProcessPendingEvents(bool withoutInput = false);

  /// The first status panel's text.
  QString StatusText() const;

  /// Where the main window opens when no place was saved: the size that shows every menu
  /// and toolbar button (`needed`), at least 1024 x 700, centred on the screen's free area
  /// `available` and never larger than it.
  static QRect FirstStartGeometry(const QSize& needed, const QRect& available);

 signals:
  /// Emitted when the window has been closed for good (the mode manager granted mode 2)
  /// and its place was saved: start-up connects the program's shut-down here.
  void Unloaded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* AddItem(QMenu* menu, const char* name, const QString& caption);
  QAction* AddModeItem(QMenu* menu, const char* name, const QString& caption, int32_t mode,
                       const Variant* data = nullptr);
  QAction* AddCommandItem(QMenu* menu, const char* name, const QString& caption,
                          const QString& word, Qt::Key key);
  void BuildMenus();
  void BuildToolbar();
  void BuildStatusBar();
  void UpdateClock();
  void MenuDispatch(const QString& word);
  void ProgramMenuOpening();
  void GoTo();
  void CloseDate();
  void ChangeDate();
  void ShowBusinessDayResult(const std::string& chosen, bool close);
  void ApplyFontPreferences(std::optional<QString> fontName = std::nullopt,
                            std::optional<double> fontSize = std::nullopt);
  void FontNameChosen(QAction* item);
  void FontSizeChosen(QAction* item);
  QAction* Item(const char* name) const;
  void SetWorkItemEnabled(const char* name, bool on);
  QSize NeededSize() const;
  void PlaceAtFirstStart();

  QWidget* client_ = nullptr;
  QScrollArea* clientView_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QLabel* panels_[3] = {nullptr, nullptr, nullptr};
  bool startUpStatusOn_ = false;
  QLabel* startUpStatus_ = nullptr;  // a top-level window of its own while shown
  QPointer<QDialog> waiting_;        // a window above the one in use, while the broker waits for another program
  bool waitStopped_ = false;
  QMenu* mnuEdit_ = nullptr;
  std::shared_ptr<Broker> broker_;
  std::function<QString(int32_t)> termLookup_;
  bool vernacularDone_ = false;
  bool workMenusOn_ = false;
  bool inTransaction_ = false;
  // How many ProcessPendingEvents calls are under way, and the close held until none is.
  int pendingEvents_ = 0;
  QTimer* heldClose_ = nullptr;
};

}  // namespace tw
