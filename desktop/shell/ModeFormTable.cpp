// The table of mode forms and the creation order of the program's screens.
#include "desktop/shell/ModeFormTable.h"

#include <algorithm>

#include "common/Error.h"

namespace tw {

// Built once, on the first call, and shared by every later call; Add checks each registration
// against it.
const std::vector<ModeFormSlot>& ModeFormOrder() {
  static const std::vector<ModeFormSlot> order = {
      {1, "frmLogin"},       {5, "frmSUOrdinances"},  {6, "frmSUConfig"},     {8, "frmSUOfficers"},
      {7, "frmSUAllocation"}, {10, "frmOPBooks"},     {11, "frmOPLookup"},    {12, "frmOPDesktopBook"},
      {13, "frmOPCitations"}, {15, "frmOPQuick"},     {14, "frmOPDetail"},    {16, "frmOPPlates"},
      {17, "frmOPInstall"},   {18, "frmOPProcess"},   {20, "frmOPMisc"},      {3, "frmIdle"},
      {19, "frmOPPosting"},   {21, "frmOPeChalk"},    {22, "frmDKDocket"},    {23, "frmDKDetail"}};
  return order;
}

void ModeFormTable::Add(int32_t mode, const std::string& formName, Factory create) {
  const auto refuse = [&](const std::string& why) {
    throw Error(err::InvalidProcedureCall,
                "Mode " + std::to_string(mode) + " (" + formName + ") cannot join the mode forms: " + why,
                "ModeFormTable");
  };
  // Modes 1 and 3 are in the order list, so the lookup below would accept them; they are refused
  // here first.
  if (mode == 1 || mode == 3) refuse("it is the shell's own screen");
  const auto& order = ModeFormOrder();
  auto slot = std::find_if(order.begin(), order.end(), [&](const ModeFormSlot& s) { return s.mode == mode; });
  if (slot == order.end()) refuse("the program has no such mode");
  // The name must match exactly, case included: Add(14, "frmOPQuick") is refused, as 14 is
  // frmOPDetail.
  if (formName != slot->formName) refuse(std::string("its form is named ") + slot->formName);
  if (screens_.count(mode)) refuse("it is registered already");
  if (!create) refuse("it has no factory");
  // Reached only after every check passes, so the table never holds an empty factory or a mode
  // twice.
  screens_.emplace(mode, std::move(create));
}

const ModeFormTable::Factory* ModeFormTable::Find(int32_t mode) const {
  auto found = screens_.find(mode);
  // std::map keeps element addresses stable across later inserts, so this pointer stays valid.
  return found == screens_.end() ? nullptr : &found->second;
}

std::vector<int32_t> ModeFormTable::Modes() const {
  std::vector<int32_t> modes;
  // std::map iterates its keys in ascending order, which gives Modes its order.
  for (const auto& [mode, create] : screens_) modes.push_back(mode);
  return modes;
}

}  // namespace tw
