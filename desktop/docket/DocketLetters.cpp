// The docket letters on the document engine.
#include "desktop/docket/DocketLetters.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "broker/Broker.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Format.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "common/Text.h"
#include "desktop/docket/DocketKeys.h"
#include "desktop/shell/ControlLookup.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/ListedNumbers.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsPrtAssign.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/StoredBeforeWait.h"
#include "platform/documents/Document.h"

namespace tw {
namespace {

constexpr const char* kSource = "DocketLetters";
constexpr const char* kNoDate = "NO SCHEDULED DATE";


std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  std::string out;
  size_t at = 0;
  for (size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size())
    out += text.substr(at, found - at) + to;
  return out + text.substr(at);
}

// A date that stands for one: not null, and after 1900-01-01 (earlier ones stand for none).
std::optional<double> RealDate(const Variant& value) {
  const std::optional<double> serial = DateOf(value);
  if (!serial || *serial <= DateSerial(1900, 1, 1)) return std::nullopt;
  return serial;
}

std::string LetterDate(double serial) { return Format(Variant::Date(std::floor(serial)), "mmm dd, yyyy"); }

// The bookmark values of one line, read from its joined row; a date is worked out only for
// a bookmark that shows it.
class LineValues {
 public:
  explicit LineValues(ado::Recordset& row) : row_(row) {}

  Variant Value(const char* column) const {
    return row_.Fields().Exists(column) ? row_.Fields(column).Value() : Variant();
  }
  std::string Text(const char* column) const { return TextOrEmpty(Value(column)); }
  double DueDays() const { return Val(Variant(Text("DueDays"))); }
  bool HasCourtDate() const { return RealDate(Value("DocketCourtDate")).has_value(); }

  // The text of the bookmark `key` (upper-cased name); nothing for a name this system does
  // not fill and the row has no column of.
  std::optional<std::string> Of(const std::string& key) const {
    const std::string base = Family(key);
    if (base == "OWNER")
      return LetterOwnerText(Text("OwnerFName"), Text("OwnerMName"), Text("OwnerLName"), Text("OwnerAddr1"),
                             Text("OwnerAddr2"), Text("OwnerCity"), Text("OwnerState"), Text("OwnerPostal"));
    if (base == "ORDINANCE") return Text("OrdinancePrint");
    if (base == "BOOKSEQ") return Text("Book") + "/" + Text("Citation");
    if (base == "CITDATE") return DateText(Value("CitDate"));
    if (base == "DUEDATE") {
      // The late-payment date, else the days to pay counted from the date of issue.
      if (auto late = RealDate(Value("LatePayDate"))) return LetterDate(*late);
      if (auto issued = RealDate(Value("CitDate"))) return LetterDate(*issued + DueDays());
      return std::string();
    }
    if (base == "LIABLEDUEDATE") {
      const std::optional<double> court = RealDate(Value("DocketCourtDate"));
      if (!court) throw Error(94, "Invalid use of Null", kSource);  // the merge refuses such a line first
      return LetterDate(*court + DueDays());
    }
    if (base == "CITTIME") return FormatTime(Value("CitTime"));
    if (base == "ZONE" || base == "LOCATION" || base == "MAKENAME" || base == "STATECODE" || base == "SYNOPSIS")
      return Text(base.c_str());
    if (base == "SETFINEAMT") return FormatMoney(Value("SetFineAmt"));
    if (base == "EARLYFINEAMT") return FormatMoney(Value("EarlyFineAmt"));
    if (base == "COURTAMT") return FormatMoney(Value("CourtAmt"));
    if (base == "ADMINFEEAMT") {
      // No fee (none set, or nought) prints nothing: a letter then leaves out what it says of one.
      const Variant fee = Value("AdminFee");
      return Val(fee) == 0 ? std::string() : FormatMoney(fee);
    }
    if (base == "REVISEDFINEAMT") return FormatMoney(Value("RevisedFineAmt"));
    if (base == "AGENCYNAME") {
      // The citation's own agency; a citation without one comes from the agency the
      // settings name, as every report's company line does.
      const std::string own = TrimBlanks(Text("AgencyName"));
      return own.empty() ? LookupAgencyName() : own;
    }
    if (base == "TRIALREQUESTDATE") {
      const Variant requested = Value("TrialRequestDate");
      return RealDate(requested) ? FormatDate(requested) : std::string(kNoDate);
    }
    if (base == "COURTDATE") {
      const std::optional<double> court = RealDate(Value("DocketCourtDate"));
      return court ? LetterDate(*court) : std::string(kNoDate);
    }
    if (base == "COURTTIME") {
      // Hours x 100 + minutes; none (0) prints nothing.
      const std::optional<int16_t> time = num::TryWhole<int16_t>(Val(Variant(Text("DocketCourtTime"))));
      if (!time) RaiseRuntime(err::Overflow, kSource);
      return *time == 0 ? std::string() : FormatTime(Variant(*time));
    }
    if (row_.Fields().Exists(key)) return Text(key.c_str());
    return std::nullopt;
  }

  // The family a numbered copy ("DUEDATE_2") belongs to: a template cannot hold two
  // bookmarks of one name, so a value that stands twice takes "_1" to "_3".
  static std::string Family(const std::string& key) {
    static const char* const numbered[] = {"DUEDATE",      "LIABLEDUEDATE",  "SETFINEAMT",       "EARLYFINEAMT",
                                           "ADMINFEEAMT",  "REVISEDFINEAMT", "TRIALREQUESTDATE", "COURTDATE",
                                           "COURTTIME"};
    if (key.size() < 3 || key[key.size() - 2] != '_' || key.back() < '1' || key.back() > '3') return key;
    const std::string base = key.substr(0, key.size() - 2);
    for (const char* name : numbered)
      if (base == name) return base;
    return key;
  }

 private:
  std::string DateText(const Variant& value) const {
    const std::optional<double> serial = RealDate(value);
    return serial ? LetterDate(*serial) : std::string();
  }

  ado::Recordset& row_;
};

// The description alone: what raised the error is a part of the program, no news to a clerk.
void ShowError(const std::string& description) { UI().MsgBox(Q(description), vbOKOnly, QString()); }

}  // namespace

int32_t DispositionLetterType(const QString& code) {
  if (code == QLatin1String("L")) return eDocDispDefault;
  if (code == QLatin1String("N")) return eDocDispNoShow;
  if (code == QLatin1String("M")) return eDocDispMailLiable;
  if (code == QLatin1String("J")) return eDocDispMailInnocent;
  if (code == QLatin1String("R")) return eDocDispReschedule;
  return 0;
}

std::string LetterOwnerText(const std::string& first, const std::string& middle, const std::string& last,
                            const std::string& addr1, const std::string& addr2, const std::string& city,
                            const std::string& state, const std::string& postal) {
  std::string text = TrimBlanks(first + " " + middle + " " + last) + "\r\n" + addr1 + "\r\n" + addr2 + "\r\n" + city +
                     " " + state + " " + postal;
  // Each pass once over the text, in this order: a double blank breaks the line (an empty
  // middle name puts the last name on a line of its own), blanks at either end of a line
  // go, and empty lines close up.
  text = ReplaceAll(text, "  ", "\r\n");
  text = ReplaceAll(text, "  ", "\r\n");
  text = ReplaceAll(text, " \r\n", "\r\n");
  text = ReplaceAll(text, "\r\n ", "\r\n");
  text = ReplaceAll(text, "\r\n\r\n", "\r\n");
  text = ReplaceAll(text, "\r\n\r\n", "\r\n");
  return text;
}

void DocketLetters::Start() {
  if (printer_) return;
  QString printer;
  int16_t bin = 0;  // letters print on the printer's own bin
  clsPrtAssign().GetAssignment(QStringLiteral("LETTER"), printer, bin);
  printer_ = printer;
}

bool DocketLetters::Merge(ado::Recordset& row, int32_t docketLine, int32_t docType) {
  if (row.Eof()) return false;
  Start();
  QString path;
  try {
    path = LookupDocPath(docType);
    // Read as a document and laid out as a page: nothing in it is run.
    std::unique_ptr<documents::Document> doc = documents::Document::Open(path.toStdString());
    if (!doc) {
      UI().MsgBox(QStringLiteral("Unable to load ") + path + QStringLiteral(".  May be missing or corrupted"),
                  vbOKOnly, QString());
      return false;
    }
    const LineValues values(row);
    const QStringList names = doc->Bookmarks();
    if (!values.HasCourtDate()) {
      for (const QString& name : names) {
        if (LineValues::Family(name.toUpper().toStdString()) != "LIABLEDUEDATE") continue;
        UI().MsgBox(QStringLiteral("Line ") + QString::number(docketLine) +
                        QStringLiteral(" has no court date for its liable due date: ") + path +
                        QStringLiteral(" was not printed"),
                    vbOKOnly, QString());
        return false;  // the copy is dropped unsaved
      }
    }
    for (const QString& name : names) {
      const std::optional<std::string> text = values.Of(name.toUpper().toStdString());
      if (text) doc->SetBookmarkText(name, Q(*text));
      else UI().MsgBox(QStringLiteral("Unhandled bookmark in document: ") + name, vbOKOnly, QString());
    }
    if (!doc->PrintOn(*printer_)) throw Error(482, "Printer error: " + path.toStdString() + " was not printed", kSource);
    return true;
  } catch (const Error& error) {
    ShowError(error.description());
  } catch (const std::exception& error) {
    ShowError(error.what());
  }
  return false;
}

std::string DocketLetters::Walk(LetterWalk walk, ado::Recordset& lines, int32_t docketNo, int32_t line) {
  // The joined rows of the whole docket, whatever the screen's find text left in its list.
  std::shared_ptr<ado::Recordset> joined =
      GetBroker().Request(bkrDocket_DocketNo_Ex, {Variant(docketNo), Variant("")}).as<ado::Recordset>();
  if (!joined) return {};  // the broker has said why
  // The screen narrows its line rows to the line it shows; a walk covers the docket.
  lines.setFilter("");
  const Variant today = Variant::Date(Clock::Today());
  // Each stamp is committed on its own: a later one's wait for another program says which lines
  // are done and stamped, and that a letter it printed is not stamped (a second run prints it
  // again), never that nothing was saved.
  std::vector<int32_t> stamped;
  const char* kind = walk == LetterWalk::Invitations ? "invitation" : "disposition";
  auto done = [&] {
    const bool one = stamped.size() == 1;
    return std::string("the ") + kind + (one ? " letter of line " : " letters of lines ") + ListedNumbers(stamped) +
           (one ? " is" : " are") + " done and stamped";
  };
  auto stamp = [&](const char* column, const Variant& value, int32_t at, bool printed) {
    std::optional<ado::StoredBeforeWait> stored;
    if (printed || !stamped.empty()) {
      const std::string left =
          (printed ? "line " + std::to_string(at) + "'s letter was printed and is not stamped"
                   : "line " + std::to_string(at) + " is not stamped") +
          (line == 0 && lines.AbsolutePosition() < lines.RecordCount() ? ", and the lines after it were not done" : "");
      stored.emplace(stamped.empty() ? left : done() + ", but " + left);
    }
    try {
      lines.Fields(column).setValue(value);
      lines.Update();
      stamped.push_back(at);
      return true;
    } catch (const std::exception& error) {
      lines.CancelUpdate();
      UI().MsgBox(QString::fromUtf8(error.what()), vbOKOnly, QString());
      return false;
    }
  };
  auto merge = [&](int32_t at, int32_t docType) {
    joined->setFilter("DocketNo = " + std::to_string(docketNo) + " and DocketLine = " + std::to_string(at));
    return Merge(*joined, at, docType);
  };
  if (!lines.Eof()) lines.MoveFirst();
  for (; !lines.Eof(); lines.MoveNext()) {
    const int32_t at = lines.Fields("DocketLine").Value().toLong();
    if (line != 0 && at != line) continue;
    // Each stamp is written right after its print, so a line whose document did not print
    // is left for the next "Print All".
    bool ok = true;
    if (walk == LetterWalk::Invitations) {
      const bool due = line > 0 || !RealDate(lines.Fields("InvitationDate").Value());
      if (!due) ok = stamp("InvitationDate", today, at, false);
      else if (merge(at, eDocViolationNotice)) ok = stamp("InvitationDate", today, at, true);
    } else if (walk == LetterWalk::Dispositions) {
      const Variant status = lines.Fields("LineStatus").Value();
      const std::string stored = TextOrEmpty(status);
      const QString code = Q(TrimBlanks(stored));
      const bool printed = Val(lines.Fields("LetterPrinted").Value()) != 0;
      const int32_t docType = DispositionLetterType(code);
      // A line still waiting for its disposition (none stored) is left unstamped: once it is
      // disposed (or defaulted) its letter must go out with the next "Print All". The blank
      // disposition is one, without a letter, and is stamped as every other.
      if (stored.empty()) continue;
      if (docType == 0 || (printed && line == 0)) ok = stamp("LetterPrinted", Variant(1), at, false);
      else if (merge(at, docType)) ok = stamp("LetterPrinted", Variant(1), at, true);
    } else {
      merge(at, eDocWorksheet);
    }
    if (!ok) break;
  }
  joined->Close();
  return stamped.empty() ? std::string() : done();
}

void AddLetterButtons(QToolBar& toolbar, const std::function<void(const QString&)>& clicked) {
  struct Entry {
    const char* caption;
    const char* tag;
  };
  struct Button {
    const char* caption;
    // The caption with its access key: a letter neither the menu bar nor the docket list's
    // buttons take (Details I, Reschedule R, Release L), so a letter pressed on both screens
    // means one command.
    const char* keyed;
    const char* tip;
    Entry all, selected;
  };
  const Button buttons[] = {
      {"Invite Letters", "I&nvite Letters", "Print Invitation Letters", {"Print &All", "INVITE"},
       {"&Reprint Selected", "REPRINT-I"}},
      {"Worksheets", "&Worksheets", "", {"Print &All", "WORKSHEET"}, {"&Reprint Selected", "REPRINT-W"}},
      {"Disposition Letters", "Disposi&tion Letters", "Print Disposition Letters", {"Print &All", "DISPOSE"},
       {"&Selected", "REPRINT-D"}},
  };
  for (const Button& button : buttons) {
    toolbar.addSeparator();
    auto* menu = new QMenu(&toolbar);
    for (const Entry& entry : {button.all, button.selected}) {
      QAction* item = menu->addAction(QLatin1String(entry.caption));
      item->setProperty("Tag", QLatin1String(entry.tag));
      item->setData(QLatin1String(entry.tag));
      QObject::connect(item, &QAction::triggered, &toolbar, [clicked, tag = QLatin1String(entry.tag)] { clicked(tag); });
    }
    QAction* action = toolbar.addAction(QLatin1String(button.caption));
    action->setToolTip(QLatin1String(*button.tip ? button.tip : button.caption));
    action->setMenu(menu);
    if (auto* widget = qobject_cast<QToolButton*>(toolbar.widgetForAction(action))) {
      widget->setObjectName(QString::fromLatin1(button.caption).remove(QLatin1Char(' ')));
      widget->setPopupMode(QToolButton::InstantPopup);
      KeyToolButton(*widget, QLatin1String(button.keyed));
    }
  }
}

std::optional<std::pair<LetterWalk, bool>> LetterCommand(const QString& tag) {
  const struct {
    const char* tag;
    LetterWalk walk;
    bool reprint;
  } commands[] = {{"INVITE", LetterWalk::Invitations, false},    {"REPRINT-I", LetterWalk::Invitations, true},
                  {"DISPOSE", LetterWalk::Dispositions, false},  {"REPRINT-D", LetterWalk::Dispositions, true},
                  {"WORKSHEET", LetterWalk::Worksheets, false}, {"REPRINT-W", LetterWalk::Worksheets, true}};
  for (const auto& c : commands)
    if (tag == QLatin1String(c.tag)) return std::pair{c.walk, c.reprint};
  return std::nullopt;
}

void EnableReprintDisposition(QToolBar& toolbar, bool enabled) {
  if (QAction* entry = FindToolbarButton(toolbar, QStringLiteral("REPRINT-D"))) entry->setEnabled(enabled);
}

}  // namespace tw
