// The handheld change-flag requests: bkrMod_Change and bkrMod_Delete flag a changed or
// deleted officer, configuration element, ordinance or plate for every handheld.
#include <vector>

#include "broker/ChangeFlags.h"
#include "broker/RequestHandlers.h"
#include "common/Requests.h"
#include "common/Variant.h"

namespace tw {

namespace {

// Keys: the table word, the desktop row's UniqueID, and the change kind the dispatch adds
// ("C" or "D"). A word that names no change table (the docket screen sends "Docket") has
// nothing on the handhelds to flag: nothing is written and nothing is reported.
Variant ModMark(Broker&, const std::vector<Variant>& keys) {
  const ChangeKind kind = keys[2].str() == "D" ? ChangeKind::Deleted : ChangeKind::Changed;
  FlagChangeRows(keys[0].str(), keys[1].toLong(), kind);
  return Variant::Nothing();
}

}  // namespace

void RegisterChangeFlagRequests(RequestHandlers& handlers) {
  handlers.Set(bkrMod_Change, &ModMark);
  handlers.Set(bkrMod_Delete, &ModMark);
}

}  // namespace tw
