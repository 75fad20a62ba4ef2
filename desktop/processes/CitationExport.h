// The citation export file that the court request and notice-letter processes both write:
// a header of 58 field names, then one quoted, comma-separated CR LF line per citation.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/processes/IProcess.h"
#include "platform/ado/AdoTypes.h"

namespace ado {
class Recordset;
}

namespace tw {

class Variant;

namespace process {

/// The file's field names in file order, exactly as the header writes them.
extern const std::array<const char*, 58> kExportNames;

/// One value as the file writes it: money by name ("AMT"), the two date types through
/// FormatDate, anything else as its plain text (a date-time in the general date form).
std::string ExportValue(std::string_view name, ado::DataTypeEnum type, const Variant& value);

/// One line of the file (UTF-8): every value between double quotes, a quote inside doubled,
/// a line break inside written CR LF, commas between, CR LF at the end.
std::string ExportLine(const std::vector<std::string>& values);

}  // namespace process

/// The export step of the processes that write the citation file.
class clsCitationExport : public clsProcessBase {
 protected:
  /// Writes the file named by FileName() from the rows `rows` answers (asked for after the
  /// header is written) beside its name, then puts it in place and records the citations as
  /// sent by process `major` (PutExportInPlace); the affected count is then the rows written.
  /// What a stopped run left beside a file of the folder is removed first. Any error shows
  /// its box and leaves an earlier file of the name as it was. Answers false always, as the
  /// step does.
  bool ExportCitations(int32_t major, const std::function<std::shared_ptr<ado::Recordset>()>& rows);
};

}  // namespace tw
