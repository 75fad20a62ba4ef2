// The rows of a DMV response file as the staging table takes them, and the writer that
// stages them in one go for the response import.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

/// One detail record of a response file as the staging table takes it (texts in UTF-8).
/// Every text the record fills is stored as it is, an empty one as ''; what it leaves unset
/// is stored as Null: the name parts and the address parts it does not hold, no book or
/// number without a reference, no date of birth, no state or country without a province.
struct DmvResponseRow {
  std::string tag, responseCode, responseDescription;
  std::optional<int32_t> book, citation;
  std::string lastName, firstName, middleName;
  /// How many of the three name parts (last, first, middle) the record held.
  int nameParts = 3;
  std::string addr1, city;
  /// How many of the two address parts (street, city) the record held.
  int addressParts = 2;
  std::string postal, sex, licence;
  std::optional<double> dob;
  std::string make, year, color;
  int32_t tagExpire = 0;
  std::optional<std::string> state, country;
};

/// Adds the rows to the staging table on the open connection, through one statement
/// prepared once and bound for every row; the caller's transaction decides whether they
/// stay. Columns the row leaves out (no book, no date of birth) take their defaults.
void AddDMVResponses(const std::vector<DmvResponseRow>& rows);

}  // namespace tw
