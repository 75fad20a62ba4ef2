// frmReportParms: the dialog in which a clerk fills in a report's parameters before the
// report prints or previews. It writes the entries straight into the parameters' Value.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

class QGridLayout;
class QLineEdit;
class QPushButton;

namespace tw::rpt {
class clsParameters;
}

namespace tw {

/// A text of 5 to 8 digits read as a date without separators, with "/" put after the month
/// and the day (12504 gives 1/25/04, 01252004 gives 01/25/2004); any other text unchanged.
std::string ExpandDigitDate(const std::string& text);

/// One key and label of a list parameter's possible values "key:label;key:label": an item
/// with exactly one ":" splits there; any other item is key and label alike, up to its
/// first ":". Raises 5 for an item without text (such as the empty one after a final ";").
std::vector<std::pair<std::string, std::string>> SplitPossibleValues(const std::string& possibleValues);

/// One row per parameter: a date box (dParam<i>), a list (sParam<i>), an upper-casing text
/// box (cParam<i>) or a check box (bParam<i>), each after its prompt (lParameter<i>); the
/// buttons Print, Preview, Setup (no action, shown disabled) and Close.
class frmReportParms : public QDialog {
  Q_OBJECT
 public:
  explicit frmReportParms(QWidget* parent = nullptr);

  /// Shows the dialog for the parameters (through UI().ExecDialog) and answers 0 when the
  /// clerk closed it, 1 for Print, 2 for Preview. The parameters' Value fields hold the
  /// entries; date defaults are rewritten in the program's date form first.
  int16_t Display(const std::string& Title, rpt::clsParameters& Parms);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    int index = 0;  // the parameter's 1-based position
    QWidget* control = nullptr;
    bool isDate = false;
  };

  void AddRow(int index);
  void Press(int16_t answer);
  bool ValidateParms();
  void LeaveDateBox(QLineEdit* box);

  rpt::clsParameters* parms_ = nullptr;
  int16_t answer_ = 0;
  std::vector<Row> rows_;
  std::vector<std::vector<std::pair<std::string, std::string>>> choices_;
  QGridLayout* grid_ = nullptr;
  QPushButton* buttons_[4] = {};
};

}  // namespace tw
