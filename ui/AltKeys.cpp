// Alt with a key types nothing.
#include "ui/AltKeys.h"

#include <QKeyEvent>

#include "ui/KeyKind.h"

namespace tw {

bool IsAltCharacter(const QKeyEvent& event) { return IsAccessKey(event); }

}  // namespace tw
