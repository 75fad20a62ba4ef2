// Report parameters.
#include "reports/engine/clsParameters.h"

#include <QString>

#include "common/Error.h"
#include "common/MessageBox.h"

namespace tw::rpt {

namespace {

// Raised by AddParm for a name already present.
constexpr int32_t kKeyAlreadyThere = 457;

// Case is folded through QString, so lookup in Parm and the duplicate check in AddParm agree:
// "Date" and "DATE" are one name.
bool SameName(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::shared_ptr<clsParameter> clsParameters::Parm(const Variant& ParmName) const {
  try {
    if (ParmName.isString()) {
      for (const auto& parm : parms_)
        if (SameName(parm->ParmName, ParmName.str())) return parm;
      return nullptr;
    }
    // Any non-text value is taken as a 1-based position: with two parameters, 2 answers the
    // second, while 0 or 3 raises SubscriptOutOfRange.
    const int32_t position = ParmName.toLong();
    if (position < 1 || position > Count()) RaiseRuntime(err::SubscriptOutOfRange, "clsParameters");
    return parms_[position - 1];
  } catch (const Error& e) {
    // The failure goes to a box instead of to the caller, who sees only nullptr.
    MsgBox(e.description(), vbOKOnly, "");
  }
  return nullptr;
}

std::shared_ptr<clsParameter> clsParameters::AddParm(const std::string& ParmName, const std::string& Prompt,
                                                     int16_t ParmType, int16_t Size, int16_t Decimals,
                                                     const Variant& DefaultValue, bool Required,
                                                     const Variant& PossibleValues) {
  // The name is checked before anything is built, so a rejected name leaves the list unchanged;
  // this error is thrown to the caller, not boxed.
  for (const auto& parm : parms_)
    if (SameName(parm->ParmName, ParmName))
      throw Error(kKeyAlreadyThere, "This key is already associated with an element of this collection",
                  "clsParameters");
  auto parm = std::make_shared<clsParameter>();
  parm->ParmName = ParmName;
  parm->Prompt = Prompt;
  parm->ParmType = ParmType;
  parm->Size = Size;
  parm->Decimals = Decimals;
  parm->DefaultValue = DefaultValue;
  parm->Required = Required;
  if (!PossibleValues.isEmpty()) parm->PossibleValues = PossibleValues.toText();
  parms_.push_back(parm);
  return parm;
}

}  // namespace tw::rpt
