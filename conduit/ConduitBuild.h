// Which of the two plug-ins this is. One source builds both: TarnwickCNodbc, which reaches
// the agency's database through ODBC, and TarnwickCN, the file-database build with the
// older record layouts. Each plug-in links one definition of ThisBuild().
#pragma once

namespace tw::conduit {

struct ConduitBuild {
  /// True for TarnwickCN (the database file named by the Path setting).
  bool fileDatabase = false;
  /// The name GetConduitName and GetConduitInfo answer.
  const char* displayName = "";
};

/// The build of the plug-in this code is linked into.
const ConduitBuild& ThisBuild();

}  // namespace tw::conduit
