#include "desktop/processes/ProcBootable.h"

#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include <QString>

#include "broker/Broker.h"
#include "common/Clock.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/processes/ProcReports.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/StartUp.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "reports/engine/IReport.h"

namespace tw {
namespace {

// A plate of a list: its tag, state and plate type as texts (an empty value reads as the
// empty text, as the eligible-plates requests match an empty state to an empty one).
using PlateKey = std::tuple<std::string, std::string, std::string>;

PlateKey KeyOf(ado::Recordset& rows) {
  return {process::Text(rows, "Tag"), process::Text(rows, "StateID"), process::Text(rows, "PlateTypeID")};
}

}  // namespace

ProcBootable::ProcBootable()
    : ProcPlateList({ePRBoot, bkrPlates_Boot, "Identifying Bootable", "Bootable", "RptBoot",
                     " newly eligible to boot", " in Boot List"}) {}

bool ProcPlateList::Mark() {
  AddLog(kind_.logLine);
  const bool done = WriteInTransaction(std::string(), [this] { Rebuild(); });
  if (done) StepDone();
  LogFinished();
  return done;
}

void ProcPlateList::Rebuild() {
  Broker& broker = GetBroker();
  const auto list = process::RecordsetOf(broker.Request(bkrPlates_Filter_Ex, {Variant(std::string()), Variant(kind_.reason)}));
  const auto eligible = process::RecordsetOf(broker.Request(kind_.eligibleRequest, {Variant(int32_t{0})}));

  std::set<PlateKey> wanted;
  for (; !eligible->Eof(); eligible->MoveNext()) wanted.insert(KeyOf(*eligible));

  // Of the rows of one plate the first added stays; every other row, and every row of a plate
  // no longer eligible, goes.
  std::map<PlateKey, int32_t> kept;
  for (; !list->Eof(); list->MoveNext()) {
    const PlateKey key = KeyOf(*list);
    if (!wanted.count(key)) continue;
    const int32_t id = list->Fields("UniqueID").Value().toLong();
    auto found = kept.find(key);
    if (found == kept.end() || id < found->second) kept[key] = id;
  }
  std::set<int32_t> keptIds;
  for (const auto& [key, id] : kept) keptIds.insert(id);

  int32_t removed = 0;
  if (list->RecordCount() > 0) list->MoveFirst();
  for (; !list->Eof(); list->MoveNext()) {
    const Variant uniqueId = list->Fields("UniqueID").Value();
    if (keptIds.count(uniqueId.toLong())) continue;
    // Deleted as the plate list editor deletes a plate, so every handheld drops it too.
    for (const char* field : {"Tag", "Status", "StateID"}) list->Fields(field).setValue(Variant::Null());
    list->Fields("DeletedRecord").setValue(Variant(int16_t{1}));
    list->Update();
    broker.Request(bkrMod_Delete, {Variant(std::string("Plate")), uniqueId});
    ++removed;
  }

  const int32_t count = eligible->RecordCount();
  if (count > 0) eligible->MoveFirst();
  int32_t added = 0;
  for (int32_t done = 1; !eligible->Eof(); eligible->MoveNext(), ++done) {
    UpdateProgress(done, count);
    if (kept.count(KeyOf(*eligible))) continue;
    list->AddNew();
    list->Fields("StateID").setValue(eligible->Fields("StateID").Value());
    list->Fields("Tag").setValue(eligible->Fields("Tag").Value());
    list->Fields("PlateTypeID").setValue(eligible->Fields("PlateTypeID").Value());
    list->Fields("Message").setValue(Variant(std::string(kind_.message)));
    list->Fields("DeletedRecord").setValue(Variant(int16_t{0}));
    list->Fields("DateAdded").setValue(Variant::Date(Clock::Today()));
    list->Fields("ReasonID").setValue(Variant(kind_.reason));
    list->Update();
    kept[KeyOf(*eligible)] = 0;
    ++added;
  }
  eligible->Close();
  setAffected(added + removed);
}

bool ProcPlateList::Report(int32_t& n) {
  if (n != eProcReport1 && n != eProcReport2) {
    StepFailed("Report Not Implemented");
    UI().MsgBox(QStringLiteral("Report Not Implemented"), vbOKOnly, QString::fromLatin1(kind_.message));
    return false;
  }
  try {
    const Variant device = ReportOutputDevice();
    std::unique_ptr<rpt::IReport> report = NewReport(kind_.reportClass);
    const std::string subtitle =
        LookupVernacular(eVenPlate).toStdString() + (n == eProcReport1 ? kind_.newlyEligible : kind_.onList);
    report->Setup(device, Variant(LookupAgencyName()), Variant(subtitle), Variant(), Variant());
    if (const std::optional<std::string> failure = BeginReport(*report, true, {Variant(int32_t{n == eProcReport1 ? 1 : 2})}))
      StepFailed(*failure);
  } catch (const Error& e) {
    StepFailed(e.description());
    ShowReportError(e);
  }
  return false;
}

}  // namespace tw
