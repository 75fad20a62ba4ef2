// A small screen that stands in the dockets' place in the tests: it joins the table of mode
// forms as a screen library does and makes the chores every screen makes (the load at its
// first showing, its own filling of its fields, the save question, the agency's term).
#pragma once

#include <QString>

#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeFormTable.h"
#include "desktop/shell/clsGenerics.h"

class QLabel;
class QLineEdit;

namespace tw::test {

/// Mode 22's trial screen: a label with the agency's word for a docket, a court-room box
/// tracked by the shared edit-control behaviour, and the save question when the box was edited.
class TrialDocketScreen : public ModeForm {
 public:
  TrialDocketScreen();

  void Form_Load() override;
  bool QueryChangeMode() override;
  void DataChange(QWidget* changed) override;

  /// How often Form_Load ran.
  int loads = 0;
  /// True after an edit of the clerk's, until the screen is left.
  bool modified = false;
  /// What Save answers (the test decides whether saving works), and how often it ran.
  bool saveWorks = true;
  int saves = 0;

 private:
  QLabel* lTerm_;
  QLineEdit* cCourtRoom_;
  clsGenerics generics_;
};

/// Registers the trial screen as mode 22 ("frmDKDocket"), as the docket library will.
void AddTrialDocketScreen(ModeFormTable& screens);

}  // namespace tw::test
