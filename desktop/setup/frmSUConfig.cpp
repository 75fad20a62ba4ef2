// The configuration list editor.
#include "desktop/setup/frmSUConfig.h"

#include <cmath>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include "broker/Broker.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Money.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "desktop/setup/SetupLayout.h"
#include "desktop/shell/CashDrawer.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/frmMessage.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

// The code of list 109's date format and of its time format.
constexpr int32_t kDateFormatCode = 1;
constexpr int32_t kTimeFormatCode = 2;
// The longest description and element text the config columns hold.
constexpr int kDescrWidth = 50;
constexpr int kTextWidth = 250;

// The value type and editability of one configuration list, as KindOf derives it from the list's
// id.
struct ListKind {
  // Chooses which value editor shows (SelectConfigList) and which column the list's value comes
  // from (ValueField).
  int32_t valueType;
  // When true, NewAllowed and DeleteAllowed answer false, so the list's elements can only be
  // edited, never added or removed.
  bool fixed;
};

// Maps a list id to its kind by case. For example, 103 gives a fixed long list, 118 gives an
// editable money list, and any id not named, including 0, gives an editable char list.
ListKind KindOf(int32_t configId) {
  switch (configId) {
    case 100: case 104: case 105: case 107: case 119: case 122: case 123: case 124: case 500: case 801: case 900:
      return {eCfgTypeChar, true};
    case 103: case 120: case 121: case 704:
      return {eCfgTypeLong, true};
    case 114: case 116:
      return {eCfgTypePath, true};
    case 118:
      return {eCfgTypeMoney, false};
    default:
      return {eCfgTypeChar, false};
  }
}

// Shorthand for LookupVernacular, used for the site's own words such as the citation or plate
// term.
QString Term(int32_t term) { return LookupVernacular(term); }


// A box's text as a number: nothing for a text that is none; 0 for an empty box.
std::optional<double> ValueOf(const QLineEdit* box) {
  // Trimmed first, so a box holding only spaces counts as empty.
  const QString text = box->text().trimmed();
  // An empty box reads as 0, so CheckFields accepts it and WriteFields stores 0.
  if (text.isEmpty()) return 0.0;
  // Otherwise the parsed number. Text that is no number gives nothing, which CheckFields refuses.
  return ParseNumber(text.toStdString());
}

}  // namespace

// Titles for the chooser's lists. Several are built from vernacular terms; for example, 117 gives
// the plate term followed by " Type". An id with no case, including 0, gives an empty string.
QString frmSUConfig::ConfigListTitle(int32_t configId) {
  // Looked up once before the switch, so each composed case reuses them.
  const QString plate = Term(eVenPlate);
  const QString citation = Term(eVenCitation);
  const QString dmv = Term(eVenDMV);
  switch (configId) {
    case 100: return QStringLiteral("Vernacular");
    case 102: return QStringLiteral("Ticket Voiding");
    case 103: return QStringLiteral("Days");
    case 104: return QStringLiteral("Transaction Type");
    case 105: return QStringLiteral("Payment Phase");
    case 106: return QStringLiteral("Allocation Group");
    case 107: return QStringLiteral("Ticket Type");
    case 108: return QStringLiteral("Road Type");
    case 109: return QStringLiteral("Format Strings");
    case 110: return QStringLiteral("Race");
    case 111: return QStringLiteral("Weight");
    case 112: return QStringLiteral("Height");
    case 113: return QStringLiteral("Accident Type");
    case 114: return QStringLiteral("File Path Template");
    case 115: return QStringLiteral("Book Type");
    case 116: return QStringLiteral("MSWord Document Path");
    case 117: return plate + QStringLiteral(" Type");
    case 118: return QStringLiteral("Miscellaneous Items");
    case 119: return plate + QStringLiteral(" Notification Reasons");
    case 120: return QStringLiteral("Unpaid ") + citation + QStringLiteral(" Actions");
    case 121: return dmv + QStringLiteral(" File Format");
    case 122: return dmv + QStringLiteral(" Values");
    case 123: return citation + QStringLiteral(" Default Values");
    case 124: return QStringLiteral("Cash Drawer");
    case 500: return QStringLiteral("Calendar Control");
    case 600: return Term(eVenAgency);
    case 601: return Term(eVenJurisdiction);
    case 602: return Term(eVenState);
    case 700: return QStringLiteral("Vehicle Class");
    case 701: return QStringLiteral("Vehicle Color");
    case 702: return QStringLiteral("Vehicle Make");
    case 703: return QStringLiteral("Vehicle Body");
    case 704: return citation + QStringLiteral(" Optional Fields");
    case 800: return plate + QStringLiteral(" Status");
    case 801: return citation + QStringLiteral(" Status");
    case 802: return Term(eVenOfficer) + QStringLiteral(" Response");
    case 850: return citation + QStringLiteral(" Vebiage");
    case 900: return QStringLiteral("Tender Type");
    case 2000: return QStringLiteral("Location");
    case 3000: return QStringLiteral("Zone");
    default: return QString();
  }
}

// The base texts are subject, find title, duplicate-key message, delete question and table word,
// in the order SetTexts uses at SelectConfigList. The delete question starts empty and is set once
// a list is chosen.
frmSUConfig::frmSUConfig()
    : RecordEditor({QStringLiteral("Config"), QStringLiteral("Config"), QStringLiteral("That Code number already exists."),
                    QString(), "Config"}) {
  setObjectName(QStringLiteral("frmSUConfig"));
  cboConfig_ = NewControl<QComboBox>(this, "cboConfig");
  auto* lvConfig = NewControl<QTreeWidget>(this, "lvConfig");
  auto* p = NewControl<QWidget>(this, "picDetails");
  auto* lCode = NewLabel(p, "lCode", QStringLiteral("Code"));
  auto* nCode = NewControl<QLineEdit>(p, "nCode");
  auto* lDescription = NewLabel(p, "lDescription", QStringLiteral("Desc"));
  xDescr_ = NewBox(p, "xDescr", kDescrWidth);
  auto* lValue = NewLabel(p, "lValue", QStringLiteral("Value"));
  xValue_ = NewBox(p, "xValue", kTextWidth);
  sValue_ = NewControl<QPlainTextEdit>(p, "sValue");
  // Tab moves on to the next control instead of being typed into the multi-line value.
  sValue_->setTabChangesFocus(true);
  nValue_ = NewControl<QLineEdit>(p, "nValue");
  dValue_ = NewControl<QLineEdit>(p, "dValue");
  mValue_ = NewControl<QLineEdit>(p, "mValue");

  auto* grid = new QGridLayout(p);
  grid->addWidget(lCode, 0, 0);
  grid->addWidget(nCode, 0, 1, Qt::AlignLeft);
  grid->addWidget(lDescription, 1, 0);
  grid->addWidget(xDescr_, 1, 1);
  grid->addWidget(lValue, 2, 0, Qt::AlignTop);
  // The five value editors share one row; only the one of the list's type shows.
  for (QWidget* value : {static_cast<QWidget*>(xValue_), static_cast<QWidget*>(sValue_),
                         static_cast<QWidget*>(nValue_), static_cast<QWidget*>(dValue_),
                         static_cast<QWidget*>(mValue_)})
    grid->addWidget(value, 2, 1);
  // The empty fourth row takes the spare height, keeping the three field rows at the top.
  grid->setRowStretch(3, 1);
  nCode->setFixedWidth(113);
  p->setMinimumSize(401, 257);
  // The key box comes first, then the description, then the five value editors; only one of those
  // is visible at a time.
  SetTabOrder({nCode, xDescr_, xValue_, sValue_, nValue_, dValue_, mValue_});
  LayOut(this, cboConfig_, lvConfig, p);
  // Any choice in the chooser goes through cboConfig_Click, which guards against leaving unsaved
  // changes.
  OnComboChoice(*cboConfig_, [this] { cboConfig_Click(); });
  // Hands the list, the key box nCode with its label, and the panel to the shared editor. The
  // second place is nullptr, where the officer editor passes its agency combo.
  Frame(lvConfig, nullptr, nCode, lCode, p);
}

void frmSUConfig::Form_Load() {
  // The chooser's drop height is set before the shared load runs.
  SetComboDropHeight(*cboConfig_, 500);
  RecordEditor::Form_Load();
}

// Ids below 1 are topic headings, kept flush left. Before the first entry the "<Choose Definition
// Set>" placeholder goes in, so it is always index 0. Lists are indented by three spaces. Headings
// and the placeholder all carry 0 as their data, so choosing one behaves as choosing no list.
void frmSUConfig::AddConfigListEntry(const QString& label, int32_t configId) {
  if (configId < 1) {
    if (cboConfig_->count() == 0) cboConfig_->addItem(QStringLiteral("<Choose Definition Set>"), 0);
    cboConfig_->addItem(label, 0);
  } else {
    cboConfig_->addItem(QStringLiteral("   ") + label, configId);
  }
}

void frmSUConfig::SetupModeData(const Variant& data) {
  // Offers to save pending edits before the chooser is rebuilt; the answer is not consulted here.
  QuerySave();
  SetEditState(eEditNone);
  const QString citation = Term(eVenCitation);
  const struct {
    QString label;
    int32_t id;
  } lines[] = {
      {citation, 0},
      {QStringLiteral("Type"), 107}, {Term(eVenAgency), 600}, {Term(eVenJurisdiction), 601},
      {QStringLiteral("Status"), 801}, {QStringLiteral("Response"), 802}, {QStringLiteral("Verbage"), 850},
      {QStringLiteral("Voided"), 102}, {QStringLiteral("Optional Fields"), 704}, {QStringLiteral("Default Values"), 123},
      {QStringLiteral("Payment"), 0},
      {QStringLiteral("Transaction Type"), 104}, {QStringLiteral("Payment Phase"), 105},
      {QStringLiteral("Allocation Group"), 106}, {QStringLiteral("Tender Type"), 900},
      {QStringLiteral("Miscellaneous Items"), 118},
      {QStringLiteral("Process"), 0},
      {QStringLiteral("Days"), 103}, {QStringLiteral("File Path Template"), 114}, {QStringLiteral("Document Path"), 116},
      {QStringLiteral("Unpaid ") + citation + QStringLiteral(" actions"), 120},
      {QStringLiteral("Operator"), 0},
      {QStringLiteral("Race"), 110}, {QStringLiteral("Weight"), 111}, {QStringLiteral("Height"), 112},
      {QStringLiteral("Vehicle"), 0},
      {QStringLiteral("Class"), 700}, {QStringLiteral("Color"), 701}, {QStringLiteral("Make"), 702},
      {QStringLiteral("Body"), 703}, {QStringLiteral("Status"), 800}, {Term(eVenPlate) + QStringLiteral(" Type"), 117},
      {QStringLiteral("Parking"), 0},
      {QStringLiteral("Location"), 2000}, {QStringLiteral("Zone"), 3000},
      {QStringLiteral("Moving"), 0},
      {QStringLiteral("Road Type"), 108}, {QStringLiteral("Accident Type"), 113},
      {Term(eVenDMV), 0},
      {QStringLiteral("File Format"), 121}, {QStringLiteral("Values"), 122},
      {QStringLiteral("Code"), 0},
      {QStringLiteral("Peripherals"), 0},
      {QStringLiteral("Cash Drawer"), 124},
      {QStringLiteral("Other"), 0},
      {QStringLiteral("Vernacular"), 100}, {QStringLiteral("Format Strings"), 109}, {Term(eVenState), 602},
  };
  {
    // The chooser is cleared and refilled under a FillingFields guard that ends at the closing
    // brace, before any choice is made below.
    FillingFields filling(*this);
    cboConfig_->clear();
    for (const auto& line : lines) AddConfigListEntry(line.label, line.id);
  }
  // Numeric mode data names the list to open; anything else means none.
  const int32_t wanted = data.isNumeric() ? data.toLong() : 0;
  // Only a positive id is searched for. For example, data 109 finds the index of "   Format
  // Strings"; 0 or text gives -1.
  const int at = wanted > 0 ? cboConfig_->findData(wanted) : -1;
  // Index 0 is the placeholder, so only a real list entry counts as found.
  if (at > 0) {
    // A list named by the caller is loaded afresh, also when it is the one shown.
    cboConfig_->setCurrentIndex(at);
    configId_ = 0;
    SelectConfigList(wanted);
  } else {
    cboConfig_->setCurrentIndex(0);
    // Index 0 carries 0, so this ends with no list and eEditNone, unless a list was shown and
    // QuerySave refuses to leave it.
    cboConfig_Click();
  }
  // Dropped once the mode change is over: the main window takes no input until then.
  QTimer::singleShot(0, this, [this] {
    // Checked again when the timer fires, since the screen may have been hidden or disabled in
    // between.
    if (cboConfig_->isVisible() && cboConfig_->isEnabled()) ShowComboDropDown(*cboConfig_);
  });
}

void frmSUConfig::cboConfig_Click() {
  // setCurrentIndex below can raise the chooser's choice signal again; the flag turns that nested
  // call away.
  if (inClick_) return;
  inClick_ = true;
  const int at = cboConfig_->currentIndex();
  // An empty chooser (-1) counts as no list.
  const int32_t chosen = at >= 0 ? cboConfig_->itemData(at).toInt() : 0;
  // Choosing the list already shown reloads nothing.
  if (chosen != configId_) {
    if (!QuerySave()) {
      // Leaving is refused, so the chooser returns to the shown list. With configId_ 0 that is the
      // placeholder, the first entry whose data is 0.
      cboConfig_->setCurrentIndex(cboConfig_->findData(configId_));
      inClick_ = false;
      return;
    }
    SelectConfigList(chosen);
  }
  // Headings and the placeholder leave the editor empty, and SetCommands then turns every record
  // command off.
  if (chosen == 0) SetEditState(eEditNone);
  inClick_ = false;
}

// Stays on the current list when the clerk cancels the save prompt. Otherwise it takes on the new
// list's kind and title, builds the delete question from the title (124 gives "Are you sure you
// wish to delete this Cash Drawer?"), shows the one fitting value editor and loads the list's
// elements.
void frmSUConfig::SelectConfigList(int32_t configId) {
  if (!QuerySave()) return;
  configId_ = configId;
  const ListKind kind = KindOf(configId);
  valueType_ = kind.valueType;
  fixed_ = kind.fixed;
  title_ = ConfigListTitle(configId);
  SetMainCaption(title_);
  // Only the delete question changes; the other four texts are passed back as they were.
  SetTexts({texts().subject, texts().findTitle, texts().duplicateKey,
            QStringLiteral("Are you sure you wish to delete this ") + title_ + QStringLiteral("?"), texts().tableWord});
  for (QWidget* value : {static_cast<QWidget*>(xValue_), static_cast<QWidget*>(sValue_),
                         static_cast<QWidget*>(nValue_), static_cast<QWidget*>(dValue_),
                         static_cast<QWidget*>(mValue_)})
    value->hide();
  // Char and path lists fall to the default and use the single-line box.
  switch (valueType_) {
    case eCfgTypeLong: nValue_->show(); break;
    case eCfgTypeMoney: mValue_->show(); break;
    case eCfgTypeText: sValue_->show(); break;
    case eCfgTypeDate: dValue_->show(); break;
    default: xValue_->show(); break;
  }
  ShowPanel(false);
  SetEditState(eEditBrowse);
  // With id 0 nothing is loaded, so the list stays empty.
  if (configId_ > 0) LoadElementList(QString());
}

// Long and money lists share ElementLong; money is stored there as a whole number of money::kUnit
// parts (see WriteFields).
std::string frmSUConfig::ValueField() const {
  switch (valueType_) {
    case eCfgTypeLong: case eCfgTypeMoney: return "ElementLong";
    case eCfgTypeText: return "ElementMemo";
    case eCfgTypeDate: return "ElementDate";
    default: return "ElementText";
  }
}

// The third column follows the list's type through ValueField, so the list shows the column the
// value lives in.
std::vector<RecordEditor::Column> frmSUConfig::Columns() const {
  return {{QStringLiteral("Code"), "ElementID"}, {QStringLiteral("Description"), "Descr"},
          {QStringLiteral("Value"), ValueField()}};
}

std::shared_ptr<ado::Recordset> frmSUConfig::ListRows(const QString& find) {
  // The elements of the current list, narrowed by the find text.
  return GetBroker().Request(bkrConfig_ConfigID, {Variant(configId_), Variant(find.toStdString())}).as<ado::Recordset>();
}

void frmSUConfig::ListFilled() {
  // For money lists the Value column would otherwise show the raw stored whole number.
  if (valueType_ != eCfgTypeMoney) return;
  // An amount shows as money, though its column's name does not say so.
  auto rows = Records();
  rows->MoveFirst();
  // Records and tree items are walked in step, pairing row r with item r, and the walk stops at
  // whichever runs out first. Column 2 is the Value column.
  for (int r = 0; r < list()->topLevelItemCount() && !rows->Eof(); ++r, rows->MoveNext())
    list()->topLevelItem(r)->setText(2, QString::fromStdString(FormatMoney(rows->Fields("ElementLong").Value())));
}

std::string frmSUConfig::KeyFilter(const QString& key) const {
  // Codes are numbers, so the key is matched numerically on ElementID.
  return NumberFilter("ElementID", key);
}

// The code in the key box is the element's identity; RememberIdentity and ForgetIdentity have
// nothing to keep.
std::string frmSUConfig::IdentityFilter() const { return KeyFilter(keyBox()->text()); }

void frmSUConfig::ShowFields(ado::Recordset& row) {
  keyBox()->setText(FieldText(row, "ElementID"));
  xDescr_->setText(FieldText(row, "Descr"));
  // Every editor is filled from its own column, whether it is shown or not.
  xValue_->setText(FieldText(row, "ElementText"));
  sValue_->setPlainText(FieldText(row, "ElementMemo"));
  // ElementLong goes to the money box or the number box by type; a null shows as 0 in the number
  // box.
  const Variant& number = row.Fields("ElementLong").Value();
  if (valueType_ == eCfgTypeMoney)
    mValue_->setText(QString::fromStdString(FormatMoney(number)));
  else
    nValue_->setText(QString::number(number.isNull() ? 0 : number.toLong()));
  dValue_->setText(QString::fromStdString(FormatDate(row.Fields("ElementDate").Value())));
}

void frmSUConfig::ClearFields() {
  // The key box is left as it is here.
  for (QLineEdit* box : {xDescr_, dValue_, nValue_, xValue_, mValue_}) box->clear();
  sValue_->clear();
}

bool frmSUConfig::FormatReadsBack() {
  // A code that is not a whole number becomes 0, which is neither format code, so the check
  // passes.
  const int32_t code = num::TryWhole<int32_t>(Number(keyBox()->text())).value_or(0);
  // Only the date and time format elements of the format list are checked; everything else passes.
  if (configId_ != ecfgFormat || (code != kDateFormatCode && code != kTimeFormatCode)) return true;
  // A named format is expanded to its pattern before it is tried.
  const std::string pattern = ExpandNamedFormat(xValue_->text().toStdString());
  const double today = std::floor(Clock::Now());
  bool readsBack = false;
  if (code == kDateFormatCode) {
    // The date check formats now with the typed pattern and with the expanded "Short Date", parses
    // both, and passes only if both parse to the same value.
    const std::optional<double> typed = ParseDate(FormatDate(Clock::Now(), pattern));
    const std::optional<double> shortDate = ParseDate(FormatDate(Clock::Now(), ExpandNamedFormat("Short Date")));
    readsBack = !pattern.empty() && typed && shortDate && *typed == *shortDate;
  } else {
    // A fixed moment, so that a format is not refused for the minute it is typed in.
    const double moment = today + TimeSerial(13, 45, 30);
    const std::optional<double> typed = ParseDate(FormatDate(moment, pattern));
    // The time check passes when the text formatted at 13:45:30 today parses to anything non-zero.
    readsBack = !pattern.empty() && typed && *typed != 0;
  }
  if (readsBack) return true;
  ShowMessage(QString::fromLatin1(code == kDateFormatCode ? "Date" : "Time") +
              QStringLiteral(" format cannot be reinterpreted correctly or \r\n"
                             "conflicts with the current regional settings in \r\n"
                             "the Control Panel"));
  // Focus goes to the value box so the clerk can correct the format there.
  xValue_->setFocus();
  return false;
}

bool frmSUConfig::DrawerIsNoDatabaseFile() {
  const int32_t code = num::TryWhole<int32_t>(Number(keyBox()->text())).value_or(0);
  // Only the cash drawer list's device element is checked; every other element passes.
  if (configId_ != eCfgCashDrawer || code != eCashDrawerDevice) return true;
  // Gives a reason when the typed device is refused, and nothing when it is accepted.
  const std::optional<QString> refused = CashDrawerDeviceRefusal(xValue_->text());
  if (!refused) return true;
  // The refusal's own text comes first, followed by the guidance.
  Tell(*refused + QStringLiteral(" The cash drawer's device must name the port or device the drawer hangs on."));
  xValue_->setFocus();
  return false;
}

bool frmSUConfig::CheckFields() {
  // The checks run in order and stop at the first failure: format, drawer device, then the number.
  if (!FormatReadsBack()) return false;
  if (!DrawerIsNoDatabaseFile()) return false;
  // Every list but a money list checks the number box, shown or not. ShowFields fills it with a
  // number and ClearFields empties it, so it fails only if something that is no number was typed
  // into it.
  QLineEdit* value = valueType_ == eCfgTypeMoney ? mValue_ : nValue_;
  if (!ValueOf(value)) {
    // A value that is no number is never stored as another.
    Tell(QStringLiteral("Invalid Value"));
    value->setFocus();
    return false;
  }
  return true;
}

// Every column is written whatever the list's type, so the hidden editors' contents are stored
// too.
void frmSUConfig::WriteFields(ado::Recordset& row) {
  row.Fields("ConfigID").setValue(Variant(configId_));
  row.Fields("ElementID").setValue(Variant(num::Long(Number(keyBox()->text()))));
  row.Fields("Descr").setValue(Variant(xDescr_->text().toStdString()));
  row.Fields("ElementType").setValue(Variant(valueType_));
  row.Fields("ElementText").setValue(Variant(xValue_->text().toStdString()));
  row.Fields("ElementMemo").setValue(Variant(sValue_->toPlainText().toStdString()));
  // CheckFields has made sure the dereferenced box holds a number. A money amount is scaled by
  // money::kUnit before truncation to a whole number.
  const double number = valueType_ == eCfgTypeMoney ? *ValueOf(mValue_) * money::kUnit : *ValueOf(nValue_);
  row.Fields("ElementLong").setValue(Variant(num::Long(number)));
  const std::optional<double> date = DateOf(Variant(dValue_->text().toStdString()));
  // Text that gives no date stores a null.
  row.Fields("ElementDate").setValue(date ? Variant::Date(*date) : Variant::Null());
}

// The code is padded on the left to four characters; for example, 7 becomes "   7", and longer
// codes are left whole.
QString frmSUConfig::ListKeyText() const { return keyBox()->text().rightJustified(4, QLatin1Char(' ')); }

QStringList frmSUConfig::ListTexts() const {
  QString value;
  switch (valueType_) {
    case eCfgTypeLong: value = nValue_->text(); break;
    // A money amount is reformatted from the parsed box, so the list shows it in fixed notation
    // rather than as typed.
    case eCfgTypeMoney: value = QString::fromStdString(FormatFixed(*ValueOf(mValue_))); break;
    case eCfgTypeDate: value = QString::fromStdString(FormatDate(Variant(dValue_->text().toStdString()))); break;
    case eCfgTypeText: value = sValue_->toPlainText(); break;
    default: value = xValue_->text(); break;
  }
  return {xDescr_->text(), value};
}

void frmSUConfig::NullFields(ado::Recordset& row) {
  // ConfigID and ElementID are left as they are.
  for (const char* field : {"ElementType", "ElementText", "ElementMemo", "ElementLong", "ElementDate", "Descr"})
    row.Fields(field).setValue(Variant::Null());
}

void frmSUConfig::RemoveRow(ado::Recordset& row) {
  // An element leaves its list altogether; its code can be given again.
  row.Delete();
}

// The description comes first because the key box is disabled once a record is new or open.
QWidget* frmSUConfig::FirstField() const { return xDescr_; }

void frmSUConfig::ApplyEditState(int32_t state) {
  // The list is hidden only while no list is chosen.
  list()->setVisible(state != eEditNone);
  RecordEditor::ApplyEditState(state);
  if (state == eEditNewRecord || state == eEditOpen) {
    // Applied after the base, so it overrides whatever the base set for the key box.
    keyBox()->setEnabled(false);
    keyLabel()->setEnabled(false);
  }
}

void frmSUConfig::SetCommands(int32_t state) {
  // Any state but eEditNone goes to the shared handling; with no list chosen, the seven record
  // commands are turned off instead.
  if (state != eEditNone) {
    RecordEditor::SetCommands(state);
    return;
  }
  for (const char* word : {"New", "Find", "Next", "Prior", "Open", "Delete", "Print"})
    SetMenuState(QString::fromLatin1(word), false);
}

void frmSUConfig::DataChange(QWidget* changed) {
  // Changes to the chooser never mark the record as edited.
  if (changed == cboConfig_) return;
  RecordEditor::DataChange(changed);
}

}  // namespace tw
