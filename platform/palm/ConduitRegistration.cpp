// Conduit registration in the per-user store, under the Palm Desktop's Application<n> keys.
#include "platform/palm/ConduitRegistration.h"

#include "common/Error.h"
#include "platform/settings/Settings.h"

namespace tw::palm {

namespace {

constexpr int kFirstSlot = 1;
constexpr int kLastSlot = 99;
const char* const kSource = "ConduitRegistration";

std::string SlotKey(int slot) {
  return std::string(kPalmDesktopKey) + "\\Application" + std::to_string(slot);
}

}  // namespace

std::vector<RegisteredConduit> RegisteredConduits() {
  const SettingsData hive = UserStore().Read();
  std::vector<RegisteredConduit> found;
  for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
    const std::string key = SlotKey(slot);
    auto creator = hive.GetValue(key, "Creator");
    auto conduit = hive.GetValue(key, "Conduit");
    if (creator && conduit && !creator->empty() && !conduit->empty())
      found.push_back(RegisteredConduit{slot, *creator, *conduit});
  }
  return found;
}

int InstallConduit(const std::string& creator, const std::filesystem::path& conduit) {
  if (creator.size() != 4)
    throw Error(err::InvalidProcedureCall, "A creator code has four characters: " + creator, kSource);
  if (conduit.empty()) throw Error(err::InvalidProcedureCall, "No conduit file given", kSource);
  int chosen = 0;
  UserStore().Edit([&](SettingsData& hive) {
    chosen = 0;
    int firstFree = 0;
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
      auto held = hive.GetValue(SlotKey(slot), "Creator");
      // Creator codes tell upper from lower case.
      if (held && *held == creator) {
        chosen = slot;
        break;
      }
      if (!firstFree && (!held || held->empty())) firstFree = slot;
    }
    if (!chosen) chosen = firstFree;
    if (!chosen) throw Error(err::Overflow, "Every conduit slot is taken", kSource);
    hive.SetValue(SlotKey(chosen), "Creator", creator);
    hive.SetValue(SlotKey(chosen), "Conduit", conduit.string());
  });
  return chosen;
}

bool RemoveConduit(const std::string& creator) {
  bool removed = false;
  UserStore().Edit([&](SettingsData& hive) {
    removed = false;
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
      auto held = hive.GetValue(SlotKey(slot), "Creator");
      if (held && *held == creator) {
        hive.DeleteKey(SlotKey(slot));
        removed = true;
      }
    }
  });
  return removed;
}

}  // namespace tw::palm
