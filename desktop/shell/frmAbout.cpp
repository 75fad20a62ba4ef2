// frmAbout: the About box of the Help menu.
#include "desktop/shell/frmAbout.h"

#include <filesystem>

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "desktop/shell/ProgramVersion.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/frmMessage.h"

namespace tw {
namespace {

QFrame* NewLine(QWidget* parent, int index) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("Line1"));
  line->setProperty("Index", index);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(index == 0 ? QFrame::Sunken : QFrame::Plain);
  return line;
}

// Finds a file in a folder without regard to case, as the file system of the tool's home did.
std::filesystem::path FindFileNoCase(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (QString::fromStdString(entry.path().filename().string())
            .compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0 &&
        entry.is_regular_file(ec))
      return entry.path();
  }
  return {};
}

bool StartProgram(const std::filesystem::path& program) {
  return !program.empty() && QProcess::startDetached(QString::fromStdString(program.string()), {});
}

}  // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About TarnwickDT"));
  setModal(true);

  lblTitle_ = new QLabel(QStringLiteral("Application Title"), this);
  lblTitle_->setObjectName(QStringLiteral("lblTitle"));
  SetTitleFont();
  lblVersion_ = new QLabel(this);
  lblVersion_->setObjectName(QStringLiteral("lblVersion"));
  lblDisclaimer_ = new QLabel(this);
  lblDisclaimer_->setObjectName(QStringLiteral("lblDisclaimer"));
  lblDisclaimer_->setWordWrap(true);

  cmdOK_ = new QPushButton(tr("OK"), this);
  cmdOK_->setObjectName(QStringLiteral("cmdOK"));
  cmdOK_->setDefault(true);
  cmdOK_->setAutoDefault(true);
  cmdSysInfo_ = new QPushButton(tr("&System Info..."), this);
  cmdSysInfo_->setObjectName(QStringLiteral("cmdSysInfo"));
  cmdSysInfo_->setAutoDefault(false);
  // Escape reaches QDialog::reject, which closes the box as OK does.
  connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdSysInfo_, &QPushButton::clicked, this, &frmAbout::StartSysInfo);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(cmdOK_);
  buttons->addWidget(cmdSysInfo_);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addLayout(buttons);

  auto* layout = new QVBoxLayout(this);
  heading_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout->addItem(heading_);
  layout->addWidget(lblTitle_);
  layout->addWidget(lblVersion_);
  layout->addSpacing(12);
  layout->addWidget(NewLine(this, 0));
  layout->addWidget(NewLine(this, 1));
  layout->addWidget(lblDisclaimer_);
  layout->addLayout(bottom);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  setTabOrder(cmdOK_, cmdSysInfo_);

  // Load.
  lblVersion_->setText(VersionText());
  lblTitle_->setText(QCoreApplication::applicationName());
  lblDisclaimer_->setText(
      QStringLiteral("Warning: this program is protected by copyright law.\r\n"
                     "Unauthorized copying or distribution of it, or of any part of it, is prohibited."));
  cmdOK_->setFocus();
}

void frmAbout::SetTitleFont() {
  // The title stands out from the box's own font, whatever size that is.
  QFont title = font();
  title.setPointSizeF(title.pointSizeF() * 1.6);
  title.setBold(true);
  lblTitle_->setFont(title);
}

void frmAbout::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::FontChange && lblTitle_) SetTitleFont();
}

void frmAbout::setPicture(const QPixmap& picture) {
  picture_ = picture;
  // The box is at least as wide as the picture, and its texts start below the picture's own
  // heading (its upper part), in white on it as on the splash.
  const QSize size = picture_.isNull() ? QSize() : picture_.deviceIndependentSize().toSize();
  heading_->changeSize(size.width() - layout()->contentsMargins().left() - layout()->contentsMargins().right(),
                       size.height() * 9 / 20, QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout()->invalidate();
  for (QLabel* label : {lblTitle_, lblVersion_, lblDisclaimer_}) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, picture_.isNull() ? this->palette().color(QPalette::WindowText) : Qt::white);
    label->setPalette(palette);
  }
  update();
}

void frmAbout::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (picture_.isNull()) return;
  // The picture covers the whole box, its proportions kept, centred across and from the top.
  const QPixmap scaled = picture_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  QPainter painter(this);
  painter.drawPixmap((width() - scaled.width()) / 2, 0, scaled);
}

void frmAbout::StartSysInfo() {
  std::string path;
  if (GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", path)) {
    if (StartProgram(path)) return;
  } else if (GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO",
                         path)) {
    if (StartProgram(FindFileNoCase(path, "MSINFO32.EXE"))) return;
  }
  ShowMessage(QStringLiteral("System Information Is Unavailable At This Time"));
}

bool frmAbout::GetKeyValue(uint32_t KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                           std::string& KeyVal) {
  KeyVal = GetRegValue(KeyRoot, KeyName, SubKeyRef);
  // An emptied value is stored as one blank, which stands for no value.
  if (KeyVal == " ") KeyVal.clear();
  return !KeyVal.empty();
}

}  // namespace tw
