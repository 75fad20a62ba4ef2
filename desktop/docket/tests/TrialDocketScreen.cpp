// The trial screen of the dockets' mode.
#include "desktop/docket/tests/TrialDocketScreen.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "common/Enums.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"

namespace tw::test {

// Both widgets are parented to the screen, which frees them with it; their object names let the
// tests find them with findChild.
TrialDocketScreen::TrialDocketScreen() : lTerm_(new QLabel(this)), cCourtRoom_(new QLineEdit(this)) {
  lTerm_->setObjectName(QStringLiteral("lTerm"));
  cCourtRoom_->setObjectName(QStringLiteral("cCourtRoom"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lTerm_);
  layout->addWidget(cCourtRoom_);
}

// FillingFields wraps the screen's own setText calls, so they do not count as the clerk's edit and
// modified stays false.
void TrialDocketScreen::Form_Load() {
  ++loads;
  generics_.AddControls(this);
  FillingFields filling(*this);
  lTerm_->setText(LookupVernacular(eVenDocket));
  cCourtRoom_->setText(QStringLiteral("Room 1"));
}

// An edit brings up the save question: its save step counts the run and answers saveWorks, and its
// discard step refills "Room 1" as the screen's own filling. A refused answer keeps the mode;
// otherwise the edit flag and the Save menu are cleared.
bool TrialDocketScreen::QueryChangeMode() {
  if (modified && !AskSaveChanges(
                      QStringLiteral("Docket"),
                      [this] {
                        ++saves;
                        return saveWorks;
                      },
                      [this] {
                        FillingFields filling(*this);
                        cCourtRoom_->setText(QStringLiteral("Room 1"));
                      }))
    return false;
  modified = false;
  SetMenuState(QStringLiteral("Save"), false);
  return true;
}

void TrialDocketScreen::DataChange(QWidget*) { modified = true; }

void AddTrialDocketScreen(ModeFormTable& screens) {
  // The factory makes a new screen each time the table calls it, registered under the name
  // "frmDKDocket".
  screens.Add(22, "frmDKDocket", [] { return new TrialDocketScreen(); });
}

}  // namespace tw::test
