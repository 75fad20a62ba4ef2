// The statements that classify the DMV response staging rows (bkrDMV_Validate), for the
// callers that measure or inspect them as the request sends them.
#pragma once

#include <string>
#include <vector>

namespace tw {

/// The classification updates in the order the request runs them; each gives the rows
/// still without a code the code whose condition they meet.
std::vector<std::string> DMVValidateSql();

}  // namespace tw
