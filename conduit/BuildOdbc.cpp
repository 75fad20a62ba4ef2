// The TarnwickCNodbc plug-in: the agency's database reached through an ODBC driver.
#include "conduit/ConduitBuild.h"

namespace tw::conduit {

const ConduitBuild& ThisBuild() {
  static const ConduitBuild build{false, "Tarnwick Conduit 1.2.5"};
  return build;
}

}  // namespace tw::conduit
