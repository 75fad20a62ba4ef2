// A process class for the tests: each step logs what it was asked, can be told to trap an
// error, refuse or throw one, and reports progress.
#pragma once

#include <string>
#include <vector>

#include "common/Clock.h"
#include "common/Error.h"
#include "desktop/processes/IProcess.h"

namespace tw::test {

class TestProcess : public clsProcessBase {
 public:
  enum class Outcome { Good, Trapped, Thrown };
  static inline Outcome outcome = Outcome::Good;
  static inline std::vector<std::string> calls;
  /// Seconds the clock moves on while a step runs.
  static inline double takes = 0;

  using clsProcessBase::AddLog;
  using clsProcessBase::UpdateProgress;

  bool Mark() override { return Step("Mark"); }
  bool Export() override { return Step("Export " + FileName()); }
  bool Report(int32_t& n) override {
    calls.push_back("Report " + std::to_string(n));
    if (n < 101) return true;  // the status reports before a report run end without a line
    StepDone();
    return true;
  }
  void setParameter(const std::string& name, const Variant& value) override {
    calls.push_back("Parameter " + name + "=" + value.toText());
  }

 private:
  bool Step(const std::string& name) {
    calls.push_back(name);
    AddLog(name);
    Clock::Advance(takes);
    if (outcome == Outcome::Thrown) throw Error(1004, "The step broke", "TestProcess");
    if (outcome == Outcome::Trapped) {
      StepFailed("Disk full");
      AddLog("Disk full");
    }
    setAffected(3);
    StepDone();
    return true;
  }
};

}  // namespace tw::test
