// frmAbout: the About box of the Help menu: the program's title and version, a notice,
// and a button that starts the system information tool registered on this machine.
#pragma once

#include <cstdint>
#include <string>

#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;
class QSpacerItem;

namespace tw {

/// The fixed dialog "About TarnwickDT" with the controls lblTitle, lblVersion, lblDisclaimer,
/// Line1 (two lines, property "Index" 0 and 1), cmdOK (Enter and Escape) and cmdSysInfo.
/// Its texts are set at construction; the caller shows it with UI().ExecDialog.
class frmAbout : public QDialog {
  Q_OBJECT
 public:
  explicit frmAbout(QWidget* parent = nullptr);

  /// The picture shown as the box's background (the splash artwork); the box's texts are
  /// laid out below its upper part, where the artwork has its heading.
  void setPicture(const QPixmap& picture);
  const QPixmap& picture() const { return picture_; }

  /// Starts the system information tool: the program that the machine value "PATH" of
  /// "SOFTWARE\Microsoft\Shared Tools\MSINFO" names, else "MSINFO32.EXE" in the folder that
  /// "MSINFO" of "SOFTWARE\Microsoft\Shared Tools Location" names. When neither is there or
  /// the program does not start, shows "System Information Is Unavailable At This Time"
  /// through ShowMessage. The box stays open either way.
  void StartSysInfo();

  /// Reads the text value `SubKeyRef` of `KeyName` under `KeyRoot` into `KeyVal`; answers
  /// whether it was there (an absent key or value leaves `KeyVal` empty and answers false).
  static bool GetKeyValue(uint32_t KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                          std::string& KeyVal);

 protected:
  void paintEvent(QPaintEvent* event) override;
  /// A new font for the box makes its title larger with it.
  void changeEvent(QEvent* event) override;

 private:
  void SetTitleFont();

  QLabel* lblTitle_ = nullptr;
  QLabel* lblVersion_;
  QLabel* lblDisclaimer_;
  QPushButton* cmdOK_;
  QPushButton* cmdSysInfo_;
  QSpacerItem* heading_ = nullptr;
  QPixmap picture_;
};

}  // namespace tw
