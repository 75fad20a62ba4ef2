// The proper spelling of every name the broker's statements use, for a backend that
// folds unquoted names to lower case.
#pragma once

#include <string>
#include <vector>

namespace tw {

/// The tables and columns of the current schema and the column aliases that requests
/// write ("OfficerCount"), each once, in the spelling the system gives them. Where two
/// tables spell a column differently (HandheldID, HandHeldID) the first table's
/// spelling stands; a column's spelling stands over a table's of the same name
/// (Citation, citation), since a field's name is what readers of a recordset see.
std::vector<std::string> CanonicalNames();

}  // namespace tw
