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
// A page of the eligible plates' read: the open parking citations of about a quarter of a
// second's reading, within these bounds; the first page holds kFirstPageRows.
constexpr auto kPageTime = std::chrono::milliseconds(250);
constexpr int32_t kFirstPageRows = 20000;
constexpr int32_t kLeastPageRows = 1000;
constexpr int32_t kMostPageRows = 500000;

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
  // The clerk may stop the rebuild from its first read to its last group: nothing is written
  // before the reads end, and what the groups wrote stays.
  struct SaysCancelStops {
    SaysCancelStops() { ReportWaiting(kStopBetweenGroupsWords); }
    ~SaysCancelStops() {
      try {
        ReportWaiting({});
      } catch (...) {
        // The rebuild is over either way; the dialog's words go at its next showing.
      }
    }
  } saysCancelStops;
  // What the list holds and which plates are eligible, read before any write: on SQLite the
  // reads hold no lock a clerk's save would wait for. The eligible plates are read a page of
  // open parking citations at a time, by their tags, the bar moving against their count.
  ShowStretch(kReadingCitationsStretch);
  std::shared_ptr<ado::Recordset> list;
  // Each change the rebuild makes: a list row to take off (its bookmark) or a plate to add.
  std::vector<int64_t> removals;
  struct Addition {
    Variant state, tag, plateType;
  };
  std::vector<Addition> additions;
  std::string failure;
  bool stopped = false;
  try {
    list = process::RecordsetOf(broker.Request(bkrPlates_Filter_Ex, {Variant(std::string()), Variant(kind_.reason)}));
    const auto span = process::RecordsetOf(
        broker.Request(kind_.eligibleRequest, {Variant(int32_t{0}), Variant(int32_t{-1})}));
    const int64_t total = span->Eof() ? 0 : span->Fields("Citations").Value().toLong();
    span->Close();
    std::set<PlateKey> wanted;
    std::vector<std::pair<PlateKey, Addition>> eligible;  // in the order read, each plate once
    std::string after;
    int32_t rows = kFirstPageRows;
    int64_t read = 0;
    UpdateProgress(0, static_cast<int32_t>(std::max<int64_t>(total, 1)));
    for (bool more = true; more;) {
      const auto began = std::chrono::steady_clock::now();
      const auto end = process::RecordsetOf(
          broker.Request(kind_.eligibleRequest, {Variant(int32_t{0}), Variant(rows), Variant(after)}));
      more = !end->Eof();
      const std::string through = more ? end->Fields("PageEnd").Value().toText() : std::string();
      end->Close();
      const auto page = process::RecordsetOf(broker.Request(
          kind_.eligibleRequest, {Variant(int32_t{0}), Variant(int32_t{0}), Variant(after), Variant(through)}));
      for (; !page->Eof(); page->MoveNext()) {
        PlateKey key = KeyOf(*page);
        if (!wanted.insert(key).second) continue;
        eligible.push_back({std::move(key), Addition{page->Fields("StateID").Value(), page->Fields("Tag").Value(),
                                                     page->Fields("PlateTypeID").Value()}});
      }
      page->Close();
      read = more ? std::min<int64_t>(read + rows, total) : total;
      UpdateProgress(static_cast<int32_t>(read), static_cast<int32_t>(std::max<int64_t>(total, 1)));
      ReportWaiting(kStopBetweenGroupsWords);
      // A stop is heard between two pages; one asked for in the last is heard after the first
      // group of writes, as between any two groups.
      if (more && StopAsked()) {
        stopped = true;
        break;
      }
      after = through;
      // The next page holds about kPageTime of reading.
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      const double fits = took > 0 ? rows * std::chrono::duration<double>(kPageTime).count() / took : kMostPageRows;
      rows = static_cast<int32_t>(std::clamp<double>(fits, kLeastPageRows, kMostPageRows));
    }

    if (!stopped) {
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
      for (auto& [key, plate] : eligible)
        if (kept.emplace(key, 0).second) additions.push_back(std::move(plate));
    }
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
  if (stopped) {
    AddLog(kStoppedResults);
    StepFailed(kStoppedResults);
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
