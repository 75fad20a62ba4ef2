// One configuration element's value, read the way bkrConfig_Get_Value answers it; the
// requests that depend on a setting read it through here.
#pragma once

#include <cstdint>

#include "common/Variant.h"

namespace tw {

/// The value of element `elementId` of list `configId` by its type: a text ("" for an
/// empty column), a Double for numbers and money, the stored date or Null; Empty when the
/// element is missing or its type is unknown. A deleted element still answers its value.
Variant ConfigElementValue(const Variant& configId, const Variant& elementId);

}  // namespace tw
