// The configuration and allocation-group requests: the live elements of a configuration
// list, the next free element number, one element's typed value read and stored, and the
// fee allocation groups with their detail lines.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "broker/ConfigElement.h"
#include "broker/LibraryState.h"
#include "broker/ObjVal.h"
#include "broker/RequestHandlers.h"
#include "broker/SqlLiterals.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "common/Utf8.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Recordset.h"

namespace tw {

namespace {

// The width of config.ElementText: a longer text is stored in ElementMemo.
constexpr size_t kElementTextWidth = 250;

// The statement of one element, read by 73 and written by 74.
std::string ElementStatement(const std::vector<Variant>& keys) {
  return SubstituteParms("Select * from Config where ConfigID = ? and ElementID = ? ", {keys[0], keys[1]});
}

// The live elements of a list in element order. A typed filter is passed as a value, so
// that nothing in it (a "?" included) becomes part of the statement; it is found anywhere
// in the description or in either text value.
Variant ConfigConfigID(Broker&, const std::vector<Variant>& keys) {
  const std::string& filter = keys[1].str();
  std::string sql = "Select * from Config where ConfigID = ? and (DeletedRecord = 0 or DeletedRecord is null)";
  std::vector<Variant> values{keys[0]};
  if (!filter.empty()) {
    sql +=
        " and (Descr like '%' || ? || '%' or ElementText like '%' || ? || '%'"
        " or ElementMemo like '%' || ? || '%')";
    values.insert(values.end(), 3, keys[1]);
  }
  sql += " order by ElementID";
  return CallersRecordset(SubstituteParms(sql, values));
}

// The number a new element of the list gets: one above the highest, deleted ones included.
Variant ConfigNextElementID(Broker&, const std::vector<Variant>& keys) {
  std::shared_ptr<ado::Recordset> recordset = OpenShared(
      SubstituteParms("Select max(ElementID) from Config where ConfigID = ?", {keys[0]}), ado::adOpenDynamic,
      ado::adLockOptimistic);
  const Variant highest = recordset->Fields(0).Value();
  Variant next = highest.isNull() || highest.isEmpty() ? Variant(int16_t{1}) : Variant(Val(highest) + 1);
  recordset->Close();
  return Variant(ObjVal::Create(std::move(next)));
}

}  // namespace

Variant ConfigElementValue(const Variant& configId, const Variant& elementId) {
  std::shared_ptr<ado::Recordset> recordset =
      OpenShared(ElementStatement({configId, elementId}), ado::adOpenForwardOnly, ado::adLockReadOnly);
  Variant value;
  if (!recordset->Eof()) {
    auto text = [&](const char* column) {
      const Variant& stored = recordset->Fields(column).Value();
      return Variant(stored.isNull() ? std::string() : stored.toText());
    };
    switch (static_cast<int64_t>(Val(recordset->Fields("ElementType").Value()))) {
      case eCfgTypeChar:
      case eCfgTypePath: value = text("ElementText"); break;
      case eCfgTypeText: value = text("ElementMemo"); break;
      case eCfgTypeLong: value = Variant(Val(recordset->Fields("ElementLong").Value())); break;
      case eCfgTypeDate: value = recordset->Fields("ElementDate").Value(); break;
      case eCfgTypeMoney: value = Variant(Val(recordset->Fields("ElementLong").Value()) / 10000); break;
      default: break;
    }
  }
  recordset->Close();
  return value;
}

namespace {

// One element's value by its type; a missing element answers Empty, a deleted one its value.
Variant ConfigGetValue(Broker&, const std::vector<Variant>& keys) {
  return Variant(ObjVal::Create(ConfigElementValue(keys[0], keys[1])));
}

// A money amount in whole ten-thousandths, rounded half away from zero.
Variant TenThousandths(const Variant& value) {
  if (value.type() == VarType::Currency) {
    const int64_t amount = value.toCurrency();
    if (amount < INT32_MIN || amount > INT32_MAX) RaiseRuntime(err::Overflow, "TarnwickDB");
    return Variant(static_cast<int32_t>(amount));
  }
  const double amount = value.toDouble() * 10000;
  if (!std::isfinite(amount) || std::fabs(amount) >= 2147483648.0) RaiseRuntime(err::Overflow, "TarnwickDB");
  const long long whole = std::llround(amount);
  if (whole < INT32_MIN || whole > INT32_MAX) RaiseRuntime(err::Overflow, "TarnwickDB");
  return Variant(static_cast<int32_t>(whole));
}

// Stores one element: the value's kind chooses the column and the type. A kind that has no
// column is refused before anything is written.
Variant ConfigSetValue(Broker&, const std::vector<Variant>& keys) {
  const Variant& value = keys[2];
  const char* column = nullptr;
  eConfigTypes type{};
  Variant stored = value;
  switch (value.type()) {
    case VarType::Integer:
    case VarType::Long: column = "ElementLong"; type = eCfgTypeLong; break;
    case VarType::String:
      if (CodePoints(value.str()) > kElementTextWidth) {
        column = "ElementMemo";
        type = eCfgTypeText;
      } else {
        column = "ElementText";
        type = eCfgTypeChar;
      }
      break;
    case VarType::Date: column = "ElementDate"; type = eCfgTypeDate; break;
    case VarType::Currency:
    case VarType::Double:
      column = "ElementLong";
      type = eCfgTypeMoney;
      stored = TenThousandths(value);
      break;
    default: break;
  }
  if (!column) {
    BrokerMsgBox("Unknown type in Config_Set_Value", vbOKOnly);
    return Variant::Nothing();
  }

  std::shared_ptr<ado::Recordset> recordset =
      OpenShared(ElementStatement(keys), ado::adOpenDynamic, ado::adLockOptimistic);
  if (recordset->Eof()) {
    recordset->AddNew();
    recordset->Fields("ConfigID").setValue(keys[0]);
    recordset->Fields("ElementID").setValue(keys[1]);
  }
  recordset->Fields(column).setValue(stored);
  recordset->Fields("ElementType").setValue(Variant(static_cast<int32_t>(type)));
  recordset->Fields("DeletedRecord").setValue(Variant(int32_t{0}));
  recordset->Update();
  recordset->Close();
  return Variant(ObjVal::Create());
}

// The live group headers (type H before S), those whose GroupID begins with the key when
// it is not blank.
Variant AllocGroupGroupID(Broker&, const std::vector<Variant>& keys) {
  std::string sql = "Select * from AllocGroup where Type In ('H', 'S') and DeletedRecord = 0";
  if (keys[0].str().find_first_not_of(' ') != std::string::npos)
    sql += SubstituteParms(" and GroupID like ? ", {keys[0]});
  sql += " order by Type, GroupID";
  return CallersRecordset(sql);
}

// The live detail lines of one group by sequence: amount, percent and remainder lines alike
// (the allocation editor lists and edits all three).
Variant AllocDetailGroupID(Broker&, const std::vector<Variant>& keys) {
  return CallersRecordset(SubstituteParms(
      "Select * from AllocGroup where GroupID = ? and Type In ('A', 'P', 'R') and DeletedRecord = 0 "
      "order by GroupID, Sequence",
      {keys[0]}));
}

}  // namespace

void RegisterConfigRequests(RequestHandlers& handlers) {
  handlers.Set(bkrConfig_ConfigID, &ConfigConfigID);
  handlers.Set(bkrConfig_Next_ElementID, &ConfigNextElementID);
  handlers.Set(bkrConfig_Get_Value, &ConfigGetValue);
  handlers.Set(bkrConfig_Set_Value, &ConfigSetValue);
  handlers.Set(bkrAllocGroup_GroupID, &AllocGroupGroupID);
  handlers.Set(bkrAllocDetail_GroupID, &AllocDetailGroupID);
}

}  // namespace tw
