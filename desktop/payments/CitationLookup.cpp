// What the payment screens that find a citation share.
#include "desktop/payments/CitationLookup.h"

#include <exception>
#include <string>

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "broker/Broker.h"
#include "broker/ObjVal.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "common/Utf8.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"

namespace tw {

namespace {

// Written by KeepEarlyDays as a 16-bit value when the stored setting reads as zero.
constexpr int32_t kEarlyDaysDefault = 30;


}  // namespace

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption) {
  auto* lbl = new QLabel(caption, parent);
  // The object name set here is what findChild and style sheets match, so each screen can look its
  // widgets up by name.
  lbl->setObjectName(QString::fromLatin1(name));
  return lbl;
}

QLineEdit* MakeBox(QWidget* parent, QObject* filter, const char* name, int maxLength, bool readOnly) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  // A maxLength of zero or below keeps QLineEdit's own default limit.
  if (maxLength > 0) edit->setMaxLength(maxLength);
  // Only the first character of the name is tested: any name starting with a lowercase m gets
  // right-aligned text.
  if (name[0] == 'm') edit->setAlignment(Qt::AlignRight);
  edit->setReadOnly(readOnly);
  // The filter receives the box's events before the box does, which is how a screen sees its keys.
  edit->installEventFilter(filter);
  return edit;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& caption) {
  auto* frame = new QGroupBox(caption, parent);
  frame->setObjectName(QString::fromLatin1(name));
  return frame;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

QTreeWidget* MakeCitationList(QWidget* parent, QObject* filter) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QStringLiteral("lvCitations"));
  list->setRootIsDecorated(false);
  list->installEventFilter(filter);
  return list;
}

void SetCitationListHeaders(QTreeWidget& list) {
  // The order of these thirteen captions must match CitationListFields, which fills column i from
  // field i; four of them come from the vernacular table.
  list.setHeaderLabels({QStringLiteral("Book"), QStringLiteral("Seq"), QStringLiteral("Status"),
                        LookupVernacular(eVenAgency), QStringLiteral("Badge"), QStringLiteral("Issue Date"),
                        LookupVernacular(eVenOrdinance), LookupVernacular(eVenState), LookupVernacular(eVenPlate),
                        QStringLiteral("First Name"), QStringLiteral("Last Name"), QStringLiteral("Paid Date"),
                        QStringLiteral("Remarks")});
  // Only the header cells of Seq and Issue Date are right-aligned; the row cells are left as they
  // are.
  for (int column : {1, 5}) list.headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
}

std::shared_ptr<ado::Recordset> FindCitations(int32_t book, int32_t number, const QString& owner, const QString& tag,
                                              const QString& keywords) {
  // One empty-string value stands in every filter position that is left unused.
  const Variant empty(std::string{});
  // The arguments are positional: book is the fifth, number the sixth, owner the seventh, tag the
  // ninth and keywords the twelfth of fourteen.
  return GetBroker()
      .Request(bkrCitation_Filter_Ex,
               {empty, empty, Variant(0), empty, Variant(book), Variant(number), Variant(owner.toStdString()), empty,
                Variant(tag.toStdString()), empty, Variant(int16_t{0}), Variant(keywords.toStdString()),
                Variant(false), Variant(true)})
      .as<ado::Recordset>();
}

namespace {

// The columns of the citation list, in its order.
const std::vector<std::string>& CitationListFields() {
  // Built once and shared; RefreshCitationRow also relies on Book and Citation being columns 0 and
  // 1 when it matches rows.
  static const std::vector<std::string> fields{"Book",           "Citation",  "StatusDescr", "AgencyName", "Badge",
                                               "CitDate",        "OrdinancePrint", "StateCode", "Tag", "OwnerFName",
                                               "OwnerLName",     "PaidDate",  "Remarks"};
  return fields;
}

}  // namespace

void ShowCitationResult(QTreeWidget& list, ado::Recordset& found) {
  // The menu state comes from Eof on the recordset as it was handed over, read before FillListView
  // walks it.
  const bool rows = !found.Eof();
  for (const char* command : {"Next", "Prior", "Open"}) SetMenuState(QString::fromLatin1(command), rows);
  FillListView(list, found, CitationListFields());
  // With no rows nothing is selected and focus stays where it was.
  if (list.topLevelItemCount() > 0) {
    list.setCurrentItem(list.topLevelItem(0));
    list.setFocus();
  }
}

void ShowCitationsNotRead(QTreeWidget& list) {
  for (const char* command : {"Next", "Prior", "Open"}) SetMenuState(QString::fromLatin1(command), false);
  ShowListNotRead(list, QStringLiteral("The search"));
}

void RefreshCitationRow(QTreeWidget& list, ado::Recordset& found) {
  const std::vector<std::string>& fields = CitationListFields();
  // Book and number are trimmed on both sides of the comparison, so padding in the list or in the
  // recordset does not prevent a match.
  const QString book = ListCellText(found.Fields("Book")).trimmed();
  const QString number = ListCellText(found.Fields("Citation")).trimmed();
  for (int r = 0; r < list.topLevelItemCount(); ++r) {
    QTreeWidgetItem* row = list.topLevelItem(r);
    // Every row whose book and number match is rewritten, not only the first.
    if (row->text(0).trimmed() != book || row->text(1).trimmed() != number) continue;
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
      const QString text = ListCellText(found.Fields(fields[i]));
      // An empty value is written as a single space instead of an empty cell.
      row->setText(i, text.isEmpty() ? QStringLiteral(" ") : text);
    }
  }
}

void SayNoCitations() {
  // The vernacular word for a citation goes into both the message and its title.
  const QString citation = LookupVernacular(eVenCitation);
  UI().MsgBox(QStringLiteral("No ") + citation + QStringLiteral(" matches all of the specified search criteria."),
              vbInformation, QStringLiteral("Find ") + citation);
}

void KeepEarlyDays() {
  // When the request yields no object nothing is written; otherwise only a stored value whose Val
  // is 0 is replaced.
  auto early = GetBroker().Request(bkrConfig_Get_Value, {Variant(eCfgDays), Variant(eDaysEarly)}).as<ObjVal>();
  // Read as it stands, whatever its size: only a missing or zero setting is filled in here.
  if (early && Val(early->DefaultValue()) == 0)
    GetBroker().Request(bkrConfig_Set_Value,
                        {Variant(eCfgDays), Variant(eDaysEarly), Variant(static_cast<int16_t>(kEarlyDaysDefault))});
}

void LoadOwnerAsPayer(ado::Recordset& citation, ado::Recordset& detail, const PayerBoxes& boxes) {
  const struct {
    QLineEdit* box;
    const char* owner;
    const char* payer;
  } columns[] = {
      {boxes.email, "OwnerEMail", "EMail"},   {boxes.fax, "OwnerFax", "Fax"},       {boxes.phone, "OwnerPhone", "Phone"},
      {boxes.postal, "OwnerPostal", "Postal"}, {boxes.state, "OwnerState", "State"}, {boxes.city, "OwnerCity", "City"},
      {boxes.addr2, "OwnerAddr2", "Addr2"},   {boxes.addr1, "OwnerAddr1", "Addr1"}, {boxes.lName, "OwnerLName", "LName"},
      {boxes.mName, "OwnerMName", "MName"},   {boxes.fName, "OwnerFName", "FName"}};
  for (const auto& c : columns) {
    const std::string text = S(Text(citation, c.owner));
    // The payer column's defined size is the limit, so each value fits the Detail row it will be
    // posted into.
    const int32_t width = detail.Fields(c.payer).DefinedSize();
    // Cut between characters, never inside one: the width counts characters.
    size_t end = 0;
    // Takes one character per step until width characters are taken or the text ends; with plain
    // ASCII "Smithson" and a width of 5, end stops at 5 and the box gets "Smith".
    for (int32_t n = 0; n < width && end < text.size(); ++n) end += CharacterLength(text, end);
    c.box->setText(Q(text.substr(0, end)));
  }
}

void CloseQuietly(std::shared_ptr<ado::Recordset>& rs) {
  // A null pointer is left as it is.
  if (!rs) return;
  try {
    // Any std::exception from Close is swallowed, so the pointer is dropped even when closing
    // fails.
    rs->Close();
  } catch (const std::exception&) {
  }
  rs.reset();
}

void FillCodeCombo(QComboBox& combo, int32_t list, int32_t selectId) {
  // Signals stay blocked until quiet leaves scope, so clearing, filling and selecting fire no
  // currentIndexChanged handlers.
  const QSignalBlocker quiet(combo);
  combo.clear();
  // A null recordset leaves the combo empty.
  if (auto rs = GetBroker().Request(bkrConfig_ConfigID, {Variant(list), Variant("")}).as<ado::Recordset>()) {
    for (; !rs->Eof(); rs->MoveNext()) {
      // Each item carries its ElementID, narrowed to 32 bits, as item data; selectId names an item
      // by that value.
      combo.addItem(ConfigItemText(*rs), QVariant(num::Long(Val(rs->Fields("ElementID").Value()))));
    }
    rs->Close();
  }
  // A selectId of 0 leaves the combo with no current item.
  combo.setCurrentIndex(-1);
  if (selectId != 0) ComboFindItemData(combo, selectId);
}

}  // namespace tw
