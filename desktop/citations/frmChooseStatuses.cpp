// The status chooser of the citation search.
#include "desktop/citations/frmChooseStatuses.h"

#include <cmath>
#include <optional>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "common/Variant.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/StartUp.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

// Boxes per grid column: the sixth status starts the second column.
constexpr int kRowsPerColumn = 5;

// The numeric value of a list entry or a box's tag; nullopt for a text that is no number.
std::optional<long long> NumberOf(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok) return std::nullopt;
  // Fractions are cut toward zero before the whole-number conversion, so a tag "3" and an entry
  // "3.9" compare as equal.
  return num::TryWhole<long long>(std::trunc(value));
}

}  // namespace

frmChooseStatuses::frmChooseStatuses(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      fraStatus(new QGroupBox(QStringLiteral("Statuses"), this)),
      template_(new QCheckBox(QStringLiteral("Outstanding"), fraStatus)),
      btnOK(new QPushButton(QStringLiteral("&OK"), this)),
      btnCancel(new QPushButton(QStringLiteral("&Cancel"), this)) {
  setObjectName(QStringLiteral("frmChooseStatuses"));
  setWindowTitle(QStringLiteral("Choose Statuses to include"));
  setModal(true);
  fraStatus->setObjectName(QStringLiteral("fraStatus"));
  template_->setObjectName(QStringLiteral("chkStatus"));
  // The template keeps index 0, so the boxes built from the list are numbered from 1.
  template_->setProperty("index", 0);
  template_->hide();
  btnOK->setObjectName(QStringLiteral("btnAction"));
  btnOK->setProperty("index", 0);
  btnOK->setDefault(true);
  btnCancel->setObjectName(QStringLiteral("btnAction"));
  btnCancel->setProperty("index", 1);

  auto* grid = new QGridLayout(fraStatus);
  grid->setHorizontalSpacing(fontMetrics().averageCharWidth() * 2);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fraStatus);
  layout->addLayout(buttons);
  // The fixed size makes the dialog grow to fit however many status columns are built, and the
  // user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnOK, &QPushButton::clicked, this, [this] { Pressed(QStringLiteral("OK")); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Pressed(QStringLiteral("CANCEL")); });
}

frmChooseStatuses::~frmChooseStatuses() = default;

void frmChooseStatuses::BuildStatusChecks() {
  // This is set before the request, so a read that failed is not tried again by a later Display on
  // the same dialog.
  built_ = true;
  for (QCheckBox* box : boxes_) delete box;
  boxes_.clear();
  auto rs = GetBroker().Request(bkrConfig_ConfigID, {Variant(eCfgCitationStatus), Variant("")}).as<ado::Recordset>();
  if (!rs) return;  // the broker has said why: a dialog without boxes, whose OK finds none ticked
  auto* grid = static_cast<QGridLayout*>(fraStatus->layout());
  int row = 0;
  int column = 1;
  for (; !rs->Eof(); rs->MoveNext()) {
    auto* box = new QCheckBox(Text(*rs, "Descr"), fraStatus);
    box->setObjectName(QStringLiteral("chkStatus"));
    // The index counts from 1, after the template's 0. The tag keeps the ElementID text that
    // Display matches and reports back.
    box->setProperty("index", static_cast<int>(boxes_.size()) + 1);
    box->setProperty("tag", Text(*rs, "ElementID"));
    // The row runs from 1 to 5 and then wraps. The sixth status moves to column 2, row 1, which is
    // grid cell (0, 1).
    if (++row > kRowsPerColumn) {
      ++column;
      row = 1;
    }
    grid->addWidget(box, row - 1, column - 1, Qt::AlignTop | Qt::AlignLeft);
    connect(box, &QCheckBox::clicked, this, [this] { UpdateOkState(); });
    boxes_.push_back(box);
  }
  rs->Close();
}

void frmChooseStatuses::UpdateOkState() {
  bool any = false;
  // OK is enabled only while some box is ticked. Both the boxes' own clicks and the ticks Display
  // makes call this.
  for (QCheckBox* box : boxes_) any = any || box->isChecked();
  btnOK->setEnabled(any);
}

void frmChooseStatuses::Pressed(const QString& tag) {
  // Display reads this tag after the modal run. Escape and closing the window reject without
  // passing through here, so the tag stays empty, which reads as a cancel.
  pressed_ = tag;
  if (tag == QLatin1String("OK")) accept();
  else reject();
}

bool frmChooseStatuses::Display(std::vector<std::string>& statuses) {
  if (!built_) BuildStatusChecks();
  // Every box starts unticked, so only the entries of the caller's current list end up ticked.
  for (QCheckBox* box : boxes_) box->setChecked(false);
  for (const std::string& entry : statuses) {
    const auto wanted = NumberOf(QString::fromStdString(entry));
    if (!wanted) continue;
    for (QCheckBox* box : boxes_) {
      // Matching is numeric on both sides, so "07" and "7" name the same status.
      if (NumberOf(box->property("tag").toString()) == wanted) {
        box->setChecked(true);
        UpdateOkState();  // a tick made here counts as a click
        break;
      }
    }
  }
  // Cleared before the run, so the tag from an earlier run cannot pass for this run's OK.
  pressed_.clear();
  UI().ExecDialog(*this);
  if (pressed_ != QLatin1String("OK")) return false;

  std::vector<std::string> chosen;
  for (QCheckBox* box : boxes_)
    if (box->isChecked()) chosen.push_back(std::to_string(*NumberOf(box->property("tag").toString())));
  if (chosen.empty()) {
    UI().MsgBox(QStringLiteral("No Statuses Selected"), vbOKOnly, QStringLiteral("Error"));
    return false;
  }
  statuses = std::move(chosen);
  return true;
}

}  // namespace tw
