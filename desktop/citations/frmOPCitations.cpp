// The citation screen: its controls, the load of a citation with its lists and field
// visibility, the reactions to edits, the save question and the save.
#include "desktop/citations/frmOPCitations.h"

#include <cmath>
#include <optional>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "broker/BrokerTransaction.h"
#include "broker/DatabaseLockWait.h"
#include "broker/ObjVal.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Money.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "desktop/citations/CitationPrinting.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/DataChangeTarget.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsGeneric.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/core/clsGlobals.h"
#include "ui/UserInterface.h"
#include "platform/ado/Provider.h"
#include "platform/ado/StoredBeforeWait.h"
#include "platform/ado/Recordset.h"

namespace tw {

namespace {

// nSeq shows this for a citation that has no number yet. CheckFields and SaveCitation compare the
// box's text with it exactly; a match means the save takes the book's next sequence.
const QString kNew = QStringLiteral("[NEW]");
// Line separator inside message boxes; CheckFields puts each problem on a line of its own.
const QString kLineBreak = QStringLiteral("\r\n");

// Status values tested by ApplyStatusVisibility: 16 and 22 show the void fields, and 20 shows the
// trial request date.
constexpr int32_t kStatusVoid = 16;
constexpr int32_t kStatusCancelled = 22;
constexpr int32_t kStatusTrialRequested = 20;
// Written to BookType on every citation row that SaveCitation adds.
constexpr int32_t kTicketTypeParking = 1;
// The setting id and default passed to bkrConfig_Get_Value for the days until late payment.
// CheckFields adds that count to the citation date.
constexpr int32_t kCfgDays = 103;
constexpr int32_t kDaysDue = 10;
// The ElementID of the citation-default row whose ElementText gives a new citation's status.
constexpr int32_t kCitDftStatus = 1;
// The longest texts the owner's name and address columns, the licence column and the
// remarks take.
constexpr int kOwnerTextWidth = 30;
constexpr int kLicenseWidth = 50;
// The typing limit applied to sRemarks through clsGeneric::SetTypingMax.
constexpr int kRemarksMax = 1000;

// A request that failed has shown its box and answered Nothing; the screen's work stops there,
// raising that failure in the box's words (told already: no box of the screen repeats them).
std::shared_ptr<ado::Recordset> RecordsetOf(const Variant& answer) {
  auto rs = answer.as<ado::Recordset>();
  // Callers use the recordset without a null check; a null answer stops them here instead.
  if (!rs) RaiseRequestFailure(kRequestAnsweredNothing);
  return rs;
}

// The ObjVal counterpart of RecordsetOf. It gives the default value of a single-value answer and
// stops on Nothing in the same way.
Variant ValueOf(const Variant& answer) {
  auto value = answer.as<ObjVal>();
  if (!value) RaiseRequestFailure(kRequestAnsweredNothing);
  return value->DefaultValue();
}

// A column as the value a list selects by: its numeric value, an empty column 0.
Variant Number(ado::Recordset& rs, const char* column) {
  // Null and Empty both become 0.0. LoadCitationCombo counts that as a value to select by (an item
  // whose data is 0), not as no value.
  const Variant& value = rs.Fields(column).Value();
  return Variant(value.isNull() || value.isEmpty() ? 0.0 : Val(value));
}

// Reads a box's text as a number through Val. It is used for the book, sequence, month and year
// texts.
double NumericValue(const QString& text) { return Val(Variant(S(text))); }

QString TrimmedDate(const Variant& value) { return Q(FormatDate(value)).trimmed(); }

std::optional<double> DateIn(const QString& text) {
  // Blank or whitespace-only text is no date; any other text is given trimmed to ParseDate.
  if (text.trimmed().isEmpty()) return std::nullopt;
  return ParseDate(S(text.trimmed()));
}

// Date boxes and time boxes both pass this test: a text is valid when ParseDate accepts it.
bool HoldsDate(const QLineEdit* box) { return DateIn(box->text()).has_value(); }

Variant DateOrNull(const QLineEdit* box) {
  auto date = DateIn(box->text());
  return date ? Variant::Date(*date) : Variant::Null();
}

Variant TimeOrNull(const QLineEdit* box) {
  auto time = DateIn(box->text());
  // A time box keeps only the time part (TimeValue) of what it parses; an empty box gives Null.
  return time ? Variant::Date(TimeValue(*time)) : Variant::Null();
}

Variant Money(const QLineEdit* box) {
  // Money columns take money::FromTyped's reading of the typed text.
  return Variant(money::FromTyped(S(box->text())));
}

Variant Choice(const QComboBox* list) {
  // A list with nothing chosen writes 0; otherwise the chosen item's data, read through
  // ComboItemData.
  return Variant(list->currentIndex() < 0 ? int32_t{0} : ComboItemData(*list, list->currentIndex()));
}

int32_t ChosenValue(const QComboBox* list) { return Choice(list).toLong(); }

QString Term(int32_t term) { return LookupVernacular(term); }

std::string ErrorDescriptionOf(const std::exception& error) {
  // The program's own errors carry a description; any other exception falls back to what().
  if (auto* own = dynamic_cast<const Error*>(&error)) return own->description();
  return error.what();
}

// Why a step after the save stored nothing, as part of a sentence that says what is stored:
// a wait for another program in words of its own (its usual words speak of a whole save).
QString WhyNotStored(const std::exception& error) {
  // Failures other than the end of a lock wait pass through in their own words.
  if (!ado::IsLockWaitEnd(error)) return Q(ErrorDescriptionOf(error));
  if (ado::IsLockWaitStopped(error)) {
    // Whom the clerk stopped waiting for, as the first part of the stop's own words says it
    // ("You stopped waiting for another program that kept the database busy; ...").
    const std::string words = ErrorDescriptionOf(error);
    // Takes the text before the first ';', or the whole text when there is none, because find then
    // gives npos and substr takes everything. For example, "You stopped waiting for another
    // program that kept the database busy; ..." becomes "you stopped waiting for another program
    // that kept the database busy.".
    QString whom = Q(words.substr(0, words.find(';')));
    // Lower-casing the first letter lets the clause follow ": " inside AddToDocket's sentence.
    if (!whom.isEmpty()) whom[0] = whom[0].toLower();
    return whom + QStringLiteral(".");
  }
  // Any other end of a lock wait gets these fixed words.
  return QStringLiteral("another program kept the database busy.");
}

}  // namespace

// Derives a control's field key: the name from its first capital letter up to, but not including,
// the first '_', upper-cased. For example, "lObs1Date_Heading", "lObs1Date" and "dObs1Date" all
// give "OBS1DATE", so one field setting reaches the heading, the label and the box together. A
// name with no capital letter gives an empty key.
QString FieldKeyFromName(const QString& name) {
  int start = -1;
  for (int i = 0; i < name.size(); ++i) {
    if (name[i] >= u'A' && name[i] <= u'Z') {
      start = i;
      break;
    }
  }
  if (start < 0) return QString();
  QString key = name.mid(start);
  const int cut = key.indexOf(u'_');
  if (cut >= 0) key.truncate(cut);
  return key.toUpper();
}

// Every control exists from construction on; Form_Load and the loads only fill and configure them.
frmOPCitations::frmOPCitations() { BuildControls(); }

frmOPCitations::~frmOPCitations() = default;

QWidget* frmOPCitations::Named(const char* name) const {
  return findChild<QWidget*>(QString::fromLatin1(name));
}

// Every label joins controls_, so field visibility, enabling and the key filter reach labels as
// well.
QLabel* frmOPCitations::Label(QGroupBox* frame, const char* name, const QString& caption) {
  auto* label = new QLabel(caption, frame);
  label->setObjectName(QString::fromLatin1(name));
  controls_.push_back(label);
  return label;
}

void frmOPCitations::Place(QGroupBox* frame, QWidget* label, QWidget* control) {
  auto* grid = static_cast<QGridLayout*>(frame->layout());
  // Two label and field pairs a row in the ticket frame, one in the others. The lists
  // that show a code with its description take a row of their own, so that both show whole.
  const int pairs = frame == fraTicket ? 2 : 1;
  static const QStringList kWholeRow{QStringLiteral("cboAgency"), QStringLiteral("cboOrdinance"),
                                     QStringLiteral("cboLocation"), QStringLiteral("cboOrigLocation")};
  // The frame's "placed" property counts the pair slots used so far. Slot n sits at row n / pairs
  // and grid column (n % pairs) * 2.
  int placed = frame->property("placed").toInt();
  const bool wholeRow = pairs > 1 && kWholeRow.contains(control->objectName());
  // A whole-row list in the ticket frame starts a fresh row. With 3 slots used, placed becomes 4,
  // which is row 2, column 0; the list spans grid columns 1 to 3, and the count then moves on by 2
  // to 6.
  if (wholeRow && placed % pairs != 0) placed += pairs - placed % pairs;
  const int row = placed / pairs;
  const int column = (placed % pairs) * 2;
  if (label) grid->addWidget(label, row, column);
  // A control with no label spans two grid columns, starting at the column after its pair's label
  // column.
  grid->addWidget(control, row, column + 1, 1, wholeRow ? pairs * 2 - 1 : label ? 1 : 2);
  frame->setProperty("placed", placed + (wholeRow ? pairs : 1));
}

QLineEdit* frmOPCitations::Box(QGroupBox* frame, const char* name, const char* label, const QString& caption,
                               int maxLength) {
  QLabel* lbl = label ? Label(frame, label, caption) : nullptr;
  auto* box = new QLineEdit(frame);
  box->setObjectName(QString::fromLatin1(name));
  if (maxLength > 0) box->setMaxLength(maxLength);
  // Names starting with 'm' (the fine frame's amounts) are right-aligned.
  if (name[0] == 'm') box->setAlignment(Qt::AlignRight);
  controls_.push_back(box);
  Place(frame, lbl, box);
  return box;
}

QComboBox* frmOPCitations::List(QGroupBox* frame, const char* name, const char* label, const QString& caption,
                                bool editable) {
  QLabel* lbl = label ? Label(frame, label, caption) : nullptr;
  auto* list = new QComboBox(frame);
  list->setObjectName(QString::fromLatin1(name));
  list->setEditable(editable);
  list->setInsertPolicy(QComboBox::NoInsert);
  list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The lists widen with the frame; this is their least: in the ticket frame, a code and a
  // short description.
  list->setMinimumContentsLength(frame == fraTicket ? 14 : 10);
  list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  controls_.push_back(list);
  // An editable list without a label (the expiry month and year) is not placed here; its caller
  // places it inside a row widget.
  if (lbl || !editable) Place(frame, lbl, list);
  return list;
}

void frmOPCitations::BuildControls() {
  auto frame = [this](QGroupBox*& box, const char* name, const char* caption) {
    box = new QGroupBox(QString::fromLatin1(caption), this);
    box->setObjectName(QString::fromLatin1(name));
    // The frame owns this layout; Place and the stretch loop read it back through the frame's
    // layout().
    new QGridLayout(box);
    controls_.push_back(box);
  };
  // Frames and controls are made in tab order: the focus chain follows their creation.
  frame(fraTicket, "fraTicket", "Ticket");
  cboAgency = List(fraTicket, "cboAgency", "lAgency", QStringLiteral("Agency:"));
  cboOfficer = List(fraTicket, "cboOfficer", "lOfficer", QStringLiteral("Officer:"));
  cboOrdinance = List(fraTicket, "cboOrdinance", "lOrdinance", QStringLiteral("Ordinance:"));
  // An entry reads "EXPIRED METER - 10.12.040": a clerk types the number from the ticket.
  ComboSearchCodesToo(*cboOrdinance);
  cboLocation = List(fraTicket, "cboLocation", "lLocation", QStringLiteral("Location:"));
  cboOrigLocation = List(fraTicket, "cboOrigLocation", "lOrigLocation", QStringLiteral("Original Location:"));
  cboZone = List(fraTicket, "cboZone", "lZone", QStringLiteral("Zone:"));
  cPlate = Box(fraTicket, "cPlate", "lPlate", QStringLiteral("Plate:"), 12);
  cboState = List(fraTicket, "cboState", "lState", QStringLiteral("State:"));
  {
    QLabel* lExpMo = Label(fraTicket, "lExpMo", QStringLiteral("Exp:"));
    auto* pair = new QWidget(fraTicket);
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    // Month and year share one grid cell through the pair widget. They are first created in the
    // frame, so they join controls_, and are then moved into the pair.
    nExpMo = List(fraTicket, "nExpMo", nullptr, QString(), true);
    nExpYr = List(fraTicket, "nExpYr", nullptr, QString(), true);
    // Room for a whole month and year, in whatever font the clerk chose.
    nExpMo->setMinimumContentsLength(2);
    nExpYr->setMinimumContentsLength(4);
    nExpMo->setParent(pair);
    nExpYr->setParent(pair);
    row->addWidget(nExpMo);
    row->addWidget(nExpYr);
    Place(fraTicket, lExpMo, pair);
  }
  cboMake = List(fraTicket, "cboMake", "lMake", QStringLiteral("Make:"));
  cboColor = List(fraTicket, "cboColor", "lColor", QStringLiteral("Color:"));
  dCitDate = Box(fraTicket, "dCitDate", "lCitDate", QStringLiteral("Date:"), 12);
  iCitTime = Box(fraTicket, "iCitTime", "lCitTime", QStringLiteral("Time:"), 8);
  nBook = Box(fraTicket, "nBook", "lBook", QStringLiteral("Book:"));
  cboPlateTypeObserved = List(fraTicket, "cboPlateTypeObserved", "lPlateTypeObserved", QStringLiteral("Type:"));
  nSeq = Box(fraTicket, "nSeq", "lSeq", QStringLiteral("Seq:"));
  cboResponse = List(fraTicket, "cboResponse", "lResponse", QStringLiteral("Response Code:"));
  {
    auto* grid = static_cast<QGridLayout*>(fraTicket->layout());
    const int placed = fraTicket->property("placed").toInt();
    // Rounds the slot count up to a whole row, so the two headings start a row of their own, each
    // spanning one label-and-field pair. With 17 slots used, the headings go on row 9 and the
    // count becomes 20, the start of row 10.
    const int row = (placed + 1) / 2;
    grid->addWidget(Label(fraTicket, "lObs1Date_Heading", QStringLiteral("First Observed")), row, 0, 1, 2);
    grid->addWidget(Label(fraTicket, "lObs2Date_Heading", QStringLiteral("Next Observed")), row, 2, 1, 2);
    fraTicket->setProperty("placed", (row + 1) * 2);
  }
  dObs1Date = Box(fraTicket, "dObs1Date", "lObs1Date", QStringLiteral("Date:"), 12);
  dObs2Date = Box(fraTicket, "dObs2Date", "lObs2Date", QStringLiteral("Date:"), 12);
  iObs1Time = Box(fraTicket, "iObs1Time", "lObs1Time", QStringLiteral("Time:"), 8);
  iObs2Time = Box(fraTicket, "iObs2Time", "lObs2Time", QStringLiteral("Time:"), 8);
  // Laid out as two columns, first and next observed; typed as two pairs, date then time.
  setTabOrder(dObs1Date, iObs1Time);
  setTabOrder(iObs1Time, dObs2Date);

  frame(fraStatus, "fraStatus", "Status");
  cboStatus = List(fraStatus, "cboStatus", "lStatus", QStringLiteral("Status:"));
  dTrialRequest = Box(fraStatus, "dTrialRequest", "lTrialRequest", QStringLiteral("Requested:"), 10);
  iCourtTime = Box(fraStatus, "iCourtTime", "lCourtTime", QStringLiteral("Court Time:"), 10);
  dCourtDate = Box(fraStatus, "dCourtDate", "lCourtDate", QStringLiteral("Court Date:"), 12);
  cboVoided = List(fraStatus, "cboVoided", "lVoided", QStringLiteral("Voided:"));
  dVoidDate = Box(fraStatus, "dVoidDate", "lVoidDate", QStringLiteral("Void Date:"), 12);
  {
    QLabel* lArchived = Label(fraStatus, "lArchived", QStringLiteral("Archived:"));
    chkArchived = new QCheckBox(fraStatus);
    chkArchived->setObjectName(QStringLiteral("chkArchived"));
    controls_.push_back(chkArchived);
    Place(fraStatus, lArchived, chkArchived);
  }

  frame(fraOwner, "fraOwner", "Owner");
  cOwnerFName = Box(fraOwner, "cOwnerFName", "lOwnerFName", QStringLiteral("First:"), kOwnerTextWidth);
  cOwnerMName = Box(fraOwner, "cOwnerMName", "lOwnerMName", QStringLiteral("Middle:"), kOwnerTextWidth);
  cOwnerLName = Box(fraOwner, "cOwnerLName", "lOwnerLName", QStringLiteral("Last:"), kOwnerTextWidth);
  cOwnerAddr1 = Box(fraOwner, "cOwnerAddr1", "lOwnerAddr1", QStringLiteral("Addr 1:"), kOwnerTextWidth);
  cOwnerAddr2 = Box(fraOwner, "cOwnerAddr2", "lOwnerAddr2", QStringLiteral("Addr 2:"), kOwnerTextWidth);
  cOwnerCity = Box(fraOwner, "cOwnerCity", "lOwnerCity", QStringLiteral("City:"), kOwnerTextWidth);
  cOwnerState = Box(fraOwner, "cOwnerState", "lOwnerState", QStringLiteral("State:"), 5);
  cOwnerPostal = Box(fraOwner, "cOwnerPostal", "lOwnerPostal", QStringLiteral("Zip Code:"), 10);
  tOwnerPhone = Box(fraOwner, "tOwnerPhone", "lOwnerPhone", QStringLiteral("Phone:"), 20);
  tOwnerFax = Box(fraOwner, "tOwnerFax", "lOwnerFax", QStringLiteral("Fax:"), 20);
  aOwnerEmail = Box(fraOwner, "aOwnerEmail", "lOwnerEmail", QStringLiteral("E-Mail:"), 50);
  cboGender = List(fraOwner, "cboGender", "lGender", QStringLiteral("Gender:"));
  cboGender->setMinimumContentsLength(8);  // a letter and its word
  dBirthDate = Box(fraOwner, "dBirthDate", "lBirthDate", QStringLiteral("Birthdate:"), 10);
  cDLNo = Box(fraOwner, "cDLNo", "lDLNo", QStringLiteral("Driver License"), kLicenseWidth);

  frame(fraOther, "fraOther", "Remarks");
  sRemarks = new QPlainTextEdit(fraOther);
  sRemarks->setObjectName(QStringLiteral("sRemarks"));
  clsGeneric::SetTypingMax(sRemarks, kRemarksMax);
  sRemarks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The box is four text lines high; longer remarks scroll, so the scroll bar is always shown.
  sRemarks->setMaximumHeight(sRemarks->fontMetrics().lineSpacing() * 4);
  controls_.push_back(sRemarks);
  Place(fraOther, nullptr, sRemarks);

  frame(fraFine, "fraFine", "Fine");
  mSetAmount = Box(fraFine, "mSetAmount", "lSetAmount", QStringLiteral("Set Fine:"), 7);
  mEarlyAmt = Box(fraFine, "mEarlyAmt", "lEarlyAmt", QStringLiteral("Early Fine:"), 7);
  mCourtAmt = Box(fraFine, "mCourtAmt", "lCourtAmt", QStringLiteral("Court:"), 7);
  mPayments = Box(fraFine, "mPayments", "lPayments", QStringLiteral("Payments:"), 7);
  cboFineAllocation = List(fraFine, "cboFineAllocation", "lFineAllocation", QStringLiteral("Fine Alloc:"));
  cboCourtAllocation = List(fraFine, "cboCourtAllocation", "lCourtAllocation", QStringLiteral("Court Alloc:"));
  dLatePayDate = Box(fraFine, "dLatePayDate", "lLatePayDate", QStringLiteral("Late After:"), 12);

  // The fields take the frames' spare width; the frames' spare height stays below the fields.
  for (QGroupBox* box : {fraTicket, fraStatus, fraOwner, fraOther, fraFine}) {
    auto* fields = static_cast<QGridLayout*>(box->layout());
    // Field columns are the odd ones, and labels sit in the even ones. rowCount() is one past the
    // last row used, so the stretching row sits below every field.
    for (int column = 1; column < fields->columnCount(); column += 2) fields->setColumnStretch(column, 1);
    fields->setRowStretch(fields->rowCount(), 1);
  }
  auto* grid = new QGridLayout(this);
  // The ticket frame spans three rows in column 0. Status sits over fine in column 1, the owner
  // frame spans two rows in column 2, and remarks run under status, fine and owner across columns
  // 1 and 2.
  grid->addWidget(fraTicket, 0, 0, 3, 1);
  grid->addWidget(fraStatus, 0, 1);
  grid->addWidget(fraFine, 1, 1);
  grid->addWidget(fraOwner, 0, 2, 2, 1);
  grid->addWidget(fraOther, 2, 1, 1, 2);
  grid->setRowStretch(3, 1);
  // Every frame gets the least its labels and lists need (a narrower window scrolls); the
  // rest of the width goes mostly to the ticket frame and to the owner's names and address.
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 3);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->setHorizontalSpacing(4);
}

void frmOPCitations::Form_Load() {
  // This must run before the event filters below are installed (see their comment).
  generics_.AddControls(this);
  // The lists measure their least width again in the clerk's font.
  for (QComboBox* list : findChildren<QComboBox*>()) {
    const int least = list->minimumContentsLength();
    list->setMinimumContentsLength(least + 1);
    list->setMinimumContentsLength(least);
  }
  // Installed after the shared behaviour's filters, so the screen sees every key first.
  for (QWidget* control : controls_) control->installEventFilter(this);
  for (QComboBox* typed : {nExpMo, nExpYr})
    if (typed->lineEdit()) typed->lineEdit()->installEventFilter(this);

  const struct {
    const char* label;
    int32_t term;
  } terms[] = {{"lCourtAmt", eVenCourtFee},   {"lEarlyAmt", eVenEarlyFine}, {"lSetAmount", eVenEstabFine},
               {"lState", eVenState},         {"lOwnerState", eVenState},  {"lOwnerPostal", eVenpostal},
               {"lPlate", eVenPlate},         {"lOrdinance", eVenOrdinance}, {"lAgency", eVenAgency},
               {"lOfficer", eVenOfficer}};
  // Labels with agency-specific wording take the vernacular term plus a colon, replacing the
  // captions set in BuildControls.
  for (const auto& t : terms) static_cast<QLabel*>(Named(t.label))->setText(Term(t.term) + QStringLiteral(":"));

  // While filling lasts, and while loading_ is set, DataChange does not count these list loads as
  // edits.
  FillingFields filling(*this);
  loading_ = true;
  try {
    // The agency list is loaded first, so the officer list is read for whichever agency is then
    // chosen (-1 when none is).
    LoadCitationCombo(cboAgency, Variant(0));
    LoadCitationCombo(cboOfficer, Variant());
    LoadCitationCombo(cboLocation, Variant());
  } catch (const std::exception& error) {
    // The broker has shown why; the citation's load reads them again, in the same action
    // without waiting again, and shows no citation without them.
    AlreadyTold(error);
    listsUnread_ = true;
  }
  loading_ = false;
}

// Refills one list, chosen by its object name. Most lists select the item whose data equals the
// value as a number; the allocation groups and gender match by text. A name not listed here leaves
// the list empty.
void frmOPCitations::LoadCitationCombo(QComboBox* control, const Variant& value) {
  control->clear();
  const QString name = control->objectName();
  // No value means Empty, Null or an empty string, and then nothing is selected by data. Any other
  // value is read through Val, so "1" and 1 select the same item.
  const bool hasValue = !value.isEmpty() && !value.isNull() && !(value.isString() && value.str().empty());
  const double wanted = hasValue ? Val(value) : 0.0;
  const QString wantedText = value.isNull() || value.isEmpty() ? QString() : Q(value.toText());

  // A list without an editable part selects its first item on its own; the value decides here.
  int chosen = -1;
  // Items without data (the allocation groups and gender) can only be matched by their text.
  auto add = [&](const QString& text, const std::optional<int32_t>& data, bool selected) {
    if (data) control->addItem(text, QVariant(*data));
    else control->addItem(text);
    // When several items qualify, the last one added wins.
    if (selected) chosen = control->count() - 1;
  };
  auto byValue = [&](int32_t data) { return hasValue && static_cast<double>(data) == wanted; };
  auto config = [&](int32_t list, const char* dataColumn) {
    auto rs = RecordsetOf(GetBroker().Request(bkrConfig_ConfigID, {Variant(list), Variant("")}));
    for (; !rs->Eof(); rs->MoveNext()) {
      // The data column varies by list: the status list selects by ElementID, the voided and other
      // configuration lists by UniqueID.
      const int32_t data = num::Long(Val(rs->Fields(dataColumn).Value()));
      add(ConfigItemText(*rs), data, byValue(data));
    }
    rs->Close();
  };

  if (name == QLatin1String("cboVoided")) {
    config(eCfgVoided, "UniqueID");
  } else if (name == QLatin1String("cboStatus")) {
    config(eCfgCitationStatus, "ElementID");
  } else if (name == QLatin1String("cboFineAllocation") || name == QLatin1String("cboCourtAllocation")) {
    auto rs = RecordsetOf(GetBroker().Request(bkrAllocGroup_GroupID, {Variant("")}));
    for (; !rs->Eof(); rs->MoveNext()) {
      const QString group = Text(*rs, "GroupID");
      // Allocation groups match by exact, case-sensitive text.
      add(group, std::nullopt, hasValue && group == wantedText);
    }
    rs->Close();
  } else if (name == QLatin1String("nExpYr")) {
    add(QStringLiteral("<none>"), 0, false);
    const int64_t number = num::Truncate<int64_t>(wanted);
    // TagExpire packs year × 100 + month, so the year is the value without its last two digits.
    // The -1 a new citation passes gives year 0 here and month -1 below, so neither list selects
    // anything.
    const int64_t year = (number - number % 100) / 100;
    const int current = SplitDate(Clock::Today()).year;
    auto addYear = [&](int y) { add(QString::number(y), y, hasValue && y == year); };
    // The years listed are this year and the five after it, then the four before it, most recent
    // first.
    for (int y = current; y <= current + 5; ++y) addYear(y);
    for (int y = current - 1; y >= current - 4; --y) addYear(y);
    // A stored year outside those ten stays listed for this citation, so a save writes
    // back what was stored.
    if (hasValue && year != 0 && (year < current - 4 || year > current + 5))
      add(QString::number(year), static_cast<int32_t>(year), true);
  } else if (name == QLatin1String("nExpMo")) {
    add(QStringLiteral("<none>"), 0, false);
    const int64_t month = num::Truncate<int64_t>(wanted) % 100;
    for (int m = 1; m <= 12; ++m) add(QString::number(m), m, hasValue && m == month);
  } else if (name == QLatin1String("cboOrdinance")) {
    auto rs = RecordsetOf(GetBroker().Request(bkrOrdinance_Jurisdiction, {Variant(0), Variant("")}));
    for (; !rs->Eof(); rs->MoveNext()) {
      const int32_t data = num::Long(Val(rs->Fields("UniqueID").Value()));
      add(Text(*rs, "Descr") + QStringLiteral(" - ") + Text(*rs, "OrdinancePrint"), data, byValue(data));
    }
    rs->Close();
  } else if (name == QLatin1String("cboLocation") || name == QLatin1String("cboOrigLocation")) {
    config(eCfgLocation, "UniqueID");
  } else if (name == QLatin1String("cboZone")) {
    config(eCfgZone, "UniqueID");
  } else if (name == QLatin1String("cboGender")) {
    for (const char* item : {"M: Male", "F: Female", "U: Unknown", "T: In Transition"})
      add(QString::fromLatin1(item), std::nullopt, false);
    // Gender is found by its text through ComboFindString. The early return skips the common
    // selection at the end, which would reset the list to nothing, since chosen is still -1.
    control->setCurrentIndex(-1);
    ComboFindString(*control, wantedText, false);
    return;
  } else if (name == QLatin1String("cboResponse")) {
    config(eCfgOfficerResponse, "UniqueID");
  } else if (name == QLatin1String("cboMake")) {
    config(eCfgVehMake, "UniqueID");
  } else if (name == QLatin1String("cboState")) {
    config(eCfgState, "UniqueID");
  } else if (name == QLatin1String("cboPlateTypeObserved")) {
    config(eCfgPlateType, "UniqueID");
  } else if (name == QLatin1String("cboAgency")) {
    config(eCfgAgency, "UniqueID");
  } else if (name == QLatin1String("cboOfficer")) {
    // Officers are read for the agency currently chosen, or for -1 when no agency is chosen.
    const int32_t agency = cboAgency->currentIndex() < 0 ? -1 : ChosenValue(cboAgency);
    auto rs = RecordsetOf(GetBroker().Request(bkrOfficer_Agency, {Variant(agency), Variant("")}));
    for (; !rs->Eof(); rs->MoveNext()) {
      const int32_t data = num::Long(Val(rs->Fields("UniqueID").Value()));
      add(Text(*rs, "LName") + QStringLiteral(", ") + Text(*rs, "FName") + QStringLiteral(" ") + Text(*rs, "MName"),
          data, byValue(data));
    }
    rs->Close();
  } else if (name == QLatin1String("cboColor")) {
    config(eCfgVehColor, "UniqueID");
  }
  // Index -1 leaves nothing selected when no item matched; an editable list also loses any typed
  // text.
  control->setCurrentIndex(chosen);
  if (chosen < 0 && control->isEditable()) control->setEditText(QString());
}

// The data is an array of [book, citation], and a missing element or a non-array counts as 0. Book
// 0 means a new citation on the desktop's book. The desktop book and its next sequence are looked
// up first; when there is no book, or the book is full, the clerk is offered mode 12 (OK) or mode
// 3 (Cancel) instead of a load.
void frmOPCitations::SetupModeData(const Variant& data) {
  const auto element = [&data](size_t i) {
    return data.isArray() && data.size() > i ? num::Long(Val(data.at(i))) : int32_t{0};
  };
  int32_t book = element(0);
  int32_t citation = element(1);
  if (book == 0) {
    Variant desktop = GetBroker().Request(bkrBook_Desktop);
    // The failed request has shown its box; the screen empties and disables itself instead of
    // loading.
    if (!desktop.as<ObjVal>()) {
      CloseAfterFailedLoad();
      return;
    }
    book = num::Long(Val(ValueOf(desktop)));
    const QString title = QStringLiteral("New ") + Term(eVenCitation);
    if (book == 0) {
      const int32_t answer = UI().MsgBox(
          QStringLiteral("No book is assigned to the desktop.") + kLineBreak + QStringLiteral("Would you like to do this now?"),
          vbOKCancel, title);
      ChangeMode(answer == vbOK ? 12 : 3);
      return;
    }
    // Only a look (whether the book is full): the screen writes nothing as it opens, so it
    // never waits for a HotSync; the save takes the number under its lock.
    Variant next = GetBroker().Request(bkrBook_NextSeq, {Variant(book), Variant(int16_t{1})});
    if (!next.as<ObjVal>()) {
      CloseAfterFailedLoad();
      return;
    }
    // A next sequence of 0 is taken as a full book.
    if (Val(ValueOf(next)) == 0) {
      const int32_t answer = UI().MsgBox(
          QStringLiteral("The Desktop book is full.") + kLineBreak + QStringLiteral("Would you like to assign a new one?"),
          vbOKCancel, title);
      ChangeMode(answer == vbOK ? 12 : 3);
      return;
    }
    // With citation 0, ClearForNew shows [NEW] in nSeq until the save takes a number.
    citation = 0;
  }
  LoadCitation(book, citation);
  // A failed load has already disabled the screen, so nothing is enabled again here.
  if (loadFailed_) return;
  if (cboAgency->isVisibleTo(this)) cboAgency->setFocus();
  // Only update and admin users get an editable screen (state 4) and the New command; everyone
  // else gets it read-only (state 6).
  if (Globals().UserLevel == eUserUpdates || Globals().UserLevel == eUserAdmin) {
    SetCitationEditState(4);
    SetMenuState(QStringLiteral("New"), true);
  } else {
    SetCitationEditState(6);
  }
}

void frmOPCitations::LoadCitation(int32_t book, int32_t citation) {
  // The screen is filled without repainting and shown once complete.
  setUpdatesEnabled(false);
  loadFailed_ = false;
  try {
    FillingFields filling(*this);
    loading_ = true;
    bookNo_ = book;
    citationNo_ = citation;
    // The previous row's recordset is closed before the new one replaces it.
    if (citationRS_) citationRS_->Close();
    citationRS_.reset();
    citationRS_ = RecordsetOf(GetBroker().Request(bkrCitation_Book_Seq, {Variant(book), Variant(citation)}));
    // Lists left unread by a failed Form_Load or an earlier failed load are read here, inside this
    // load's try, so a failure in them stops this load too.
    if (listsUnread_) {
      LoadCitationCombo(cboAgency, Variant(0));
      LoadCitationCombo(cboOfficer, Variant());
      LoadCitationCombo(cboLocation, Variant());
      listsUnread_ = false;
    }
    // With no row, the screen is cleared for a new citation, keeping the carried-over fields.
    if (citationRS_->Eof()) ClearForNew(book, citation);
    else FillFromRow(*citationRS_);
    // The archived label and tick show only for an archived citation.
    const bool archived = chkArchived->isChecked();
    Named("lArchived")->setVisible(archived);
    chkArchived->setVisible(archived);
    ApplyStatusVisibility();
    // Cleared after every fill, so loading never counts as an edit.
    modified_ = false;
    loading_ = false;
    // Print is offered only for a numbered citation.
    if (citation != 0) SetMenuState(QStringLiteral("Print"), true);
    // The settings' visibility is applied last, after the status visibility.
    ApplyFieldVisibility();
  } catch (const std::exception& error) {
    // The request that failed has said why; the screen only stops.
    AlreadyTold(error);
    loading_ = false;
    // Any failure, a list read's included, ends in an empty, disabled screen.
    CloseAfterFailedLoad();
  }
  setUpdatesEnabled(true);
}

void frmOPCitations::CloseAfterFailedLoad() {
  loadFailed_ = true;
  {
    // The controls are emptied inside a fill, so none of the clearing counts as an edit.
    FillingFields filling(*this);
    loading_ = true;
    for (QWidget* control : controls_) {
      if (auto* box = qobject_cast<QLineEdit*>(control)) box->clear();
      else if (auto* list = qobject_cast<QComboBox*>(control)) list->clear();
      else if (auto* text = qobject_cast<QPlainTextEdit*>(control)) text->clear();
      else if (auto* tick = qobject_cast<QCheckBox*>(control)) tick->setChecked(false);
    }
    loading_ = false;
  }
  // The lists it emptied are read again by the next load.
  listsUnread_ = true;
  if (citationRS_) citationRS_->Close();
  citationRS_.reset();
  modified_ = false;
  // Controls stay disabled until a later load that succeeds enables them through
  // SetCitationEditState.
  for (QWidget* control : controls_) control->setEnabled(false);
  for (const char* command : {"New", "Edit", "Open", "Save", "Delete", "Print", "Find", "Next", "Prior"})
    SetMenuState(QString::fromLatin1(command), false);
  // A read stopped, or one whose wait ran out, is tried again from where the clerk was; a read
  // that failed otherwise leaves the screen here, empty, with its box's words.
  if (LastRequestWaitEnd() != RequestWaitEnd::None) NotRead();
}

void frmOPCitations::ClearForNew(int32_t book, int32_t citation) {
  // The agency, officer, location, court date and court time stay for the next ticket of a
  // stack; a trial request date belongs to one owner's request and never carries over.
  for (QLineEdit* box : {dVoidDate, mCourtAmt, mEarlyAmt, mSetAmount, mPayments, cPlate, dCitDate, iCitTime,
                         dObs1Date, iObs1Time, dObs2Date, iObs2Time, cDLNo, dBirthDate, aOwnerEmail, tOwnerFax,
                         tOwnerPhone, cOwnerPostal, cOwnerState, cOwnerCity, cOwnerAddr2, cOwnerAddr1, cOwnerLName,
                         cOwnerMName, cOwnerFName, dLatePayDate, dTrialRequest})
    box->clear();
  sRemarks->clear();
  chkArchived->setChecked(false);
  nBook->setText(QString::number(book));
  nSeq->setText(citation == 0 ? kNew : QString::number(citation));

  LoadCitationCombo(cboVoided, Variant());
  // The status starts at the item whose data is 1; the citation-default setting below may replace
  // it.
  LoadCitationCombo(cboStatus, Variant("1"));
  LoadCitationCombo(cboFineAllocation, Variant());
  LoadCitationCombo(cboCourtAllocation, Variant());
  LoadCitationCombo(cboResponse, Variant());
  LoadCitationCombo(cboMake, Variant());
  // -1 selects neither a month nor a year (see the packed value in LoadCitationCombo).
  LoadCitationCombo(nExpYr, Variant(-1));
  LoadCitationCombo(nExpMo, Variant(-1));
  LoadCitationCombo(cboState, Variant());
  LoadCitationCombo(cboPlateTypeObserved, Variant());
  LoadCitationCombo(cboColor, Variant());
  LoadCitationCombo(cboOrdinance, Variant());
  LoadCitationCombo(cboOrigLocation, Variant());
  LoadCitationCombo(cboZone, Variant());
  LoadCitationCombo(cboGender, Variant());

  auto defaults = RecordsetOf(GetBroker().Request(bkrConfig_ConfigID, {Variant(eCfgCitDefault), Variant("")}));
  for (; !defaults->Eof(); defaults->MoveNext()) {
    // Only the first default row whose ElementID is kCitDftStatus counts; its ElementText is read
    // as the status number.
    if (Val(defaults->Fields("ElementID").Value()) == kCitDftStatus) {
      LoadCitationCombo(cboStatus, Variant(NumericValue(Text(*defaults, "ElementText"))));
      break;
    }
  }
  defaults->Close();
}

// Texts go straight into their boxes; dates, times and money go through the shared formatters;
// lists are reloaded, selecting the row's values. The agency is loaded before the officer, so the
// officer list is read for the row's agency.
void frmOPCitations::FillFromRow(ado::Recordset& rs) {
  sRemarks->setPlainText(Text(rs, "Remarks"));
  dVoidDate->setText(Q(FormatDate(rs.Fields("VoidDate").Value())));
  chkArchived->setChecked(Val(rs.Fields("archived").Value()) != 0);
  mCourtAmt->setText(Q(FormatMoney(rs.Fields("CourtAmt").Value())));
  mEarlyAmt->setText(Q(FormatMoney(rs.Fields("EarlyFineAmt").Value())));
  mSetAmount->setText(Q(FormatMoney(rs.Fields("SetFineAmt").Value())));
  nBook->setText(Text(rs, "Book"));
  cPlate->setText(Text(rs, "Tag"));
  nSeq->setText(Text(rs, "Citation"));
  dCitDate->setText(Q(FormatDate(rs.Fields("CitDate").Value())));
  iCitTime->setText(Q(FormatTime(rs.Fields("CitTime").Value())));
  // The observed, late-pay, court, trial and birth dates are trimmed; the citation date and the
  // void date keep FormatDate's padding.
  dObs1Date->setText(TrimmedDate(rs.Fields("Obs1Date").Value()));
  iObs1Time->setText(Q(FormatTime(rs.Fields("Obs1Time").Value())));
  dObs2Date->setText(TrimmedDate(rs.Fields("Obs2Date").Value()));
  iObs2Time->setText(Q(FormatTime(rs.Fields("Obs2Time").Value())));
  dLatePayDate->setText(TrimmedDate(rs.Fields("LatePayDate").Value()));
  dCourtDate->setText(TrimmedDate(rs.Fields("CourtDate").Value()));
  iCourtTime->setText(Q(FormatTime(rs.Fields("CourtTime").Value())));
  dTrialRequest->setText(TrimmedDate(rs.Fields("TrialRequestDate").Value()));
  cDLNo->setText(Text(rs, "OwnerDriverLicense"));
  dBirthDate->setText(TrimmedDate(rs.Fields("OwnerDOB").Value()));
  aOwnerEmail->setText(Text(rs, "OwnerEMail"));
  tOwnerFax->setText(Text(rs, "OwnerFax"));
  tOwnerPhone->setText(Text(rs, "OwnerPhone"));
  cOwnerPostal->setText(Text(rs, "OwnerPostal"));
  cOwnerState->setText(Text(rs, "OwnerState"));
  cOwnerCity->setText(Text(rs, "OwnerCity"));
  cOwnerAddr2->setText(Text(rs, "OwnerAddr2"));
  cOwnerAddr1->setText(Text(rs, "OwnerAddr1"));
  cOwnerLName->setText(Text(rs, "OwnerLName"));
  cOwnerMName->setText(Text(rs, "OwnerMName"));
  cOwnerFName->setText(Text(rs, "OwnerFName"));

  LoadCitationCombo(cboVoided, Number(rs, "Voided"));
  LoadCitationCombo(cboStatus, Number(rs, "Status"));
  LoadCitationCombo(cboFineAllocation, Variant(S(Text(rs, "FineAllocGroup"))));
  LoadCitationCombo(cboCourtAllocation, Variant(S(Text(rs, "CourtAllocGroup"))));
  LoadCitationCombo(cboResponse, Number(rs, "OfficerResponse"));
  LoadCitationCombo(cboMake, Number(rs, "MakeID"));
  // Both expiry lists are driven by the packed TagExpire. A year outside the listed range is added
  // to the year list, so that list still selects it.
  LoadCitationCombo(nExpYr, Number(rs, "TagExpire"));
  LoadCitationCombo(nExpMo, Number(rs, "TagExpire"));
  LoadCitationCombo(cboState, Number(rs, "StateID"));
  LoadCitationCombo(cboPlateTypeObserved, Number(rs, "PlateTypeIDObserved"));
  LoadCitationCombo(cboAgency, Number(rs, "AgencyID"));
  LoadCitationCombo(cboOfficer, Number(rs, "OfficerID"));
  LoadCitationCombo(cboColor, Number(rs, "ColorID"));
  LoadCitationCombo(cboOrdinance, Number(rs, "OrdinanceID"));
  LoadCitationCombo(cboLocation, Number(rs, "LocationID"));
  LoadCitationCombo(cboOrigLocation, Number(rs, "OrigLocation"));
  LoadCitationCombo(cboZone, Number(rs, "ZoneID"));
  LoadCitationCombo(cboGender, Variant(S(Text(rs, "OwnerSex"))));
  // A month whose year is not listed still shows its number.
  if (nExpMo->currentIndex() < 0 && Val(rs.Fields("TagExpire").Value()) != 0)
    nExpMo->setEditText(QString::number(num::Whole<int64_t>(Val(rs.Fields("TagExpire").Value())) % 100));
}

void frmOPCitations::ApplyStatusVisibility() {
  // With no status chosen the value is -1, which hides both groups.
  const int32_t status = cboStatus->currentIndex() < 0 ? -1 : ChosenValue(cboStatus);
  const bool voided = status == kStatusVoid || status == kStatusCancelled;
  for (const char* name : {"lVoided", "lVoidDate", "cboVoided", "dVoidDate"}) Named(name)->setVisible(voided);
  const bool trial = status == kStatusTrialRequested;
  for (const char* name : {"lTrialRequest", "dTrialRequest"}) Named(name)->setVisible(trial);
}

// Each eCfgCitFields row names a field key in its Descr. An ElementLong of 0 hides every control
// with that key; any other value, or Null, shows them. A row whose key matches no control changes
// nothing.
void frmOPCitations::ApplyFieldVisibility() {
  auto rs = RecordsetOf(GetBroker().Request(bkrConfig_ConfigID, {Variant(eCfgCitFields), Variant("")}));
  for (; !rs->Eof(); rs->MoveNext()) {
    const QString key = Text(*rs, "Descr").toUpper();
    const Variant& shown = rs->Fields("ElementLong").Value();
    const bool hide = !shown.isNull() && !shown.isEmpty() && Val(shown) == 0;
    for (QWidget* control : controls_)
      if (FieldKeyFromName(control->objectName()) == key) control->setVisible(!hide);
  }
  rs->Close();
}

void frmOPCitations::SetCitationEditState(int32_t state) {
  // State 4 (editable) enables every control and state 6 (read-only) disables them all; any other
  // state is only recorded.
  if (state == 4 || state == 6)
    for (QWidget* control : controls_) control->setEnabled(state == 4);
  editState_ = state;
}

void frmOPCitations::Form_Resize() {
  // The frames sit in a layout, which keeps the screen at least as large as they need.
}

// When AskSaveChanges answers false, the caller must stay on the screen and nothing else changes.
// Otherwise, whether the edits were saved or dropped (answering no clears modified_), every record
// command is switched off.
bool frmOPCitations::QuerySaveCitation() {
  if (modified_ && !AskSaveChanges(
                       Term(eVenCitation), [this] { return SaveCitation(); }, [this] { modified_ = false; }))
    return false;
  for (const char* command : {"New", "Edit", "Open", "Save", "Delete", "Print", "Find", "Next", "Prior"})
    SetMenuState(QString::fromLatin1(command), false);
  return true;
}

bool frmOPCitations::QueryChangeMode() {
  if (!QuerySaveCitation()) return false;
  // The recordset is released only after the save question is settled.
  if (citationRS_) {
    citationRS_->Close();
    citationRS_.reset();
  }
  SetMenuState(QStringLiteral("Print"), false);
  return true;
}

void frmOPCitations::NotifyMenu(const QString& command) {
  // New reopens mode 13 with [0, 0]; book 0 makes SetupModeData start a new citation on the
  // desktop book.
  if (command == QLatin1String("New")) ChangeMode(13, Variant::Array({Variant(0), Variant(0)}));
  else if (command == QLatin1String("Save")) SaveCitation();
  else if (command == QLatin1String("Print")) PrintCitation();
  else if (command == QLatin1String("Find")) FindCitation();
}

void frmOPCitations::FindCitation() {
  if (!QuerySaveCitation()) return;
  // What a find should search is not settled yet: the answer is taken and kept aside.
  const std::optional<QString> answer = UI().InputBox(QStringLiteral("Find"), QStringLiteral("Citations"), QString());
  if (answer) (void)answer->trimmed().toUpper();
}

void frmOPCitations::PrintCitation() {
  // The named bookmarks print what the screen shows, unsaved edits included; the others
  // take the row as last loaded or saved.
  const QString number = nSeq->text();
  const QString plate = cPlate->text();
  // The printed state is StatePrintText of the list's text.
  const QString state = StatePrintText(cboState->currentText());
  // Several bookmarks share one value: CITATION, TICKET and SEQUENCE all print the number, as do
  // TAG and PLATE the plate, and STATE and PROVINCE the state.
  const CitationBookmarkTexts named = {
      {QStringLiteral("OFFICER"), cboOfficer->currentText()},
      {QStringLiteral("BOOK"), nBook->text()},
      {QStringLiteral("CITATION"), number},
      {QStringLiteral("TICKET"), number},
      {QStringLiteral("SEQUENCE"), number},
      {QStringLiteral("DATETIME"), dCitDate->text() + QLatin1Char(' ') + iCitTime->text()},
      {QStringLiteral("TAG"), plate},
      {QStringLiteral("PLATE"), plate},
      {QStringLiteral("STATE"), state},
      {QStringLiteral("PROVINCE"), state},
      {QStringLiteral("LOCATION"), cboLocation->currentText()},
      {QStringLiteral("ZONE"), cboZone->currentText()},
      {QStringLiteral("FIRSTOBSERV"), cboOrigLocation->currentText()},
      {QStringLiteral("FIRSTTIME"), dObs1Date->text() + QLatin1Char(' ') + iObs1Time->text()},
      {QStringLiteral("NEXTTIME"), dObs2Date->text() + QLatin1Char(' ') + iObs2Time->text()},
      {QStringLiteral("ORDINANCE"), cboOrdinance->currentText()},
      {QStringLiteral("EARLYAMT"), mEarlyAmt->text()},
      {QStringLiteral("SETAMT"), mSetAmount->text()},
      {QStringLiteral("REMARKS"), sRemarks->toPlainText()},
  };
  PrintCitationDocument(named, citationRS_);
}

void frmOPCitations::DataChange(QWidget* changed) {
  // Status visibility follows every status change, loads included; everything after the return
  // reacts only to a clerk's edit.
  if (changed == cboStatus) ApplyStatusVisibility();
  if (loading_ || IsFillingFields()) return;
  modified_ = true;
  // Choosing an ordinance fills in its fines and allocations. Changing the agency rereads the
  // officer list, which then selects nothing, so the officer must be chosen again.
  if (changed == cboOrdinance && cboOrdinance->currentIndex() >= 0) OrdinanceChosen();
  else if (changed == cboAgency) LoadCitationCombo(cboOfficer, Variant());
  SetMenuState(QStringLiteral("Save"), true);
}

// Fills the set and early fines from the chosen ordinance and selects its allocation groups by
// exact text. A group not in the list leaves that list as it was, and a failed request changes
// nothing.
void frmOPCitations::OrdinanceChosen() {
  auto rs = GetBroker().Request(bkrOrdinance_UniqueID, {Choice(cboOrdinance)}).as<ado::Recordset>();
  if (!rs) return;
  if (!rs->Eof()) {
    mSetAmount->setText(Q(FormatMoney(rs->Fields("SetAmt").Value())));
    mEarlyAmt->setText(Q(FormatMoney(rs->Fields("EarlyAmt").Value())));
    const QString fine = Text(*rs, "FineAllocGroup");
    const QString court = Text(*rs, "CourtAllocGroup");
    if (int i = cboFineAllocation->findText(fine, Qt::MatchExactly); i >= 0) cboFineAllocation->setCurrentIndex(i);
    if (int i = cboCourtAllocation->findText(court, Qt::MatchExactly); i >= 0) cboCourtAllocation->setCurrentIndex(i);
  }
  rs->Close();
}

bool frmOPCitations::eventFilter(QObject* watched, QEvent* event) {
  // Enter moves on to the next field, as Tab does, in the remarks box too.
  if (MoveOnAtEnter(event)) return true;
  return ModeForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// The save

QString frmOPCitations::CheckFields(QWidget*& focus) {
  QString problems;
  // Problems are prepended, so the box lists them in reverse of the order they are checked: the
  // agency, checked last, shows first. Focus ends on the control of the last failure found, which
  // is the first one listed.
  const auto fail = [&](QWidget* control, const QString& line) {
    problems = line + kLineBreak + problems;
    focus = control;
  };
  // An empty date or time box passes; only text that does not parse fails. Dates and times share
  // the same test.
  const auto badTime = [](const QLineEdit* box) { return !box->text().isEmpty() && !HoldsDate(box); };
  const auto badDate = badTime;
  // The agency's word for a citation, used in the messages below.
  const QString citation = Term(eVenCitation);

  if (badTime(iCourtTime)) fail(iCourtTime, QStringLiteral("Court Time is invalid"));
  if (badDate(dCourtDate)) fail(dCourtDate, QStringLiteral("Court date is invalid"));
  if (badDate(dTrialRequest)) fail(dTrialRequest, QStringLiteral("Trial Requested date is invalid"));
  if (cboCourtAllocation->currentIndex() < 0) fail(cboCourtAllocation, QStringLiteral("Court Allocation is required"));
  if (cboFineAllocation->currentIndex() < 0) fail(cboFineAllocation, QStringLiteral("Fine Allocation is required"));
  if (badDate(dBirthDate)) fail(dBirthDate, QStringLiteral("Birth date is invalid"));
  // A birth day that disagrees with the licence's last two characters only warns, in a box of its
  // own during the check, and does not block the save. Day 7 with a licence ending "07" agrees,
  // since Val reads "07" as 7.
  if (!dBirthDate->text().isEmpty() && !cDLNo->text().isEmpty() && HoldsDate(dBirthDate)) {
    const int day = SplitDate(*DateIn(dBirthDate->text())).day;
    if (NumericValue(cDLNo->text().right(2)) != day)
      UI().MsgBox(QStringLiteral("Warning: Day of Birth disagrees with last 2 positions of License number"), vbOKOnly,
                  QString());
  }
  if (badTime(iObs2Time)) fail(iObs2Time, QStringLiteral("Next Observed Time is invalid"));
  if (badDate(dObs2Date)) fail(dObs2Date, QStringLiteral("Next Observed date is invalid"));
  // The month text is read as a number; only a reading below 0 or above 12 fails.
  if (const double month = NumericValue(nExpMo->currentText()); month < 0 || month > 12)
    fail(nExpMo, QStringLiteral("Expiration Month is invalid"));
  if (badTime(iObs1Time)) fail(iObs1Time, QStringLiteral("First Observed Time is invalid"));
  if (badDate(dObs1Date)) fail(dObs1Date, QStringLiteral("First Observed date is invalid"));
  if (badTime(iCitTime)) fail(iCitTime, citation + QStringLiteral(" Time is invalid"));
  // The citation date is the only required date.
  if (dCitDate->text().isEmpty()) fail(dCitDate, citation + QStringLiteral(" date is required"));
  else if (!HoldsDate(dCitDate)) fail(dCitDate, citation + QStringLiteral(" date is invalid"));

  // When a stored row is loaded, its book and number are fixed; otherwise they come from the
  // boxes.
  const bool stored = citationRS_ && !citationRS_->Eof();
  const double book = NumericValue(nBook->text());
  const bool isNewNumber = nSeq->text() == kNew;
  // [NEW] reads as sequence 0, which skips the range check below.
  const double seq = isNewNumber ? 0 : NumericValue(nSeq->text());
  // Book and number are Long columns: a number that does not fit is no number.
  const bool fits = num::TryWhole<int32_t>(book) && num::TryWhole<int32_t>(seq);
  // A new citation needs a positive book, a positive sequence when one is typed, and both must fit
  // in an int32. Focus goes to the book when the book is at fault, and to the sequence otherwise.
  if (!stored && (book <= 0 || (!isNewNumber && seq <= 0) || !fits)) {
    fail(book <= 0 || !num::TryWhole<int32_t>(book) ? static_cast<QWidget*>(nBook) : nSeq,
         QStringLiteral("Book and Seq must be numbers"));
  } else if (seq > 0 && book > 0) {
    auto rs = RecordsetOf(GetBroker().Request(bkrBook_Filter, {Variant(book)}));
    if (!rs->Eof()) {
      const Variant& thru = rs->Fields("SeqThru").Value();
      const Variant& from = rs->Fields("SeqFrom").Value();
      if (!thru.isNull() && seq > Val(thru))
        fail(nSeq, QStringLiteral("Sequence number exceeds maximum allowed for book"));
      else if (!stored && !from.isNull() && seq < Val(from))
        fail(nSeq, QStringLiteral("Sequence number is below minimum allowed for book"));
    }
    rs->Close();
  }
  // A stored citation keeps its book and number: they name the row it was loaded from.
  if (stored) {
    // A blank book box counts as a change, whatever its numeric reading.
    const bool bookChanged = book != Val(citationRS_->Fields("Book").Value()) || nBook->text().trimmed().isEmpty();
    const bool seqChanged = isNewNumber || seq != Val(citationRS_->Fields("Citation").Value());
    if (bookChanged || seqChanged)
      fail(seqChanged ? static_cast<QWidget*>(nSeq) : nBook,
           citation + QStringLiteral(" Book and Seq cannot be changed once saved"));
  }

  // An empty late-pay date is filled in here, as part of the check: the citation date plus the
  // configured day count (setting 103, default 10). A citation on day D gets D + 10 with the
  // default.
  if (dLatePayDate->text().trimmed().isEmpty()) {
    if (auto citDate = DateIn(dCitDate->text())) {
      const Variant days = ValueOf(GetBroker().Request(bkrConfig_Get_Value, {Variant(kCfgDays), Variant(kDaysDue)}));
      // The conversion of the setting can raise, and SaveCitation's catch reports it.
      const int16_t count = num::Setting<int16_t>(Val(days), kCfgDays, kDaysDue);
      dLatePayDate->setText(Q(FormatDate(Variant::Date(DateValue(*citDate) + count))));
    }
  } else if (!HoldsDate(dLatePayDate)) {
    fail(dLatePayDate, QStringLiteral("Late Pay date is invalid"));
  }
  if (cPlate->text().trimmed().isEmpty())
    fail(cPlate, Term(eVenPlate) + QStringLiteral(" is required (NONE if unknown)"));
  if (cboOrdinance->currentIndex() < 0) fail(cboOrdinance, Term(eVenOrdinance) + QStringLiteral(" is required"));
  if (cboOfficer->currentIndex() < 0) fail(cboOfficer, Term(eVenOfficer) + QStringLiteral(" is required"));
  if (cboAgency->currentIndex() < 0) fail(cboAgency, Term(eVenAgency) + QStringLiteral(" is required"));
  return problems;
}

// Copies every editable field into the recordset's current row. It neither moves nor updates the
// row; the caller does that. Book, BookType and Citation are not written here.
void frmOPCitations::WriteColumns(ado::Recordset& rs) {
  auto set = [&rs](const char* column, const Variant& value) { rs.Fields(column).setValue(value); };
  // A stored citation keeps a make or status its list no longer offers (WriteChoice).
  auto choice = [&rs](const char* column, const QComboBox* list, const Variant& chosen) {
    WriteChoice(rs, column, *list, chosen);
  };
  auto text = [](const QLineEdit* box) { return Variant(S(box->text())); };
  set("Remarks", Variant(S(sRemarks->toPlainText())));
  // An empty void date is written as date value 0 rather than Null, unlike the other dates.
  auto voidDate = DateIn(dVoidDate->text());
  set("VoidDate", Variant::Date(voidDate ? *voidDate : 0.0));
  set("archived", Variant(int32_t{chkArchived->isChecked() ? 1 : 0}));
  set("CourtAmt", Money(mCourtAmt));
  set("EarlyFineAmt", Money(mEarlyAmt));
  set("SetFineAmt", Money(mSetAmount));
  set("Tag", text(cPlate));
  set("CitDate", DateOrNull(dCitDate));
  set("CitTime", TimeOrNull(iCitTime));
  set("Obs1Date", DateOrNull(dObs1Date));
  set("Obs1Time", TimeOrNull(iObs1Time));
  set("Obs2Date", DateOrNull(dObs2Date));
  set("Obs2Time", TimeOrNull(iObs2Time));
  set("OwnerDriverLicense", text(cDLNo));
  set("OwnerDOB", DateOrNull(dBirthDate));
  set("OwnerEMail", text(aOwnerEmail));
  set("OwnerFax", text(tOwnerFax));
  set("OwnerPhone", text(tOwnerPhone));
  set("OwnerPostal", text(cOwnerPostal));
  set("OwnerState", text(cOwnerState));
  set("OwnerCity", text(cOwnerCity));
  set("OwnerAddr2", text(cOwnerAddr2));
  set("OwnerAddr1", text(cOwnerAddr1));
  set("OwnerLName", text(cOwnerLName));
  set("OwnerMName", text(cOwnerMName));
  set("OwnerFName", text(cOwnerFName));
  choice("PlateTypeIDObserved", cboPlateTypeObserved, Choice(cboPlateTypeObserved));
  choice("Voided", cboVoided, Choice(cboVoided));
  choice("Status", cboStatus, Choice(cboStatus));
  // Allocation groups are written as their text, not as item data.
  choice("FineAllocGroup", cboFineAllocation, Variant(S(cboFineAllocation->currentText())));
  choice("CourtAllocGroup", cboCourtAllocation, Variant(S(cboCourtAllocation->currentText())));
  choice("OfficerResponse", cboResponse, Choice(cboResponse));
  choice("MakeID", cboMake, Choice(cboMake));
  set("TagExpire", Variant(num::Long(NumericValue(nExpYr->currentText()) * 100 +
                                                NumericValue(nExpMo->currentText()))));
  choice("StateID", cboState, Choice(cboState));
  choice("AgencyID", cboAgency, Choice(cboAgency));
  choice("OfficerID", cboOfficer, Choice(cboOfficer));
  choice("ColorID", cboColor, Choice(cboColor));
  choice("OrdinanceID", cboOrdinance, Choice(cboOrdinance));
  choice("ZoneID", cboZone, Choice(cboZone));
  choice("LocationID", cboLocation, Choice(cboLocation));
  choice("OrigLocation", cboOrigLocation, Choice(cboOrigLocation));
  // Only the first character of the gender text, its code letter, is stored.
  choice("OwnerSex", cboGender, Variant(S(cboGender->currentText().left(1))));
  set("LatePayDate", DateOrNull(dLatePayDate));
  set("TrialRequestDate", DateOrNull(dTrialRequest));
  set("CourtDate", DateOrNull(dCourtDate));
  set("CourtTime", TimeOrNull(iCourtTime));
}

// Reloads the row by the screen's book and number, so the recordset no longer holds a failed
// write's edits. A failed request leaves the recordset null.
void frmOPCitations::RereadStoredRow() {
  if (citationRS_) citationRS_->Close();
  citationRS_ = GetBroker()
                    .Request(bkrCitation_Book_Seq, {Variant(bookNo_), Variant(citationNo_)})
                    .as<ado::Recordset>();
}

bool frmOPCitations::SaveCitation() {
  LeaveFieldForCommand();

  QWidget* focus = nullptr;
  QString problems;
  try {
    problems = CheckFields(focus);
  } catch (const std::exception& error) {
    // A check that could not be made (a setting that does not convert, a request that
    // failed) leaves nothing to judge the fields by: nothing is written, the screen stays. A
    // request's failure has been told in its own box.
    if (!AlreadyTold(error)) UI().MsgBox(Q(ErrorDescriptionOf(error)), vbOKOnly, QStringLiteral("While Saving..."));
    return false;
  }
  // Focus moves to the control of the first listed problem before the box is shown.
  if (focus) focus->setFocus();
  const QString citation = Term(eVenCitation);
  if (!problems.isEmpty()) {
    UI().MsgBox(problems, vbOKOnly, QStringLiteral("Problems with ") + citation);
    return false;
  }
  // A date box without a check of its own (the void date) is stored as typed or not at all,
  // never as no date.
  if (QLineEdit* badDate = clsGeneric::FirstInvalidDateBox(this)) {
    UI().MsgBox(QStringLiteral("Invalid Date"), vbOKOnly, QString());
    badDate->setFocus();
    return false;
  }

  const bool stored = citationRS_ && !citationRS_->Eof();
  // A stored citation is saved under the numbers it was loaded with, not under the boxes' text.
  const int32_t book = stored ? bookNo_ : num::Long(NumericValue(nBook->text()));
  const bool takeNext = !stored && nSeq->text() == kNew;
  int32_t number = stored ? citationNo_ : num::Long(NumericValue(nSeq->text()));

  // What stopped the write, reported once the transaction has ended.
  enum class Outcome { Written, BookFull, NumberTaken, Failed, BrokerFailed } outcome = Outcome::Failed;
  QString failure;
  QString takenTag, takenDate;
  {
    // A begin refused (the database replaced under the program) is told as any failed save.
    std::optional<BrokerTransaction> transaction;
    std::shared_ptr<ado::Recordset> pending;
    try {
      // The transaction begins inside the try, so a refused begin ends as Failed with its own
      // words.
      transaction.emplace(GetBroker());
      if (stored) {
        WriteColumns(*citationRS_);
        citationRS_->Update();
        transaction->Commit();
        outcome = Outcome::Written;
      } else {
        // The book row is written first, so a second desk numbering the same book waits here
        // until this save has ended.
        auto next = GetBroker().Request(bkrBook_NextSeq, {Variant(book)}).as<ObjVal>();
        if (!next) {
          outcome = Outcome::BrokerFailed;
        } else if (takeNext && Val(next->DefaultValue()) == 0) {
          outcome = Outcome::BookFull;
        } else {
          // The next sequence is taken from the book row written just above.
          if (takeNext) number = num::Long(Val(next->DefaultValue()));
          pending = GetBroker().Request(bkrCitation_Book_Seq, {Variant(book), Variant(number)}).as<ado::Recordset>();
          if (!pending) {
            outcome = Outcome::BrokerFailed;
          } else if (!pending->Eof()) {
            takenTag = Text(*pending, "Tag");
            takenDate = TrimmedDate(pending->Fields("CitDate").Value());
            outcome = Outcome::NumberTaken;
          } else {
            pending->AddNew();
            pending->Fields("Book").setValue(Variant(book));
            pending->Fields("BookType").setValue(Variant(kTicketTypeParking));
            pending->Fields("Citation").setValue(Variant(number));
            WriteColumns(*pending);
            pending->Update();
            transaction->Commit();
            outcome = Outcome::Written;
          }
        }
      }
    } catch (const std::exception& error) {
      failure = Q(ErrorDescriptionOf(error));
      outcome = Outcome::Failed;
    }
    // Every outcome other than Written abandons a half-added row and rolls back, whatever the
    // cause.
    if (outcome != Outcome::Written) {
      if (pending && pending->EditMode() == ado::adEditAdd) {
        try {
          // Errors while cancelling are ignored, so that the rollback still runs.
          pending->CancelUpdate();
        } catch (const std::exception&) {
        }
      }
      if (transaction) transaction->Rollback();
    }
  }

  switch (outcome) {
    case Outcome::Written:
      break;
    // The broker has already shown its own box.
    case Outcome::BrokerFailed:
      return false;
    case Outcome::BookFull:
      if (UI().MsgBox(QStringLiteral("The Desktop book is full.") + kLineBreak +
                          QStringLiteral("Would you like to assign a new one?"),
                      vbOKCancel, QStringLiteral("New ") + citation) == vbOK) {
        // The edits are dropped, so the mode change asks no save question.
        modified_ = false;
        ChangeMode(12);
      }
      return false;
    case Outcome::NumberTaken:
      UI().MsgBox(citation + QStringLiteral(" ") + QString::number(book) + QStringLiteral("/") + QString::number(number) +
                      QStringLiteral(" already exists (") + Term(eVenPlate) + QStringLiteral(" ") + takenTag +
                      QStringLiteral(", ") + takenDate + QStringLiteral("); nothing was saved."),
                  vbOKOnly, QStringLiteral("Problems with ") + citation);
      return false;
    case Outcome::Failed:
      UI().MsgBox(failure, vbOKOnly, QStringLiteral("While Saving..."));
      // A stored row whose update failed is reloaded, discarding what the failed write left in the
      // recordset.
      if (stored) RereadStoredRow();
      return false;
  }

  int32_t citationId = 0;
  // The citation is stored: a wait for another program in what follows ends in words that say
  // so and what was left undone, never that nothing was saved.
  const std::string saved = S(Term(eVenCitation).toLower()) + " " + std::to_string(book) + "/" +
                            std::to_string(number) + " is saved, but it was not offered to a docket";
  std::optional<ado::StoredBeforeWait> afterSave;
  afterSave.emplace(saved);
  if (stored) {
    citationId = num::Long(Val(citationRS_->Fields("UniqueID").Value()));
  } else {
    bookNo_ = book;
    citationNo_ = number;
    {
      FillingFields filling(*this);
      // nSeq shows the number taken, without counting as an edit.
      nSeq->setText(QString::number(number));
    }
    if (citationRS_) citationRS_->Close();
    // The new row is read back to learn its UniqueID; a failed read only skips the docket offer.
    citationRS_ = GetBroker().Request(bkrCitation_Book_Seq, {Variant(book), Variant(number)}).as<ado::Recordset>();
    if (citationRS_ && !citationRS_->Eof())
      citationId = num::Long(Val(citationRS_->Fields("UniqueID").Value()));
  }
  modified_ = false;
  // Without a UniqueID, no docket is offered.
  if (citationId != 0) OfferDocket(citationId);
  afterSave.reset();
  SetMenuState(QStringLiteral("Print"), true);
  SetMenuState(QStringLiteral("Save"), false);
  return true;
}

// A docket is offered only when the citation has a court date and bkrDocket_VoidDetail answers 0.
// A docket found for that date is offered for the clerk to confirm; when none is found, that is
// reported. Any failed request ends the offer without a box of its own here.
void frmOPCitations::OfferDocket(int32_t citationId) {
  auto onDocket = GetBroker().Request(bkrDocket_VoidDetail, {Variant(citationId), Variant(0)}).as<ObjVal>();
  if (!onDocket) return;
  const int32_t docket = num::Long(Val(onDocket->DefaultValue()));
  if (dCourtDate->text().isEmpty() || docket != 0) return;
  auto found = GetBroker().Request(bkrDocket_Find, {Variant(S(dCourtDate->text()))}).as<ObjVal>();
  if (!found) return;
  const int32_t newDocket = num::Long(Val(found->DefaultValue()));
  if (newDocket != 0) {
    if (UI().MsgBox(QStringLiteral("Add citation to docket# ") + QString::number(newDocket), vbOKCancel | vbQuestion,
                    QStringLiteral("Trial Requested")) == vbOK)
      AddToDocket(newDocket, citationId);
  } else {
    UI().MsgBox(QStringLiteral("No Docket found for the requested date: ") + dCourtDate->text(), vbOKOnly, QString());
  }
}

// Loops until the line is added or the clerk cancels. Each try uses a fresh transaction with a
// brief lock wait; a failed try is rolled back and reported with the citation's book and number.
void frmOPCitations::AddToDocket(int32_t docket, int32_t citationId) {
  for (;;) {
    QString why;
    bool added = false;
    {
      // Its own transaction: a wait for another program's lock ends here, in the screen's
      // words, not as a save of which nothing was stored.
      std::optional<BrokerTransaction> transaction;
      try {
        transaction.emplace(GetBroker());
        // On a server the wait for another program's lock on the lines (bounded as every
        // wait) reaches this screen too, rather than a box that speaks of the whole save.
        transaction->WaitBrieflyForLocks(DatabaseLockWait() * 1000);
        const auto answer = GetBroker().Request(bkrDocket_Append, {Variant(docket), Variant(citationId)}).as<ObjVal>();
        // A 0 is a citation the docket could not find: no line was added.
        const bool none = answer && !answer->DefaultValue().isEmpty() && Val(answer->DefaultValue()) == 0;
        // A commit needs an answer that is not 0 and no failure recorded by the transaction. A
        // null or 0 answer with no recorded failure gives the message without a reason.
        if (answer && !none && !transaction->RequestFailed()) {
          transaction->Commit();
          added = true;
        } else if (transaction->RequestFailed()) {
          // The request's own words say why, in this box rather than one of their own.
          why = Q(transaction->TakeRequestFailure());
        }
      } catch (const std::exception& error) {
        // WhyNotStored turns the end of a lock wait into a clause for the sentence below.
        why = WhyNotStored(error);
      }
      if (!added && transaction) transaction->Rollback();
    }
    if (added) return;
    // The citation itself is stored: the words say so, and the line may be tried again.
    const QString line = QString::number(docket);
    // Only Retry tries again; any other answer leaves the citation off the docket.
    if (UI().MsgBox(Term(eVenCitation) + QStringLiteral(" ") + QString::number(bookNo_) + QStringLiteral("/") +
                        QString::number(citationNo_) + QStringLiteral(" is saved, but it was not added to docket# ") +
                        line + (why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why) + kLineBreak +
                        QStringLiteral("Retry adds it to docket# ") + line +
                        QStringLiteral(" now; Cancel leaves it off the docket."),
                    vbRetryCancel | vbExclamation, QStringLiteral("Trial Requested")) != vbRetry)
      return;
  }
}

}  // namespace tw
