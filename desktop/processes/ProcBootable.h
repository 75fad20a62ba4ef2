// The boot list process (Major 9) and what it shares with the suspension list process: both
// rebuild their list of plate rows from the open parking citations and preview their report.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/processes/IProcess.h"

namespace tw {

/// What sets one plate list apart from the other.
struct PlateListKind {
  int32_t reason;            // ePlateReasons of the list's rows
  int32_t eligibleRequest;   // bkrPlates_Boot or bkrPlates_Suspend
  const char* logLine;       // "Identifying Bootable"
  const char* message;       // the Message of a new row, also the process's caption
  const char* reportClass;   // the listing report's class name
  const char* newlyEligible; // subtitle end of report 101
  const char* onList;        // subtitle end of report 102
};

/// Rebuilds a plate list (Mark) and previews its reports (Report 101 and 102).
class ProcPlateList : public clsProcessBase {
 public:
  explicit ProcPlateList(const PlateListKind& kind) : kind_(kind) {}

  /// Brings the list in line with the eligible plates: rows still eligible stay as they are,
  /// rows no longer eligible are deleted and flagged for the handhelds, eligible plates
  /// without a row get one dated today; read first, then written a group at a time
  /// (WriteInGroups).
  bool Mark() override;
  /// 101 previews the newly eligible plates, 102 the list; anything else says it is not
  /// implemented. Always false.
  bool Report(int32_t& n) override;

 private:
  // Answers whether every change was saved.
  bool Rebuild();

  PlateListKind kind_;
};

/// The boot list.
class ProcBootable : public ProcPlateList {
 public:
  ProcBootable();
};

}  // namespace tw
