// The report parameters a report offers to the desktop's parameter dialog: typed,
// prompted values kept by name, which the dialog writes and the report reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Variant.h"

namespace tw::rpt {

/// One report parameter.
class clsParameter {
 public:
  std::string ParmName;
  std::string Prompt;
  bool Required = false;
  int16_t ParmType = 0;  // the value type: 7 date, 8 text, 11 Boolean
  int16_t Size = 0;
  int16_t Decimals = 0;
  Variant DefaultValue;
  Variant Value;
  /// Empty, or a pick list "key:label;key:label".
  std::string PossibleValues;

  /// A copy of Value.
  Variant GetValue() const { return Value; }
};

/// The parameters of one report, in the order added, keyed by name without regard to case.
class clsParameters {
 public:
  int16_t Count() const { return static_cast<int16_t>(parms_.size()); }
  /// The parameter of a name (text, any case) or a position (a number, 1 the first). A name
  /// not there answers nullptr without a box; a position outside 1 to Count, or a value of
  /// another type, answers nullptr after a box with the failure's description.
  std::shared_ptr<clsParameter> Parm(const Variant& ParmName) const;
  /// Adds a parameter; raises error 457 when its name is already there (nothing is added).
  /// PossibleValues is stored only when it is given (not Empty).
  std::shared_ptr<clsParameter> AddParm(const std::string& ParmName, const std::string& Prompt, int16_t ParmType,
                                        int16_t Size, int16_t Decimals, const Variant& DefaultValue, bool Required,
                                        const Variant& PossibleValues = Variant());

 private:
  std::vector<std::shared_ptr<clsParameter>> parms_;
};

}  // namespace tw::rpt
