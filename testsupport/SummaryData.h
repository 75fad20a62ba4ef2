// The small database the summary reports' tests share: three agencies, a month of
// citations (March 2024) with their chalk marks, payments, voided payments and receipts.
// Every row is there to move one figure of one report; the tests work the figures out by
// hand from the rows listed in SummaryData.cpp.
#pragma once

#include <string>

namespace tw {
class Broker;
}

namespace tw::test {

/// The agencies' names (list 600), in the order their rows are added.
inline constexpr const char* kCityPolice = "City Police";
inline constexpr const char* kHarbor = "Harbor Authority";
inline constexpr const char* kUniversity = "University";

/// Adds the shared rows to an upgraded database through `broker`.
void BuildSummaryData(Broker& broker);

/// Runs one statement through the broker (bkrDB_Query); fails the test when it brings an
/// error box.
void Exec(Broker& broker, const std::string& sql);
/// The first column of the first row of a query, as text ("" when there is none).
std::string Scalar(Broker& broker, const std::string& sql);

}  // namespace tw::test
