// The citation search screen.
#include "desktop/citations/frmOPLookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "desktop/citations/SearchScreens.h"
#include "desktop/citations/frmChooseStatuses.h"
#include "desktop/shell/AccessKeys.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/ProgramVersion.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/ToolTips.h"
#include "desktop/shell/core/clsGlobals.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "platform/settings/Settings.h"

namespace tw {
namespace {

// The settings section and keys under which the Archived and Submitted boxes keep their state
// between runs; Form_Load reads them, defaulting to "0", and each click writes them back.
constexpr const char* kPreferences = "Preferences";
constexpr const char* kSearchArchive = "SearchArchive";
constexpr const char* kSearchSubmitted = "SearchSubmitted";

// Each entry gives a header, or nullptr and a vernacular term, an alignment and the recordset
// field the column shows. Book and Seq must stay the first two columns, because OpenSelected reads
// the citation's key from columns 0 and 1.
constexpr ListColumn kColumns[] = {
    {"Book", 0, Qt::AlignLeft, "Book"},
    {"Seq", 0, Qt::AlignRight, "Citation"},
    {"Status", 0, Qt::AlignLeft, "StatusDescr"},
    {nullptr, eVenAgency, Qt::AlignLeft, "AgencyName"},
    {"Badge", 0, Qt::AlignLeft, "Badge"},
    {"Issue Date", 0, Qt::AlignRight, "CitDate"},
    {nullptr, eVenOrdinance, Qt::AlignLeft, "OrdinancePrint"},
    {"Location", 0, Qt::AlignLeft, "Location"},
    {nullptr, eVenState, Qt::AlignLeft, "StateCode"},
    {nullptr, eVenPlate, Qt::AlignLeft, "Tag"},
    {"First Name", 0, Qt::AlignLeft, "OwnerFName"},
    {"Last Name", 0, Qt::AlignLeft, "OwnerLName"},
    {"Paid Date", 0, Qt::AlignLeft, "PaidDate"},
    {"Make", 0, Qt::AlignLeft, "MakeName"},
    {"Remarks", 0, Qt::AlignLeft, "Remarks"},
};

// A typed book or number; one no Long column holds (-1) finds nothing.
int32_t NumberIn(const QString& text) { return num::TypedLong(text.toStdString()).value_or(-1); }

// Creates a line edit under a fixed object name, so code that finds controls by name can reach it.
QLineEdit* Box(QWidget* parent, const char* name) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

// The buddy is the control that takes the focus through the label.
QLabel* Label(QWidget* parent, const char* name, const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// Builds the criteria frames and the result list, then wires every criterion so the Find menu
// follows it. No request is made here; the lists are filled in SetupModeData.
frmOPLookup::frmOPLookup() {
  fraIssueDate = new QGroupBox(QStringLiteral("Issued On"), this);
  fraIssueBy = new QGroupBox(QStringLiteral("Issued By"), this);
  fraIssueTo = new QGroupBox(QStringLiteral("Issued To"), this);
  fraStatus = new QGroupBox(QStringLiteral("Status"), this);
  fraKeywords = new QGroupBox(QStringLiteral("Keyword in Remarks"), this);
  fraIssueDate->setObjectName(QStringLiteral("fraIssueDate"));
  fraIssueBy->setObjectName(QStringLiteral("fraIssueBy"));
  fraIssueTo->setObjectName(QStringLiteral("fraIssueTo"));
  fraStatus->setObjectName(QStringLiteral("fraStatus"));
  fraKeywords->setObjectName(QStringLiteral("fraKeywords"));

  // Issued on: three date options and the range.
  const char* dateCaptions[] = {"Last &7 Days", "Last &30 Days", "Othe&r Range:"};
  // DateOption tests these tags, not the captions, so the captions and their access keys can
  // change freely.
  const char* dateTags[] = {"WEEK", "MONTH", "OTHER"};
  auto* dates = new QGridLayout(fraIssueDate);
  for (int i = 0; i < 3; ++i) {
    optIssueDate[i] = new QRadioButton(QString::fromLatin1(dateCaptions[i]), fraIssueDate);
    optIssueDate[i]->setObjectName(QStringLiteral("optIssueDate"));
    optIssueDate[i]->setProperty("index", i);
    optIssueDate[i]->setProperty("tag", QString::fromLatin1(dateTags[i]));
    dates->addWidget(optIssueDate[i], i, 0, 1, 2);
    connect(optIssueDate[i], &QRadioButton::clicked, this, [this, i] { DateOption(i); });
  }
  dIssuedFrom = Box(fraIssueDate, "dIssuedFrom");
  dIssuedThru = Box(fraIssueDate, "dIssuedThru");
  dates->addWidget(Label(fraIssueDate, "lIssuedFrom", QStringLiteral("From:"), dIssuedFrom), 3, 0);
  dates->addWidget(dIssuedFrom, 3, 1);
  dates->addWidget(Label(fraIssueDate, "lIssuedThru", QStringLiteral("Thru:"), dIssuedThru), 4, 0);
  dates->addWidget(dIssuedThru, 4, 1);
  // The range boxes stay disabled until "Other Range" is chosen.
  dIssuedFrom->setEnabled(false);
  dIssuedThru->setEnabled(false);

  // Issued by.
  auto* by = new QFormLayout(fraIssueBy);
  cboAgency = new QComboBox(fraIssueBy);
  cboAgency->setObjectName(QStringLiteral("cboAgency"));
  nBadge = Box(fraIssueBy, "nBadge");
  nBook = Box(fraIssueBy, "nBook");
  nSeq = Box(fraIssueBy, "nSeq");
  lAgency = Label(fraIssueBy, "lAgency", QStringLiteral("Agency:"), cboAgency);
  by->addRow(lAgency, cboAgency);
  by->addRow(Label(fraIssueBy, "lBadge", QStringLiteral("Badge:"), nBadge), nBadge);
  by->addRow(Label(fraIssueBy, "lBook", QStringLiteral("Book:"), nBook), nBook);
  by->addRow(Label(fraIssueBy, "lSeq", QStringLiteral("Seq#:"), nSeq), nSeq);

  // Issued to.
  auto* to = new QFormLayout(fraIssueTo);
  cOwner = Box(fraIssueTo, "cOwner");
  nTelephone = Box(fraIssueTo, "nTelephone");
  cTag = Box(fraIssueTo, "cTag");
  cboMake = new QComboBox(fraIssueTo);
  cboMake->setObjectName(QStringLiteral("cboMake"));
  lTag = Label(fraIssueTo, "lTag", QStringLiteral("Tag:"), cTag);
  to->addRow(Label(fraIssueTo, "lOwner", QStringLiteral("Name:"), cOwner), cOwner);
  to->addRow(Label(fraIssueTo, "lTelephone", QStringLiteral("Phone:"), nTelephone), nTelephone);
  to->addRow(lTag, cTag);
  to->addRow(Label(fraIssueTo, "lMake", QStringLiteral("Make:"), cboMake), cboMake);

  // Status.
  auto* status = new QGridLayout(fraStatus);
  // Open sends false as the status key and Specific sends the chosen statuses; btnStatus is
  // enabled only while Specific is checked.
  const char* statusCaptions[] = {"Ope&n", "Spec&ific"};
  const char* statusTags[] = {"ACTIVE", "SPECIFY"};
  for (int i = 0; i < 2; ++i) {
    optStatus[i] = new QRadioButton(QString::fromLatin1(statusCaptions[i]), fraStatus);
    optStatus[i]->setObjectName(QStringLiteral("optStatus"));
    optStatus[i]->setProperty("index", i);
    optStatus[i]->setProperty("tag", QString::fromLatin1(statusTags[i]));
    status->addWidget(optStatus[i], i, 0);
    connect(optStatus[i], &QRadioButton::clicked, this, [this, i] { StatusOption(i); });
  }
  btnStatus = new QPushButton(QStringLiteral("Specif&y"), fraStatus);
  btnStatus->setObjectName(QStringLiteral("btnStatus"));
  btnStatus->setEnabled(false);
  status->addWidget(btnStatus, 1, 1);
  chkArchive = new QCheckBox(QStringLiteral("Archived"), fraStatus);
  chkArchive->setObjectName(QStringLiteral("chkArchive"));
  chkSubmitted = new QCheckBox(QStringLiteral("Submitted"), fraStatus);
  chkSubmitted->setObjectName(QStringLiteral("chkSubmitted"));
  status->addWidget(chkArchive, 2, 0, 1, 2);
  status->addWidget(chkSubmitted, 3, 0, 1, 2);

  // Keywords and the buttons.
  auto* keywords = new QVBoxLayout(fraKeywords);
  cKeywords = Box(fraKeywords, "cKeywords");
  keywords->addWidget(cKeywords);
  btnSearch = new QPushButton(SearchCaption(), this);
  SetUpSearchButton(*btnSearch);
  btnSearch->setObjectName(QStringLiteral("btnSearch"));
  btnClear = new QPushButton(QStringLiteral("C&lear"), this);
  btnClear->setObjectName(QStringLiteral("btnClear"));
  auto* side = new QVBoxLayout();
  side->addWidget(fraKeywords);
  side->addWidget(btnSearch);
  side->addWidget(btnClear);
  side->addStretch();

  lvCitations = new QTreeWidget(this);
  lvCitations->setObjectName(QStringLiteral("lvCitations"));
  lvCitations->setRootIsDecorated(false);
  lvCitations->setSelectionMode(QAbstractItemView::SingleSelection);
  lvCitations->setAllColumnsShowFocus(true);
  // logicalDpiY is the number of pixels in one inch, for example 96 at 96 dpi.
  lvCitations->setMinimumHeight(logicalDpiY());  // an inch of list at least

  auto* criteria = new QHBoxLayout();
  for (QGroupBox* frame : {fraIssueDate, fraIssueBy, fraIssueTo, fraStatus}) criteria->addWidget(frame, 0, Qt::AlignTop);
  criteria->addLayout(side);
  criteria->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(criteria);
  layout->addWidget(lvCitations, 1);

  // Every edit to a criterion recomputes whether Find is enabled.
  for (QLineEdit* box : {dIssuedFrom, dIssuedThru, nBadge, nBook, nSeq, cOwner, nTelephone, cTag, cKeywords})
    connect(box, &QLineEdit::textChanged, this, [this] { UpdateFindState(); });
  for (QComboBox* combo : {cboAgency, cboMake})
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { UpdateFindState(); });
  connect(btnStatus, &QPushButton::clicked, this, [this] { ChooseStatuses(); });
  // The signal is clicked rather than toggled, so the setChecked calls in Form_Load do not write
  // the setting back.
  connect(chkArchive, &QCheckBox::clicked, this, [this] {
    SaveSetting(AppName(), kPreferences, kSearchArchive, chkArchive->isChecked() ? "1" : "0");
  });
  connect(chkSubmitted, &QCheckBox::clicked, this, [this] {
    SaveSetting(AppName(), kPreferences, kSearchSubmitted, chkSubmitted->isChecked() ? "1" : "0");
  });
  connect(btnSearch, &QPushButton::clicked, this, [this] { SearchCitations(); });
  connect(btnClear, &QPushButton::clicked, this, [this] { ClearSearchCriteria(); });
  connect(lvCitations, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelected(); });
}

// Closes the result recordset if the screen still holds one.
frmOPLookup::~frmOPLookup() {
  if (results_) results_->Close();
}

// Runs once. It sets the vernacular captions, starts on Open status, and restores the two saved
// flags.
void frmOPLookup::Form_Load() {
  SetListColumns(*lvCitations, kColumns);
  lAgency->setText(LookupVernacular(eVenAgency) + QStringLiteral(":"));
  lTag->setText(LookupVernacular(eVenPlate) + QStringLiteral(":"));
  // The specific-status list starts with a single empty entry; Keys sends it as it stands.
  statuses_ = {std::string()};
  optStatus[0]->setChecked(true);
  // Called directly because setChecked does not emit clicked, and this call disables Specify.
  StatusOption(0);
  generics_.AddControls(this);
  // Installed after the shared behaviour's filters, so the screen sees every key first.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  LoadToolTips(this);
  AutoSizeColumns(*lvCitations);
  // The stored text is read as a number, so any nonzero value checks the box; a missing setting
  // reads as "0" and leaves the box unchecked.
  auto flag = [](const char* key) { return Val(Variant(GetSetting(AppName(), kPreferences, key, "0"))) != 0; };
  chkSubmitted->setChecked(flag(kSearchSubmitted));
  chkArchive->setChecked(flag(kSearchArchive));
}

bool frmOPLookup::QueryChangeMode() {
  LeaveResults(results_);
  return true;
}

// Runs on every entry to the mode. It empties the old results and reads both lists again.
void frmOPLookup::SetupModeData(const Variant&) {
  lvCitations->clear();
  FillLookupCombo(*cboAgency);
  FillLookupCombo(*cboMake);
  UpdateFindState();
  // Other user levels leave the New menu state as it was.
  if (Globals().UserLevel == eUserUpdates || Globals().UserLevel == eUserAdmin) SetMenuState(QStringLiteral("New"), true);
}

// Blocking signals stops each clear and add from firing currentIndexChanged, and so
// UpdateFindState. A combo other than these two, or a failed request, leaves the list empty.
void frmOPLookup::FillLookupCombo(QComboBox& combo) {
  const QSignalBlocker quiet(&combo);
  combo.clear();
  const int32_t list = &combo == cboMake ? eCfgVehMake : &combo == cboAgency ? eCfgAgency : 0;
  if (list == 0) return;
  auto rs = GetBroker().Request(bkrConfig_ConfigID, {Variant(list), Variant("")}).as<ado::Recordset>();
  if (!rs) return;
  for (; !rs->Eof(); rs->MoveNext())
    combo.addItem(ConfigItemText(*rs), num::Long(Val(rs->Fields("UniqueID").Value())));
  rs->Close();
  // Leaves no item chosen, so the list is not counted as a criterion.
  combo.setCurrentIndex(-1);
}

// The week and month options set the range through SetRangeBack. Any other tag opens both range
// boxes for typing and puts the focus in From.
void frmOPLookup::DateOption(int index) {
  const QString tag = optIssueDate[index]->property("tag").toString();
  if (tag == QLatin1String("WEEK")) {
    SetRangeBack(*dIssuedFrom, *dIssuedThru, 6, false);
  } else if (tag == QLatin1String("MONTH")) {
    SetRangeBack(*dIssuedFrom, *dIssuedThru, 30, false);
  } else {
    dIssuedFrom->setEnabled(true);
    dIssuedThru->setEnabled(true);
    dIssuedFrom->setFocus();
  }
}

void frmOPLookup::StatusOption(int index) {
  btnStatus->setEnabled(optStatus[index]->property("tag").toString() == QLatin1String("SPECIFY"));
}

void frmOPLookup::ChooseStatuses() {
  frmChooseStatuses chooser(this);
  if (chooser.Display(statuses_)) RunCitationSearch();
}

// A date counts only past three characters, so "1/5" does not enable Find and "1/5/" does. Book
// and Seq count unless their typed value is 0. Agency counts by its chosen index and Make by its
// text. The status options and the two flags never enable Find on their own.
void frmOPLookup::UpdateFindState() {
  const bool any = dIssuedFrom->text().size() > 3 || dIssuedThru->text().size() > 3 || cboAgency->currentIndex() >= 0 ||
                   !nBadge->text().isEmpty() || NumberIn(nBook->text()) != 0 || NumberIn(nSeq->text()) != 0 ||
                   !cOwner->text().isEmpty() || !nTelephone->text().isEmpty() || !cboMake->currentText().isEmpty() ||
                   !cTag->text().isEmpty() || !cKeywords->text().trimmed().isEmpty();
  SetMenuState(QStringLiteral("Find"), any);
}

// Builds the search keys as a positional array of 14 values, which the filter request reads in
// order.
Variant frmOPLookup::Keys() const {
  const QString make = cboMake->currentIndex() >= 0 ? cboMake->currentText() : QString();
  Variant status;
  // With neither option checked, status stays an empty Variant.
  if (optStatus[0]->isChecked()) {
    status = Variant(false);
  } else if (optStatus[1]->isChecked()) {
    std::vector<Variant> chosen;
    for (const std::string& entry : statuses_) chosen.emplace_back(entry);
    status = Variant::Array(std::move(chosen));
  }
  auto text = [](const QLineEdit* box) { return Variant(box->text().toStdString()); };
  return Variant::Array({
      text(dIssuedFrom),
      text(dIssuedThru),
      Variant(cboAgency->currentIndex() >= 0 ? cboAgency->currentData().toInt() : 0),
      text(nBadge),
      Variant(NumberIn(nBook->text())),
      Variant(NumberIn(nSeq->text())),
      text(cOwner),
      text(nTelephone),
      text(cTag),
      Variant(make.left(make.indexOf(QLatin1Char(':')) < 0 ? make.size() : make.indexOf(QLatin1Char(':'))).toStdString()),
      status,
      text(cKeywords),
      Variant(int16_t{chkArchive->isChecked() ? int16_t{1} : int16_t{0}}),
      Variant(int16_t{chkSubmitted->isChecked() ? int16_t{1} : int16_t{0}}),
  });
}

// Completes the date range before its boxes are read into the keys.
void frmOPLookup::RunCitationSearch() {
  CompleteDateRange(*dIssuedFrom, *dIssuedThru);
  auto rs = GetBroker().Request(bkrCitation_Filter_Ex, Keys()).as<ado::Recordset>();
  // The old results are closed and replaced even when the new request failed, which leaves
  // results_ null. SearchCitations reads that null as "not read".
  if (results_) results_->Close();
  results_ = rs;
  if (!rs) {
    ShowResultsNotRead(*lvCitations);
    return;
  }
  // Columns are filled through the field names in kColumns.
  ShowResults(*lvCitations, *rs, kColumns);
  Form_Resize();
}

// Reached from the Search button and the Find menu; a search started from the status chooser shows
// no no-match box.
void frmOPLookup::SearchCitations() {
  RunCitationSearch();
  // A search that was not read says so on its list; no box says that none matches.
  if (!results_ || lvCitations->topLevelItemCount() > 0) return;
  // The message uses the vernacular term for a citation in both its text and its title.
  const QString citation = LookupVernacular(eVenCitation);
  UI().MsgBox(QStringLiteral("No ") + citation + QStringLiteral(" matches all of the specified search criteria."),
              vbInformation, QStringLiteral("Find ") + citation);
}

// Resets every criterion except the Archived and Submitted flags, which keep their saved
// preference, and the chosen statuses. The result recordset stays held until the next search or
// the mode change.
void frmOPLookup::ClearSearchCriteria() {
  SetOptionsOff({optIssueDate[0], optIssueDate[1], optIssueDate[2]});
  dIssuedFrom->clear();
  dIssuedThru->clear();
  cboAgency->setCurrentIndex(-1);
  for (QLineEdit* box : {nBadge, nBook, nSeq, cOwner, nTelephone, cTag}) box->clear();
  cboMake->setCurrentIndex(-1);
  lvCitations->clear();
  optStatus[0]->setChecked(true);
  StatusOption(0);
  cKeywords->clear();
}

// Opens the citation screen (mode 13) with the row's book and number as text, taken from the first
// two columns. Nothing happens unless a row is current and selected.
void frmOPLookup::OpenSelected() {
  QTreeWidgetItem* row = lvCitations->currentItem();
  if (!row || !row->isSelected()) return;
  ChangeMode(13, Variant::Array({Variant(row->text(0).toStdString()), Variant(row->text(1).toStdString())}));
}

void frmOPLookup::Form_Resize() {
  // The layout keeps the criteria frames whole and the list an inch high at least.
  FitResultList(*this, *lvCitations);
}

// Here New clears the criteria; it does not start a new citation.
void frmOPLookup::NotifyMenu(const QString& command) {
  if (command == QLatin1String("New")) ClearSearchCriteria();
  else if (command == QLatin1String("Open")) OpenSelected();
  else if (command == QLatin1String("Find")) SearchCitations();
  else if (command == QLatin1String("Next")) SelectNextRow(*lvCitations);
  else if (command == QLatin1String("Prior")) SelectPriorRow(*lvCitations);
}

void frmOPLookup::DataChange(QWidget*) {}

// Enter on the result list opens the selected row; every other event goes on to the shared
// behaviour.
bool frmOPLookup::eventFilter(QObject* watched, QEvent* event) {
  if (OpenOrMoveOnAtEnter(watched, event, lvCitations, [this] { OpenSelected(); })) return true;
  return ModeForm::eventFilter(watched, event);
}

}  // namespace tw
