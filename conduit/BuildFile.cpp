// The TarnwickCN plug-in: the database file named by the Path setting, with the older
// record layouts.
#include "conduit/ConduitBuild.h"

namespace tw::conduit {

const ConduitBuild& ThisBuild() {
  static const ConduitBuild build{true, "Tarnwick Conduit 1.0.10"};
  return build;
}

}  // namespace tw::conduit
