// The DMV response process (Major 2): reads the licensing authority's answer into the
// staging table, has the broker classify it, and applies the owners to the citations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/DMVStaging.h"
#include "desktop/processes/IProcess.h"

namespace tw {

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

 protected:
  /// The bytes of the response file `name`, read after Import found the name taken. Raises
  /// error 75 (57 for a failed read) with the reason when it is not a file that can be read
  /// to its end: gone, a folder, a special file, no permission.
  virtual std::string ReadResponseFile(const std::string& name);
};

}  // namespace tw
