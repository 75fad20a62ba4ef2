#include "desktop/processes/ProcBootable.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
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

// A group of the rebuild's writes: about half a second's work, never more than so many rows.
constexpr auto kGroupTime = std::chrono::milliseconds(500);
constexpr int32_t kMostRowsPerGroup = 2000;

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
  const bool done = Rebuild();
  if (done) StepDone();
  LogFinished();
  return done;
}

bool ProcPlateList::Rebuild() {
  Broker& broker = GetBroker();
  // What the list holds and which plates are eligible, read before any write: on SQLite the
  // reads hold no lock a clerk's save would wait for. The eligible plates are one statement
  // over the open citations, named before it runs.
  ShowStretch(kReadingCitationsStretch);
  std::shared_ptr<ado::Recordset> list;
  // Each change the rebuild makes: a list row to take off (its bookmark) or a plate to add.
  std::vector<int64_t> removals;
  struct Addition {
    Variant state, tag, plateType;
  };
  std::vector<Addition> additions;
  std::string failure;
  try {
    list = process::RecordsetOf(broker.Request(bkrPlates_Filter_Ex, {Variant(std::string()), Variant(kind_.reason)}));
    const auto eligible = process::RecordsetOf(broker.Request(kind_.eligibleRequest, {Variant(int32_t{0})}));
    std::set<PlateKey> wanted;
    for (; !eligible->Eof(); eligible->MoveNext()) wanted.insert(KeyOf(*eligible));

    // Of the rows of one plate the first added stays; every other row, and every row of a
    // plate no longer eligible, goes.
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
    if (list->RecordCount() > 0) list->MoveFirst();
    for (; !list->Eof(); list->MoveNext())
      if (!keptIds.count(list->Fields("UniqueID").Value().toLong())) removals.push_back(list->Bookmark());

    if (eligible->RecordCount() > 0) eligible->MoveFirst();
    for (; !eligible->Eof(); eligible->MoveNext()) {
      if (!kept.emplace(KeyOf(*eligible), 0).second) continue;
      additions.push_back({eligible->Fields("StateID").Value(), eligible->Fields("Tag").Value(),
                           eligible->Fields("PlateTypeID").Value()});
    }
    eligible->Close();
  } catch (const Error& e) {
    failure = e.description();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    StepFailed(failure);
    process::ShowProcessError(failure);
    return false;
  }

  // The changes are written a group at a time, each its own transaction: a clerk's save waits
  // for one group at most. A list part-way rebuilt holds every row either as it was or as the
  // rebuild leaves it (a row taken off goes with its flag for the handhelds in one group), and
  // a run stopped or broken off is finished by the next, which finds what is left to do.
  ShowStretch(kind_.logLine);
  const size_t total = removals.size() + additions.size();
  const int32_t max = static_cast<int32_t>(std::max<size_t>(total, 1));
  size_t next = 0;
  int32_t committed = 0, pending = 0;
  UpdateProgress(0, max);
  const GroupsEnded ended = WriteInGroups(
      std::string(),
      [&] {
        committed += std::exchange(pending, 0);
        const auto began = std::chrono::steady_clock::now();
        for (int32_t rows = 0; next < total && rows < kMostRowsPerGroup; ++rows) {
          if (rows > 0 && std::chrono::steady_clock::now() - began >= kGroupTime) break;
          if (next < removals.size()) {
            list->setBookmark(removals[next]);
            const Variant uniqueId = list->Fields("UniqueID").Value();
            // Deleted as the plate list editor deletes a plate, so every handheld drops it too.
            for (const char* field : {"Tag", "Status", "StateID"}) list->Fields(field).setValue(Variant::Null());
            list->Fields("DeletedRecord").setValue(Variant(int16_t{1}));
            list->Update();
            broker.Request(bkrMod_Delete, {Variant(std::string("Plate")), uniqueId});
          } else {
            const Addition& plate = additions[next - removals.size()];
            list->AddNew();
            list->Fields("StateID").setValue(plate.state);
            list->Fields("Tag").setValue(plate.tag);
            list->Fields("PlateTypeID").setValue(plate.plateType);
            list->Fields("Message").setValue(Variant(std::string(kind_.message)));
            list->Fields("DeletedRecord").setValue(Variant(int16_t{0}));
            list->Fields("DateAdded").setValue(Variant::Date(Clock::Today()));
            list->Fields("ReasonID").setValue(Variant(kind_.reason));
            list->Update();
          }
          ++next;
          ++pending;
          UpdateProgress(static_cast<int32_t>(next), max);
        }
        return next < total;
      },
      [&] { UpdateProgress(static_cast<int32_t>(next), max); });
  if (ended != GroupsEnded::Failed) committed += pending;
  setAffected(committed);
  return ended == GroupsEnded::Done;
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
