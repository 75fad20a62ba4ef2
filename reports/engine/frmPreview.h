// The preview window: one page of a report at its real size in a scrolled viewport, with
// a toolbar to page through it, print it or close it; every button has its key as well
// (Ctrl+P, Home, Page Up, Page Down, End, Esc). Display shows it modally (through the
// user-interface seam) and answers the key of the button pressed. The window stays open, modal
// and with the keyboard while the page a turn asked for is drawn: keys typed meanwhile wait
// for it and act on it in order, never on the window beneath.
#pragma once

#include <memory>

#include <QDialog>
#include <QString>
#include <QStringList>

class QEventLoop;
class QScrollBar;
class QToolBar;

namespace tw::rpt {

class PictureBox;

class frmPreview : public QDialog {
  Q_OBJECT

 public:
  frmPreview();
  ~frmPreview() override;

  /// Shows the window modally with `title` as its caption; answers "FIRST", "PREV", "NEXT",
  /// "LAST", "PRINT" or "CLOSE" (also when the window was closed). After a page turn the
  /// window stays on screen, modal and with the keyboard, its page blank and its toolbar
  /// dimmed, while the next page is formatted; "PRINT" and "CLOSE" close it. A window closed
  /// while its next page was formatted (Closed) shows no more: "CLOSE".
  QString Display(const QString& title);

  /// Whether the window was closed while a page was formatted for it (from the window manager,
  /// as its close button closes it): it stays closed, as Escape closes it.
  bool Closed() const { return closed_; }
  /// Closes the window; closed while a page is formatted for it, it stays closed (Closed).
  void reject() override;

  /// Waits modally for the clerk, as QDialog::exec does, but a page turn ends the wait without
  /// closing the window: the window, shown already, is waited on again for the next page.
  int exec() override;
  void setVisible(bool visible) override;

  /// Sizes the page surface to `width` by `height` inches.
  void SetPage(float width, float height);
  /// The page surface the run draws on.
  std::shared_ptr<PictureBox> Page() const { return page_; }

  QToolBar* Toolbar1;
  QWidget* Picture1;
  QScrollBar* VScroll1;
  QScrollBar* HScroll1;
  QString Command;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Press(const QString& key);
  void Layout();
  void MovePage();
  double Dpi() const;

  std::shared_ptr<PictureBox> page_;
  // The wait under way in exec, if any; whether exec runs; whether a page turn has ended this
  // wait; the commands pressed after it, before the wait for the next page (the keys the
  // window system handed over with the turn's), each for a wait of its own, in order.
  QEventLoop* waiting_ = nullptr;
  bool inExec_ = false;
  bool turned_ = false;
  bool closed_ = false;
  QStringList pending_;
  float dragX_ = 0;
  float dragY_ = 0;
};

}  // namespace tw::rpt
