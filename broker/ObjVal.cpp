// ObjVal: the carrier of a single value that a request answers.
#include "broker/ObjVal.h"

#include "broker/schema/TableCatalog.h"

namespace tw {

std::shared_ptr<ObjVal> ObjVal::Create(Variant value) {
  return std::make_shared<ObjVal>(std::move(value));
}

Variant ObjVal::Property(std::string_view name) const {
  if (schema::SameName(name, "Value")) return value_;
  return Object::Property(name);
}

}  // namespace tw
