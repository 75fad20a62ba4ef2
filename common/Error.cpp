// Descriptions of the run-time errors the libraries raise themselves.
#include "common/Error.h"

namespace tw {

// Numbers outside the switch, err::PathFileAccess among them, keep the generic description; every
// call ends by throwing Error with the number, the chosen text and source.
void RaiseRuntime(int32_t number, std::string source) {
  const char* text = "Application-defined or object-defined error";
  switch (number) {
    case err::InvalidProcedureCall: text = "Invalid procedure call or argument"; break;
    case err::Overflow: text = "Overflow"; break;
    case err::SubscriptOutOfRange: text = "Subscript out of range"; break;
    case err::TypeMismatch: text = "Type mismatch"; break;
    case err::InvalidUseOfNull: text = "Invalid use of Null"; break;
    case err::ObjectRequired: text = "Object required"; break;
    case err::NotSupported: text = "Object doesn't support this property or method"; break;
  }
  throw Error(number, text, std::move(source));
}

}  // namespace tw
