// The splash window and its artwork.
#include "desktop/shell/frmSplash.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/shell/ProgramVersion.h"

namespace tw {
namespace {

// The window is fixed to the artwork's size; the timer interval is in milliseconds.
constexpr int kWidth = 465;
constexpr int kHeight = 296;
constexpr int kSplashMilliseconds = 5000;

// A function-local static shared by SplashActive and SetSplashActive; it starts false.
bool& Active() {
  static bool active = false;
  return active;
}

// Holds the artwork beyond the window's life, so SplashPicture can still return it.
QPixmap& KeptPicture() {
  static QPixmap picture;
  return picture;
}

// The product artwork: drawn here, so the program ships no image file.
QPixmap Artwork() {
  // A vertical gradient from dark to lighter blue, with the title centred in the band from y 40 to
  // 100 and the subtitle from 100 to 130.
  QPixmap picture(kWidth, kHeight);
  QPainter painter(&picture);
  QLinearGradient sky(0, 0, 0, kHeight);
  sky.setColorAt(0, QColor(18, 52, 86));
  sky.setColorAt(1, QColor(70, 130, 180));
  painter.fillRect(picture.rect(), sky);
  painter.setPen(QColor(255, 255, 255));
  QFont title(QStringLiteral("Liberation Sans"), 30, QFont::Bold);
  painter.setFont(title);
  painter.drawText(QRect(0, 40, kWidth, 60), Qt::AlignCenter, QStringLiteral("Tarnwick"));
  QFont subtitle(QStringLiteral("Liberation Sans"), 12);
  painter.setFont(subtitle);
  painter.drawText(QRect(0, 100, kWidth, 30), Qt::AlignCenter,
                   QStringLiteral("Parking citation management"));
  return picture;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  // White on the artwork through the palette (a style sheet would keep the label from
  // taking the splash's font).
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

// Every new window replaces the kept picture with its own.
frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), picture_(Artwork()) {
  setObjectName(QStringLiteral("frmSplash"));
  setFixedSize(kWidth, kHeight);
  KeptPicture() = picture_;

  auto* layout = new QVBoxLayout(this);
  // The stretch above the labels pushes them to the bottom, below the painted title.
  layout->addStretch(1);
  lblVersion = Label(this, "lblVersion", VersionText());
  lblPlatform = Label(this, "lblPlatform", QStringLiteral("Linux"));
  lblCompany = Label(this, "lblCompany", QStringLiteral("Quobel, Inc."));
  lblNotice = Label(this, "lblNotice",
                    QStringLiteral("This program is protected by copyright law and international treaties."));
  lblNotice->setWordWrap(true);
  lblWarning = Label(this, "lblWarning", QString());
  for (QLabel* label : {lblVersion, lblPlatform, lblCompany, lblNotice, lblWarning}) layout->addWidget(label);

  // Centred on the primary screen's available area; with no screen the window keeps its default
  // position.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kSplashMilliseconds);
  connect(Timer1, &QTimer::timeout, this, &frmSplash::Timer1_Timer);
  Timer1->start();
}

// Clears the flag and stops the timer so the tick happens once; the window itself is not closed
// here.
void frmSplash::Timer1_Timer() {
  SetSplashActive(false);
  Timer1->stop();
}

// Draws the artwork at the origin, under the child labels.
void frmSplash::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

bool SplashActive() { return Active(); }

void SetSplashActive(bool active) { Active() = active; }

const QPixmap& SplashPicture() {
  // Drawn on first use when no splash has been shown in this run.
  if (KeptPicture().isNull()) KeptPicture() = Artwork();
  return KeptPicture();
}

}  // namespace tw
