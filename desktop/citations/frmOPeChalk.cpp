// The electronic chalk inquiry.
#include "desktop/citations/frmOPeChalk.h"

#include <algorithm>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "desktop/citations/SearchScreens.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/ToolTips.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

// The order of these entries is the order of the list's columns: column 0 shows the tag and column
// 2 the time, and both kTimeColumn and the tests' Listed() read those columns by position. The two
// entries with no caption give a vernacular code (eVenPlate, eVenState) in its place.
constexpr ListColumn kColumns[] = {
    {nullptr, eVenPlate, Qt::AlignLeft, "Tag"},    {"Date", 0, Qt::AlignRight, "EncounterDate"},
    {"Time", 0, Qt::AlignRight, "EncounterHHMM"},  {nullptr, eVenState, Qt::AlignLeft, "StateCode"},
    {"Expires", 0, Qt::AlignRight, "TagExpire"},   {"Vehicle", 0, Qt::AlignLeft, "Vehicle"},
    {"Location", 0, Qt::AlignLeft, "Location"},    {"Zone", 0, Qt::AlignLeft, "Zone"},
    {"Position", 0, Qt::AlignLeft, "Position"},    {"Wheel", 0, Qt::AlignLeft, "Wheel"},
    {"Stem Pos", 0, Qt::AlignLeft, "StemPos"},     {"Badge", 0, Qt::AlignLeft, "Badge"},
};
// The index of the "Time" entry in kColumns; moving that entry means changing this too, or
// SearchChalks reformats the wrong column.
constexpr int kTimeColumn = 2;

}  // namespace

// The trimmed text goes through Val and is truncated to a whole number, and zero becomes no digits
// at all. So "0", "" and "  0" all show ":", and "5" shows ":5". No hour is padded and no minute
// is checked.
QString HourMinuteText(const QString& number) {
  const long long value = num::Truncate<long long>(Val(Variant(number.trimmed().toStdString())));
  const QString digits = value == 0 ? QString() : QString::number(value);
  // The colon goes before the last two digits, or at the very start when there are fewer than
  // three. For "5", the size of 1 less 2 is clamped to 0.
  const qsizetype split = std::max<qsizetype>(0, digits.size() - 2);
  return digits.left(split) + QLatin1Char(':') + digits.mid(split);
}

// All three date options share one object name and differ only by the "index" property, which the
// tests use to find them. DateOption chooses what to do by the "tag" property, not by the index.
frmOPeChalk::frmOPeChalk() {
  fraChalk = new QGroupBox(QStringLiteral("Chalked On"), this);
  fraChalk->setObjectName(QStringLiteral("fraChalk"));
  auto* grid = new QGridLayout(fraChalk);
  const char* captions[] = {"Last &7 Days", "Last &30 Days", "Othe&r Range:"};
  const char* tags[] = {"WEEK", "MONTH", "OTHER"};
  for (int i = 0; i < 3; ++i) {
    optEncounteredDate[i] = new QRadioButton(QString::fromLatin1(captions[i]), fraChalk);
    optEncounteredDate[i]->setObjectName(QStringLiteral("optEncounteredDate"));
    optEncounteredDate[i]->setProperty("index", i);
    optEncounteredDate[i]->setProperty("tag", QString::fromLatin1(tags[i]));
    grid->addWidget(optEncounteredDate[i], 0, i);
    connect(optEncounteredDate[i], &QRadioButton::clicked, this, [this, i] { DateOption(i); });
  }
  // Every box reports each text change to UpdateChalkFindState, so Find turns on or off while the
  // user types, and also when clear() empties a box.
  auto box = [this](const char* name) {
    auto* edit = new QLineEdit(fraChalk);
    edit->setObjectName(QString::fromLatin1(name));
    connect(edit, &QLineEdit::textChanged, this, [this] { UpdateChalkFindState(); });
    return edit;
  };
  // The buddy is the box that an access key in the label's text moves focus to.
  auto label = [this](const char* name, const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, fraChalk);
    l->setObjectName(QString::fromLatin1(name));
    l->setBuddy(buddy);
    return l;
  };
  dEncounteredFrom = box("dEncounteredFrom");
  dEncounteredThru = box("dEncounteredThru");
  cTag = box("cTag");
  // This text is replaced in Form_Load by the plate vernacular followed by a colon.
  lTag = label("lTag", QStringLiteral("Tag:"), cTag);
  grid->addWidget(label("lEncounteredFrom", QStringLiteral("From:"), dEncounteredFrom), 1, 0);
  grid->addWidget(dEncounteredFrom, 1, 1);
  grid->addWidget(label("lEncounteredThru", QStringLiteral("Thru:"), dEncounteredThru), 1, 2);
  grid->addWidget(dEncounteredThru, 1, 3);
  grid->addWidget(lTag, 2, 0);
  grid->addWidget(cTag, 2, 1);
  // The date boxes start off. Only the "Other" option switches them on, and nothing here switches
  // them off again.
  dEncounteredFrom->setEnabled(false);
  dEncounteredThru->setEnabled(false);

  lveChalk = new QTreeWidget(this);
  lveChalk->setObjectName(QStringLiteral("lveChalk"));
  lveChalk->setRootIsDecorated(false);
  lveChalk->setSelectionMode(QAbstractItemView::SingleSelection);
  lveChalk->setAllColumnsShowFocus(true);
  lveChalk->setMinimumHeight(logicalDpiY());  // an inch of list at least

  auto* top = new QHBoxLayout();
  top->addWidget(fraChalk);
  top->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  // A stretch of 1 gives the list all spare height; the frame row keeps its natural height.
  layout->addWidget(lveChalk, 1);
}

// The recordset kept from the last search is closed with the screen.
frmOPeChalk::~frmOPeChalk() {
  if (results_) results_->Close();
}

// Columns are set before AutoSizeColumns so the sizing has headers to measure.
void frmOPeChalk::Form_Load() {
  SetListColumns(*lveChalk, kColumns);
  lTag->setText(LookupVernacular(eVenPlate) + QStringLiteral(":"));
  generics_.AddControls(this);
  // Installed after the shared behaviour's filters, so the screen sees every key first.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  LoadToolTips(this);
  AutoSizeColumns(*lveChalk);
}

// The kept recordset is handed to LeaveResults, and leaving is never refused.
bool frmOPeChalk::QueryChangeMode() {
  LeaveResults(results_);
  return true;
}

// The data is ignored. The criteria stay, but the list is emptied and Find is judged again from
// the kept texts, so a screen left with a tag comes back with Find on.
void frmOPeChalk::SetupModeData(const Variant&) {
  lveChalk->clear();
  UpdateChalkFindState();
}

// "WEEK" goes back 6 days so the range holds 7 days: 3/10/2005 gives 3/4/2005 to 3/10/2005.
// "MONTH" goes back 30 days, giving 2/8/2005. "Other" only switches the boxes on and leaves
// whatever dates they hold.
void frmOPeChalk::DateOption(int index) {
  const QString tag = optEncounteredDate[index]->property("tag").toString();
  if (tag == QLatin1String("WEEK")) {
    SetRangeBack(*dEncounteredFrom, *dEncounteredThru, 6, true);
  } else if (tag == QLatin1String("MONTH")) {
    SetRangeBack(*dEncounteredFrom, *dEncounteredThru, 30, true);
  } else {
    dEncounteredFrom->setEnabled(true);
    dEncounteredThru->setEnabled(true);
    dEncounteredFrom->setFocus();
  }
}

// A date box needs more than three characters: "9/1" leaves Find off, while "9/1/" turns it on. A
// single tag character is enough.
void frmOPeChalk::UpdateChalkFindState() {
  SetMenuState(QStringLiteral("Find"), dEncounteredFrom->text().size() > 3 || dEncounteredThru->text().size() > 3 ||
                                           !cTag->text().isEmpty());
}

// The range is completed before its texts are read. The tests show that From alone searches just
// that day.
void frmOPeChalk::SearchChalks() {
  CompleteDateRange(*dEncounteredFrom, *dEncounteredThru);
  auto rs = GetBroker()
                .Request(bkreChalk_Filter_Ex, {Variant(dEncounteredFrom->text().toStdString()),
                                               Variant(dEncounteredThru->text().toStdString()),
                                               Variant(cTag->text().toStdString())})
                .as<ado::Recordset>();
  // The earlier recordset is closed even when the new request fails, and results_ then holds the
  // null result.
  if (results_) results_->Close();
  results_ = rs;
  // On a failed request the list shows that nothing was read, and the resize is skipped.
  if (!rs) {
    ShowResultsNotRead(*lveChalk);
    return;
  }
  // Once the rows are in, the time column is rewritten in place, so a stored 930 shows as 9:30.
  ShowResults(*lveChalk, *rs, kColumns);
  for (int i = 0; i < lveChalk->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = lveChalk->topLevelItem(i);
    row->setText(kTimeColumn, HourMinuteText(row->text(kTimeColumn)));
  }
  Form_Resize();
}

// A failed request (null results_) gets no message here; only a request that succeeded with no
// rows does.
void frmOPeChalk::FindChalks() {
  SearchChalks();
  if (!results_ || lveChalk->topLevelItemCount() > 0) return;
  UI().MsgBox(QStringLiteral("No eChalk matches all of the specified search criteria."), vbInformation,
              QStringLiteral("Find eChalk"));
}

// The options go off and the boxes empty, but the boxes keep their enabled state. Clearing them
// fires textChanged, which turns Find off.
void frmOPeChalk::ClearChalkFilter() {
  SetOptionsOff({optEncounteredDate[0], optEncounteredDate[1], optEncounteredDate[2]});
  dEncounteredFrom->clear();
  dEncounteredThru->clear();
  cTag->clear();
  lveChalk->clear();
}

void frmOPeChalk::Form_Resize() { FitResultList(*this, *lveChalk); }

// Commands other than these four are ignored.
void frmOPeChalk::NotifyMenu(const QString& command) {
  if (command == QLatin1String("New")) ClearChalkFilter();
  else if (command == QLatin1String("Find")) FindChalks();
  else if (command == QLatin1String("Next")) SelectNextRow(*lveChalk);
  else if (command == QLatin1String("Prior")) SelectPriorRow(*lveChalk);
}

// Nothing on this screen is stored, so edits need no tracking.
void frmOPeChalk::DataChange(QWidget*) {}

bool frmOPeChalk::eventFilter(QObject* watched, QEvent* event) {
  // A row of the list opens nothing.
  if (OpenOrMoveOnAtEnter(watched, event, lveChalk, {})) return true;
  // Every event not taken above goes to the shared form behaviour.
  return ModeForm::eventFilter(watched, event);
}

}  // namespace tw
