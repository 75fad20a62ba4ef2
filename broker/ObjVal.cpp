// ObjVal: the carrier of a single value that a request answers.
#include "broker/ObjVal.h"

#include <cctype>

namespace tw {

std::shared_ptr<ObjVal> ObjVal::Create(Variant value) {
  return std::make_shared<ObjVal>(std::move(value));
}

Variant ObjVal::Property(std::string_view name) const {
  static constexpr std::string_view kValue = "Value";
  bool isValue = name.size() == kValue.size();
  for (size_t i = 0; isValue && i < name.size(); ++i)
    isValue = std::tolower(static_cast<unsigned char>(name[i])) ==
              std::tolower(static_cast<unsigned char>(kValue[i]));
  if (isValue) return value_;
  return Object::Property(name);
}

}  // namespace tw
