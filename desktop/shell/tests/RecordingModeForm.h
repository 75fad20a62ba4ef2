// A work screen for the mode manager's and main window's tests: it records every call the
// shell makes on it and answers QueryChangeMode as the test says.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "common/Variant.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/tests/ShellCoreEnvironment.h"
#include "desktop/shell/frmMain.h"

namespace tw::test {

class RecordingModeForm : public ModeForm {
 public:
  RecordingModeForm(std::vector<std::string>& log, const QString& name) : log_(log) {
    setObjectName(name);
  }

  bool QueryChangeMode() override {
    log_.push_back(objectName().toStdString() + " asked");
    return consent;
  }
  void SetupModeData(const Variant& data) override {
    log_.push_back(objectName().toStdString() + " setup");
    received.push_back(data);
    windowEnabledInSetup = window()->isEnabled();
    if (onSetup) onSetup(data);
  }
  void Form_Resize() override {
    ++resizes;
    sizeAtResize = size();
  }
  void NotifyMenu(const QString& command) override { commands.push_back(command.toStdString()); }

  bool consent = true;
  std::function<void(const Variant&)> onSetup;
  std::vector<Variant> received;
  bool windowEnabledInSetup = true;
  int resizes = 0;
  QSize sizeAtResize;
  std::vector<std::string> commands;

 private:
  std::vector<std::string>& log_;
};

/// The agency's terms as a test agency has them.
inline QString TestTerm(int32_t term) {
  switch (term) {
    case eVenCitation: return QStringLiteral("Ticket");
    case eVenOfficer: return QStringLiteral("Warden");
    case eVenPlate: return QStringLiteral("Tag");
    case eVenOrdinance: return QStringLiteral("Bylaw");
    case eVenDocket: return QStringLiteral("Calendar");
    default: return QStringLiteral("Term%1").arg(term);
  }
}

/// A main window with a recording form for every mode of the program (but 2), in a
/// temporary settings folder, nobody logged in.
class MainWindowFixture : public ShellCoreEnvironment {
 protected:
  static constexpr int32_t kModes[] = {1, 3, 5, 6, 7, 8, 10, 11, 12, 13, 14,
                                       15, 16, 17, 18, 19, 20, 21, 22, 23};

  MainWindowFixture() {
    ConnectTransactionGate();
    main = new frmMain;
    main->SetTermLookup(TestTerm);
    main->resize(800, 600);
    for (int32_t mode : kModes) {
      auto* form = new RecordingModeForm(log, QStringLiteral("form%1").arg(mode));
      Modes().AddModeForm(mode, form);
    }
    main->show();
  }
  ~MainWindowFixture() override { delete main; }

  RecordingModeForm* Form(int32_t mode) {
    return static_cast<RecordingModeForm*>(Modes().GetModeForm(mode));
  }

  frmMain* main = nullptr;
  std::vector<std::string> log;
};

}  // namespace tw::test
