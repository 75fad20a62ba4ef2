// The preview window: one page of a report at its real size in a scrolled viewport, with
// a toolbar to page through it, print it or close it; every button has its key as well
// (Ctrl+P, Home, Page Up, Page Down, End, Esc). Display shows it modally (through the
// user-interface seam) and answers the key of the button pressed.
#pragma once

#include <memory>

#include <QDialog>
#include <QString>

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
  /// "LAST", "PRINT" or "CLOSE" (also when the window was closed). Unless the answer is
  /// "CLOSE", the window stays on screen, disabled, while the next page is formatted.
  QString Display(const QString& title);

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
  float dragX_ = 0;
  float dragY_ = 0;
};

}  // namespace tw::rpt
