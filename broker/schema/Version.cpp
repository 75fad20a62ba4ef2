// A schema version triple and its version number.
#include "broker/schema/Version.h"

namespace tw::schema {

int32_t Version::Number() const {
  // 16-bit parts cannot overflow 32 bits here: the largest result is 330 980 067.
  return (int32_t{Major} * 100 + Minor) * 100 + Release;
}

std::string Version::Text() const {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release);
}

}  // namespace tw::schema
