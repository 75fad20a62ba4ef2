// The program's one turn for a save question and its save.
#include "desktop/shell/SaveTurn.h"

namespace tw {
namespace {
// Everything runs on the user-interface thread: one flag is the whole program's turn.
bool taken = false;
}  // namespace

SaveTurn::SaveTurn() : held_(!taken) { taken = true; }

SaveTurn::~SaveTurn() {
  if (held_) taken = false;
}

bool SaveTurn::Taken() { return taken; }

}  // namespace tw
