// The DMV query process (Major 1): writes the file that asks the licensing authority for the
// owners of the plates on outstanding citations, and marks the citations it sent.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/Variant.h"
#include "desktop/processes/IProcess.h"

namespace tw {

/// One citation of the query selection, as the file needs it.
struct DmvQueryCitation {
  int32_t uniqueId = 0;
  int32_t book = 0;
  int32_t citation = 0;
  /// Null when the citation has no plate.
  Variant tag;
  double citDate = 0;
};

/// The bytes of a query file (Windows-1252, CR LF after every line) for the citations that
/// pass the state and plate tests, and which of them it carries. A citation whose plate the
/// layout cannot carry as it stands is left out and named in `skipped` ("<Book>/<Citation>").
/// `layout` must be 1 or 2; `runDate` is the header's date, `authorisation` the agency's code.
struct DmvQueryFile {
  std::string bytes;
  std::vector<int32_t> sent;
  std::vector<std::string> skipped;
};
DmvQueryFile BuildDmvQueryFile(const std::vector<DmvQueryCitation>& citations, int32_t layout, double runDate,
                               const std::string& authorisation);

/// "yymmdd" of a day serial, digit by digit whatever the locale.
std::string DmvDate(double serial);

class ProcDMVQuery : public clsProcessBase {
 public:
  bool Export() override;
  bool Mark() override;
  bool Report(int32_t& n) override;
  void setParameter(const std::string& name, const Variant& value) override;

 private:
  /// The "State" parameter as a whole number; 0 when it was never set or does not read.
  int32_t GetStateParm() const;

  struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  std::map<std::string, Variant, NoCase> parameters_;
};

}  // namespace tw
