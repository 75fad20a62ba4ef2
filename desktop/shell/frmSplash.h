// frmSplash: the product's splash window, shown while the start-up creates the screens and
// kept on the screen for at least the time of its timer.
#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class QTimer;

namespace tw {

/// A fixed-size window without caption, centred on the screen, over the product artwork.
/// Its timer Timer1 (5000 ms) starts when the window is created and ends the start-up's
/// wait when it fires.
class frmSplash : public QWidget {
  Q_OBJECT
 public:
  explicit frmSplash(QWidget* parent = nullptr);

  /// The timer whose tick ends the splash wait (5000 ms, running from creation).
  QTimer* Timer1 = nullptr;
  /// The tick: the wait is over (SplashActive() becomes false) and the timer stops.
  void Timer1_Timer();

  /// The artwork the window shows (465 by 296 pixels).
  const QPixmap& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
  QLabel* lblVersion = nullptr;
  QLabel* lblPlatform = nullptr;
  QLabel* lblCompany = nullptr;
  QLabel* lblNotice = nullptr;
  QLabel* lblWarning = nullptr;
};

/// True from just before the splash is shown until its timer fires.
bool SplashActive();
void SetSplashActive(bool active);

/// The splash artwork, kept after the splash window is gone (the About box shows it); drawn
/// afresh when no splash has been shown yet.
const QPixmap& SplashPicture();

}  // namespace tw
