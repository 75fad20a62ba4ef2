// The officer and user editor.
#include "desktop/setup/frmSUOfficers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "desktop/setup/SetupLayout.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

constexpr int kAuthTypes = 10;      // AuthType0 to AuthType9
// Boxes fill a column top to bottom; the seventh row read, k 6, lands at row 1, column 1.
constexpr int kBookTypeRows = 5;    // book-type boxes per column


// For example, 3 gives "AuthType3".
std::string AuthField(int n) { return "AuthType" + std::to_string(n); }

}  // namespace

// The subject is empty here; Form_Load fills it with the site's officer term.
frmSUOfficers::frmSUOfficers()
    : RecordEditor({QString(), QStringLiteral("Officers"), QStringLiteral("That officer badge number already exists."),
                    QStringLiteral("Are you sure you wish to delete this officer?"), "Officer"}) {
  setObjectName(QStringLiteral("frmSUOfficers"));
  auto* cboAgency = NewControl<QComboBox>(this, "cboAgency");
  auto* lvOfficers = NewControl<QTreeWidget>(this, "lvOfficers");
  auto* p = NewControl<QWidget>(this, "picDetails");
  auto* lBadge = NewLabel(p, "lBadge", QStringLiteral("Badge No"));
  auto* nBadge = NewBox(p, "nBadge", 15);
  auto* lFName = NewLabel(p, "lFName", QStringLiteral("First Name"));
  cFName_ = NewBox(p, "cFName", 30);
  auto* lMName = NewLabel(p, "lMName", QStringLiteral("Middle Name"));
  cMName_ = NewBox(p, "cMName", 30);
  auto* lLName = NewLabel(p, "lLName", QStringLiteral("Last Name"));
  cLName_ = NewBox(p, "cLName", 30);
  auto* lPassword1 = NewLabel(p, "lPassword1", QStringLiteral("Password"));
  cPassword_ = NewBox(p, "cPassword", 20);
  cPassword_->setEchoMode(QLineEdit::Password);
  auto* lAgain = NewLabel(p, "lAgain", QStringLiteral("Again"));
  cAgain_ = NewBox(p, "cAgain", 20);
  cAgain_->setEchoMode(QLineEdit::Password);
  auto* Label1 = NewLabel(p, "Label1", QStringLiteral("Level"));
  cboUserLevel_ = NewControl<QComboBox>(p, "cboUserLevel");
  fraBookTypes_ = NewControl<QGroupBox>(p, "fraBookTypes");
  fraBookTypes_->setTitle(QStringLiteral("Book Types"));
  bookGrid_ = new QGridLayout(fraBookTypes_);
  // A hidden template box; ApplyEditState hides it again after each state change.
  template_ = NewControl<QCheckBox>(fraBookTypes_, "chkBookType");
  template_->setText(QStringLiteral("Book Type"));
  template_->hide();

  auto* grid = new QGridLayout(p);
  int row = 0;
  // Seven label and control pairs take rows 0 to 6. The book-type frame takes row 7 across both
  // columns, and row 8 stretches.
  for (auto [label, box] : {std::pair<QWidget*, QWidget*>{lBadge, nBadge}, {lFName, cFName_}, {lMName, cMName_},
                            {lLName, cLName_}, {lPassword1, cPassword_}, {lAgain, cAgain_},
                            {Label1, cboUserLevel_}}) {
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row++, 1);
  }
  grid->addWidget(fraBookTypes_, row, 0, 1, 2);
  grid->setRowStretch(row + 1, 1);
  nBadge->setFixedWidth(90);
  p->setMinimumSize(401, 305);
  SetTabOrder({cboAgency, lvOfficers, nBadge, cFName_, cMName_, cLName_, cPassword_, cAgain_, cboUserLevel_});
  LayOut(this, cboAgency, lvOfficers, p);
  setMinimumSize(501, 305);
  // cboAgency is passed as the chooser beside the list; GroupKeyValue supplies its chosen agency
  // to ListRows and WriteFields.
  Frame(lvOfficers, cboAgency, nBadge, lBadge, p);
}

void frmSUOfficers::Form_Load() {
  // Only the subject changes, to the officer term; the other texts are kept.
  SetTexts({LookupVernacular(eVenOfficer), texts().findTitle, texts().duplicateKey, texts().deleteQuestion,
            texts().tableWord});
  RecordEditor::Form_Load();
}

std::vector<RecordEditor::Column> frmSUOfficers::Columns() const {
  return {{QStringLiteral("Badge"), "Badge"}, {QStringLiteral("First Name"), "FName"},
          {QStringLiteral("M"), "MName"}, {QStringLiteral("Last Name"), "LName"}};
}

std::shared_ptr<ado::Recordset> frmSUOfficers::GroupRows() {
  // The elements of the agency list, with no find text.
  return GetBroker().Request(bkrConfig_ConfigID, {Variant(int32_t{eCfgAgency}), Variant("")}).as<ado::Recordset>();
}

void frmSUOfficers::FillPanelCombos() {
  cboUserLevel_->clear();
  const char* levels[] = {"Handheld User", "Inquiries", "Cashier", "Updates", "Administer"};
  // Each level's data is its value, and the name comes from the array indexed by that value, from
  // eUserHandheld to eUserAdmin.
  for (int level = eUserHandheld; level <= eUserAdmin; ++level)
    cboUserLevel_->addItem(QString::fromLatin1(levels[level]), level);
  ShowPanel(false);
  // Boxes from an earlier fill are deleted before the book types are read again.
  for (auto& [id, box] : bookTypes_) delete box;
  bookTypes_.clear();
  auto types =
      GetBroker().Request(bkrConfig_ConfigID, {Variant(int32_t{eCfgBookType}), Variant("")}).as<ado::Recordset>();
  // When no recordset comes back there are no boxes at all.
  if (!types) return;
  int k = 0;
  // k counts every row read, skipped ones too, so a skipped row leaves an empty cell in the grid.
  for (; !types->Eof(); types->MoveNext(), ++k) {
    const int32_t id = types->Fields("ElementID").Value().toLong();
    if (id <= 0 || bookTypes_.count(id)) continue;  // no box of its own: kept as stored
    auto* box = NewControl<QCheckBox>(fraBookTypes_, "chkBookType");
    // The element id is kept on the box as its "Index" property.
    box->setProperty("Index", id);
    box->setText(FieldText(*types, "ElementText"));
    bookGrid_->addWidget(box, k % kBookTypeRows, k / kBookTypeRows);
    // Created after the shared handling took the form's controls: it reports here itself.
    connect(box, &QCheckBox::toggled, this, [this] {
      // Toggles made while Loading() or IsFillingFields() holds are not reported as edits.
      if (!Loading() && !IsFillingFields()) DataChange(nullptr);
    });
    box->installEventFilter(this);
    // A box created mid-edit is enabled only in the new and open states, like the rest of the
    // panel.
    box->setEnabled(EditState() == eEditNewRecord || EditState() == eEditOpen);
    bookTypes_[id] = box;
  }
}

QCheckBox* frmSUOfficers::BookTypeBox(int32_t elementId) const {
  const auto at = bookTypes_.find(elementId);
  // Null for an id that has no box.
  return at == bookTypes_.end() ? nullptr : at->second;
}

bool frmSUOfficers::AddAgency() {
  const QString agency = LookupVernacular(eVenAgency);
  // Adds an element to the agency list, with the titles and messages built from the site's agency
  // and officer terms.
  return AddListElement(eCfgAgency, QStringLiteral("New ") + agency, LookupVernacular(eVenOfficer),
                        QStringLiteral("Duplicate Code"), agency + QStringLiteral(" Code"));
}

std::shared_ptr<ado::Recordset> frmSUOfficers::ListRows(const QString& find) {
  // Officers of the agency chosen beside the list, narrowed by the find text.
  return GetBroker()
      .Request(bkrOfficer_Agency, {Variant(GroupKeyValue().toLong()), Variant(find.toStdString())})
      .as<ado::Recordset>();
}

std::string frmSUOfficers::KeyFilter(const QString& key) const {
  // The badge is trimmed and quoted through FilterText.
  return "Badge = " + FilterText(key.trimmed());
}

void frmSUOfficers::RememberIdentity(ado::Recordset& row) {
  // The record's UniqueID is its identity; a null agency is kept as 0.
  uniqueId_ = row.Fields("UniqueID").Value().toLong();
  const Variant& agency = row.Fields("AgencyID").Value();
  agencyId_ = agency.isNull() ? 0 : agency.toLong();
}

// Records are found again by UniqueID, not by badge.
std::string frmSUOfficers::IdentityFilter() const { return "UniqueID = " + std::to_string(uniqueId_); }

void frmSUOfficers::ForgetIdentity() {
  uniqueId_ = 0;
  agencyId_ = 0;
  // The book types without boxes belong to the forgotten officer, so they go too.
  unboxedTypes_.clear();
}

void frmSUOfficers::ShowFields(ado::Recordset& row) {
  keyBox()->setText(FieldText(row, "Badge"));
  cFName_->setText(FieldText(row, "FName"));
  cMName_->setText(FieldText(row, "MName"));
  cLName_->setText(FieldText(row, "LName"));
  // The stored password is never shown: empty boxes keep it.
  cPassword_->clear();
  cAgain_->clear();
  const Variant& level = row.Fields("UserLevel").Value();
  // A null level looks for 0. A level the combo lacks gives -1, leaving no choice shown.
  cboUserLevel_->setCurrentIndex(cboUserLevel_->findData(level.isNull() ? 0 : level.toLong()));
  // All boxes are cleared first, so only this officer's types end up checked.
  for (auto& [id, box] : bookTypes_) box->setChecked(false);
  unboxedTypes_.clear();
  for (int n = 0; n < kAuthTypes; ++n) {
    const Variant& value = row.Fields(AuthField(n)).Value();
    // Empty slots are skipped.
    if (value.isNull() || value.isEmpty()) continue;
    if (QCheckBox* box = BookTypeBox(value.toLong()))
      box->setChecked(true);
    else
      unboxedTypes_.push_back(value.toLong());  // kept, so that a save never drops it
  }
}

void frmSUOfficers::ClearFields() {
  // The badge and the book-type boxes are left as they are; the level returns to handheld user.
  for (QLineEdit* box : {cFName_, cMName_, cLName_, cPassword_, cAgain_}) box->clear();
  cboUserLevel_->setCurrentIndex(cboUserLevel_->findData(int(eUserHandheld)));
}

// Searches every agency (0) for the badge, keeps exact matches only, and answers true when a match
// belongs to another officer. The officer's own row, matched by uniqueId_, does not count. No
// recordset counts as not taken.
bool frmSUOfficers::BadgeTaken(const QString& badge) {
  auto rows = GetBroker().Request(bkrOfficer_Agency, {Variant(int32_t{0}), Variant(badge.toStdString())})
                  .as<ado::Recordset>();
  if (!rows) return false;
  rows->setFilter(KeyFilter(badge));
  for (; !rows->Eof(); rows->MoveNext())
    if (rows->Fields("UniqueID").Value().toLong() != uniqueId_) return true;
  return false;
}

bool frmSUOfficers::KeyTakenElsewhere(const QString& key) { return BadgeTaken(key); }

bool frmSUOfficers::CheckFields() {
  // Both password boxes are compared trimmed. For example, an opened officer with "x" typed only
  // in Again fails "Password required", while one with both boxes empty passes.
  const QString password = cPassword_->text().trimmed();
  const struct {
    bool fails;
    const char* message;
    QWidget* focus;
  } checks[] = {
      {cFName_->text().trimmed().isEmpty() && cLName_->text().trimmed().isEmpty(), "First or Last Name required",
       cFName_},
      // An opened officer saved with both boxes empty keeps the stored password.
      {password.isEmpty() && (EditState() == eEditNewRecord || !cAgain_->text().trimmed().isEmpty()),
       "Password required", cPassword_},
      {cAgain_->text().trimmed() != password, "Passwords do not match", cAgain_},
  };
  // The first failing check shows its message, takes the focus to its box and stops the save.
  for (const auto& check : checks) {
    if (!check.fails) continue;
    Tell(QString::fromLatin1(check.message));
    check.focus->setFocus();
    return false;
  }
  // Only a new officer can collide, since an opened officer's badge box is disabled.
  if (EditState() == eEditNewRecord && BadgeTaken(keyBox()->text().trimmed())) {
    Tell(texts().duplicateKey);
    return false;
  }
  return true;
}

void frmSUOfficers::WriteFields(ado::Recordset& row) {
  // An opened officer keeps its own agency; a new one joins the chosen one.
  if (row.EditMode() == ado::adEditAdd)
    row.Fields("AgencyID").setValue(Variant(uniqueId_ ? agencyId_ : GroupKeyValue().toLong()));
  row.Fields("Badge").setValue(Variant(keyBox()->text().toStdString()));
  row.Fields("FName").setValue(Variant(cFName_->text().toStdString()));
  row.Fields("MName").setValue(Variant(cMName_->text().toStdString()));
  row.Fields("LName").setValue(Variant(cLName_->text().toStdString()));
  const QString password = cPassword_->text().trimmed();
  // A password is written only when one was typed or the row is new; otherwise the stored one
  // stays.
  if (!password.isEmpty() || row.EditMode() == ado::adEditAdd)
    row.Fields("Password").setValue(Variant(password.toStdString()));
  // A level the list does not offer stays the officer's until the clerk chooses another.
  WriteChoiceData(row, "UserLevel", *cboUserLevel_);
  std::vector<int32_t> types;
  for (const auto& [id, box] : bookTypes_)
    if (box->isChecked()) types.push_back(id);
  // Types that have no box are appended after the checked ones, so they survive the save.
  types.insert(types.end(), unboxedTypes_.begin(), unboxedTypes_.end());
  // More than ten types raise SubscriptOutOfRange before any AuthType field is written.
  if (types.size() > static_cast<size_t>(kAuthTypes)) RaiseRuntime(err::SubscriptOutOfRange);
  // Slots beyond the list of types are nulled, so unchecked types are removed.
  for (int n = 0; n < kAuthTypes; ++n)
    row.Fields(AuthField(n)).setValue(n < static_cast<int>(types.size()) ? Variant(types[n]) : Variant::Null());
}

std::shared_ptr<ado::Recordset> frmSUOfficers::AllOfficers(BrokerTransaction& transaction) {
  // Every agency (0) and no find text; the transaction must report its requests worked, and a
  // missing recordset becomes an error.
  auto rows = GetBroker().Request(bkrOfficer_Agency, {Variant(int32_t{0}), Variant("")}).as<ado::Recordset>();
  RequireRequestsWorked(transaction);
  if (!rows) throw Error(err::InvalidProcedureCall, "The officers could not be read");
  return rows;
}

void frmSUOfficers::BeforeWrite(BrokerTransaction& transaction) {
  // Locks every live officer until the save ends (see AfterWrite).
  AllOfficers(transaction);
}

void frmSUOfficers::AfterWrite(BrokerTransaction& transaction) {
  // Without a live administrator nobody could reach the setup screens again.
  auto rows = AllOfficers(transaction);
  for (; !rows->Eof(); rows->MoveNext())
    if (rows->Fields("UserLevel").Value().toLong() == eUserAdmin) return;
  throw Error(0, "At least one officer must keep the Administer level.");
}

// The three names fill the list's columns after the badge.
QStringList frmSUOfficers::ListTexts() const { return {cFName_->text(), cMName_->text(), cLName_->text()}; }

void frmSUOfficers::NullFields(ado::Recordset& row) {
  // UniqueID is the only field left as it is.
  for (const char* field : {"AgencyID", "Badge", "FName", "MName", "LName", "Password", "UserLevel"})
    row.Fields(field).setValue(Variant::Null());
  for (int n = 0; n < kAuthTypes; ++n) row.Fields(AuthField(n)).setValue(Variant::Null());
}

QWidget* frmSUOfficers::FirstField() const { return cFName_; }

void frmSUOfficers::ApplyEditState(int32_t state) {
  RecordEditor::ApplyEditState(state);
  // Hidden again after the base has applied the state, so the template never appears as a box.
  template_->hide();
  if (state == eEditNewRecord || state == eEditOpen) {
    // The badge is fixed once accepted.
    keyBox()->setEnabled(false);
    keyLabel()->setEnabled(false);
  }
}

}  // namespace tw
