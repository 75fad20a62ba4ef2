// The DMV response process (Major 2): reads the licensing authority's answer into the
// staging table, has the broker classify it, and applies the owners to the citations.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/processes/IProcess.h"

namespace tw {

/// One detail record of a response file as the staging table takes it (texts in UTF-8).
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

/// The detail records of a response file's bytes (Windows-1252; lines end at CR LF, LF or
/// CR) in `layout` 1 or 2; `today` decides the century of a birth year. What was repaired
/// on the way is added to `notes` ("Line <n>: ..."). `progress` is told each line's end
/// offset.
std::vector<DmvResponseRow> ParseDmvResponse(std::string_view bytes, int32_t layout, double today,
                                             std::vector<std::string>& notes,
                                             const std::function<void(size_t)>& progress = {});

class ProcDMVResponse : public clsProcessBase {
 public:
  bool Import() override;
  bool Mark() override;
  bool Report(int32_t& n) override;
};

}  // namespace tw
