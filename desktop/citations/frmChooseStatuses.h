// frmChooseStatuses: the small modal dialog in which the citation search picks the citation
// statuses its "Specific" status option lists.
#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace tw {

/// One check box per live citation status (list 801), in columns of five from top to bottom,
/// columns from left to right. A fresh dialog serves one Display.
class frmChooseStatuses : public QDialog {
 public:
  explicit frmChooseStatuses(QWidget* owner = nullptr);
  ~frmChooseStatuses() override;

  /// Ticks the statuses `statuses` names (decimal ElementIDs; an entry that names no status
  /// ticks nothing), runs the dialog, and on "&OK" with at least one status ticked replaces
  /// the list by the ticked statuses in ElementID order and answers true. OK with none
  /// ticked says "No Statuses Selected" and answers false; Cancel, Escape or closing the
  /// window answers false. The list changes only when the answer is true.
  bool Display(std::vector<std::string>& statuses);

  /// The status boxes made at load (the hidden template box not among them), in order.
  const std::vector<QCheckBox*>& StatusBoxes() const { return boxes_; }

 private:
  void BuildStatusChecks();
  void UpdateOkState();
  void Pressed(const QString& tag);

  QGroupBox* fraStatus;
  QCheckBox* template_;  // index 0: the model the others take their size from; never shown
  QPushButton* btnOK;
  QPushButton* btnCancel;
  std::vector<QCheckBox*> boxes_;
  QString pressed_;
  bool built_ = false;
};

}  // namespace tw
