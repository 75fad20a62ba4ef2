// The rows of a DMV response file as the staging table takes them, and the writer that
// stages them in one go for the response import.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

/// One detail record of a response file as the staging table takes it (texts in UTF-8;
/// an empty text is stored as Null).
struct DmvResponseRow {
  std::string tag, responseCode, responseDescription;
  std::optional<int32_t> book, citation;
  std::string lastName, firstName, middleName;
  std::string addr1, city, postal, sex, licence;
  std::optional<double> dob;
  std::string make, year, color;
  int32_t tagExpire = 0;
  std::string state, country;
};

/// Adds the rows to the staging table on the open connection, through one statement
/// prepared once and bound for every row; the caller's transaction decides whether they
/// stay. Columns the row leaves out (no book, no date of birth) take their defaults.
void AddDMVResponses(const std::vector<DmvResponseRow>& rows);

}  // namespace tw
