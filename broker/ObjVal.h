// ObjVal: the carrier of a single value that a request answers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/Variant.h"

namespace tw {

/// One Variant property, Value, which is also the object's default member. A new ObjVal
/// holds Empty.
class ObjVal : public Object {
 public:
  ObjVal() = default;
  explicit ObjVal(Variant value) : value_(std::move(value)) {}
  /// A new value object holding `value`.
  static std::shared_ptr<ObjVal> Create(Variant value = {});

  std::string TypeName() const override { return "ObjVal"; }
  /// A copy of the stored value.
  Variant DefaultValue() const override { return value_; }
  /// "Value" (any case) answers the stored value; other names raise 438.
  Variant Property(std::string_view name) const override;

  /// A copy of the stored value.
  Variant Value() const { return value_; }
  /// Stores a copy of `value`.
  void setValue(const Variant& value) { value_ = value; }

 private:
  Variant value_;
};

}  // namespace tw
