/*
 * Builds the dialog in which a clerk fills in a report's parameters. Display asks the parameter
 * set for each position from 1 up, and AddRow makes one control per handled type, wiring its
 * change signal to write straight into that parameter's Value before applying any default. Print
 * and Preview go through Press, which accepts only after ValidateParms passes; Close rejects with
 * answer 0. One event filter on every control selects text on focus, rewrites a date box when it
 * is left, and screens keys by the kind of control.
 */
#include "desktop/processes/frmReportParms.h"

#include <algorithm>
#include <cctype>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Error.h"
#include "common/Text.h"
#include "desktop/processes/ProcessHelpers.h"
#include "common/MessageBox.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/clsGeneric.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "ui/UserInterface.h"
#include "reports/engine/clsParameters.h"

namespace tw {
namespace {

using namespace process;

// The ParmType values AddRow handles; a parameter of any other type gets no row.
constexpr int16_t kDateParm = 7;
constexpr int16_t kTextParm = 8;
constexpr int16_t kYesNoParm = 11;

bool IsKeyPress(QEvent* event) { return event->type() == QEvent::KeyPress; }

// Keys that move between fields pass every keystroke filter.
bool IsNavigation(const QKeyEvent* key) {
  switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    default:
      // A key without text, such as an arrow or a function key, also counts as navigation, so the
      // filters judge only printable keys.
      return key->text().isEmpty();
  }
}

// Copy, cut and paste act as the box's own menu does; the box's rules judge a paste.
bool IsClipboardKey(const QKeyEvent* key) {
  return key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste);
}

}  // namespace

std::string ExpandDigitDate(const std::string& text) {
  const size_t n = text.size();
  if (n < 5 || n > 8 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return text;
  }
  // An odd length has a one-digit month: 1252004 gives 1/25/2004, while 012504 gives 01/25/04; the
  // day is always the two digits after the month and the year is the rest.
  const size_t monthLength = (n == 5 || n == 7) ? 1 : 2;
  return text.substr(0, monthLength) + "/" + text.substr(monthLength, 2) + "/" + text.substr(monthLength + 2);
}

std::vector<std::pair<std::string, std::string>> SplitPossibleValues(const std::string& possibleValues) {
  std::vector<std::pair<std::string, std::string>> items;
  size_t start = 0;
  // The <= makes one more pass after a final ";", so its empty item raises; an empty input raises
  // on the first pass.
  while (start <= possibleValues.size()) {
    size_t end = possibleValues.find(';', start);
    if (end == std::string::npos) end = possibleValues.size();
    const std::string item = possibleValues.substr(start, end - start);
    if (item.empty()) throw Error(err::InvalidProcedureCall, "Invalid procedure call or argument", "frmReportParms");
    const size_t colon = item.find(':');
    if (colon != std::string::npos && item.find(':', colon + 1) == std::string::npos) {
      items.emplace_back(item.substr(0, colon), item.substr(colon + 1));
    } else {
      // With no colon, substr takes the whole item; with two or more, only the text before the
      // first, so "a:b:c" gives "a" as key and label.
      const std::string key = item.substr(0, colon);
      items.emplace_back(key, key);
    }
    start = end + 1;
  }
  return items;
}

frmReportParms::frmReportParms(QWidget* parent) : QDialog(parent) {
  setObjectName("frmReportParms");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* outer = new QHBoxLayout(this);
  grid_ = new QGridLayout();
  grid_->setVerticalSpacing(Px(this, 120));
  grid_->setAlignment(Qt::AlignTop);
  outer->addLayout(grid_, 1);
  auto* column = new QVBoxLayout();
  const char* captions[4] = {"&Print", "Pre&view", "&Setup", "&Close"};
  const char* tags[4] = {"PRINT", "PREVIEW", "SETUP", "CLOSE"};
  for (int i = 0; i < 4; ++i) {
    auto* button = new QPushButton(captions[i], this);
    button->setObjectName(QString("btnAction%1").arg(i));
    button->setProperty("Tag", tags[i]);
    button->setAutoDefault(false);
    button->setMinimumSize(Px(this, 975), Px(this, 495));
    column->addWidget(button);
    buttons_[i] = button;
  }
  column->addStretch(1);
  outer->addLayout(column);
  // The setup of a report's output has no action here: the button is shown but disabled.
  buttons_[2]->setEnabled(false);
  // Print answers 1 and Preview 2, each only once ValidateParms has passed.
  connect(buttons_[0], &QPushButton::clicked, this, [this] { Press(1); });
  connect(buttons_[1], &QPushButton::clicked, this, [this] { Press(2); });
  // Close skips validation and always answers 0.
  connect(buttons_[3], &QPushButton::clicked, this, [this] {
    answer_ = 0;
    reject();
  });
  // The widget handed over is the first row's control, or Print when no parameter made a row.
  RaiseWhenShown(*this, [this] { return rows_.empty() ? static_cast<QWidget*>(buttons_[0]) : rows_.front().control; });
}

int16_t frmReportParms::Display(const std::string& Title, rpt::clsParameters& Parms) {
  parms_ = &Parms;
  answer_ = 0;
  setWindowTitle(Q(Title));
  const int count = Parms.Count();
  // Slots are indexed by the 1-based parameter position, so slot 0 stays unused; only list rows
  // fill theirs.
  choices_.assign(static_cast<size_t>(count) + 1, {});
  for (int i = 1; i <= count; ++i) AddRow(i);

  QWidget* previous = nullptr;
  for (const Row& row : rows_) {
    if (previous) setTabOrder(previous, row.control);
    previous = row.control;
  }
  for (QPushButton* button : buttons_) {
    if (previous) setTabOrder(previous, button);
    previous = button;
  }
  if (!rows_.empty()) rows_.front().control->setFocus();

  // The design's size is the least; the rows and the Close button always fit.
  const QSize design(Px(this, 5610), Px(this, 2880));
  // With many rows the layout's minimum can exceed the design size; expandedTo takes the larger of
  // the two in each direction.
  setMinimumSize(design.expandedTo(layout()->minimumSize()));
  resize(minimumSize());

  UI().ExecDialog(*this);
  parms_ = nullptr;
  return answer_;
}

void frmReportParms::AddRow(int index) {
  auto parm = parms_->Parm(Variant(int32_t{index}));
  // A position with no parameter gets no row, so rows_ can be shorter than Count.
  if (!parm) return;
  QWidget* control = nullptr;
  bool isDate = false;
  const bool hasDefault = !parm->DefaultValue.isEmpty() && !parm->DefaultValue.isNull();
  if (parm->ParmType == kDateParm) {
    auto* box = new QLineEdit(this);
    box->setObjectName(QString("dParam%1").arg(index));
    box->setMaxLength(12);
    clsGeneric::GuardPastes(box, u'D');
    box->setFixedWidth(Px(this, 1215));
    // The default is rewritten in place in the caller's parameter before it fills the box.
    if (hasDefault) parm->DefaultValue = Variant(FormatDate(parm->DefaultValue));
    connect(box, &QLineEdit::textChanged, this, [parm](const QString& text) {
      // Text that DateOf cannot read leaves Value at its last readable date; ValidateParms judges
      // the box's text itself.
      if (auto serial = DateOf(Variant(text.toStdString()))) parm->Value = Variant::Date(*serial);
    });
    control = box;
    isDate = true;
  } else if (parm->ParmType == kTextParm && !parm->PossibleValues.empty()) {
    auto* list = new QComboBox(this);
    list->setObjectName(QString("sParam%1").arg(index));
    list->setMinimumWidth(Px(this, 2535));
    choices_[index] = SplitPossibleValues(parm->PossibleValues);
    int item = 0;
    // Each item's data is its 1-based position in choices_[index], which the change handler maps
    // back to the key.
    for (const auto& [key, label] : choices_[index]) list->addItem(Q(label), ++item);
    // With no item selected, the list shows empty text, which ValidateParms treats as blank.
    list->setCurrentIndex(-1);
    connect(list, &QComboBox::currentIndexChanged, this, [this, parm, list, index](int current) {
      if (current < 0) return;
      const int item = list->itemData(current).toInt();
      // With "A:Alpha;B:Beta", picking Beta gives item 2 and a Value of "B".
      parm->Value = Variant(choices_[index][item - 1].first);
    });
    control = list;
  } else if (parm->ParmType == kTextParm) {
    auto* box = new QLineEdit(this);
    box->setObjectName(QString("cParam%1").arg(index));
    // A Size of zero or less leaves Qt's default length.
    if (parm->Size > 0) box->setMaxLength(parm->Size);
    clsGeneric::GuardPastes(box, u'C');
    box->setFixedWidth(Px(this, 1215));
    connect(box, &QLineEdit::textChanged, this,
            [parm](const QString& text) { parm->Value = Variant(text.toStdString()); });
    control = box;
  } else if (parm->ParmType == kYesNoParm) {
    auto* check = new QCheckBox(this);
    check->setObjectName(QString("bParam%1").arg(index));
    connect(check, &QCheckBox::toggled, this,
            [parm](bool ticked) { parm->Value = Variant(int16_t{ticked ? int16_t{1} : int16_t{0}}); });
    control = check;
  } else {
    return;
  }
  auto* prompt = new QLabel(Q(parm->Prompt), this);
  prompt->setObjectName(QString("lParameter%1").arg(index));
  // The grid row comes from rows_ rather than from the index, so skipped parameters leave no gap.
  const int gridRow = static_cast<int>(rows_.size());
  grid_->addWidget(prompt, gridRow, 0);
  grid_->addWidget(control, gridRow, 1, Qt::AlignLeft);
  control->installEventFilter(this);
  rows_.push_back({index, control, isDate});

  // Defaults are applied after the signals are connected, so setting one also writes the
  // parameter's Value.
  if (!hasDefault) return;
  const Variant& def = parm->DefaultValue;
  if (auto* check = qobject_cast<QCheckBox*>(control)) {
    bool ticked = false;
    try {
      // A default that toBool cannot read leaves the box unticked; setChecked(false) on an
      // unticked box emits no toggle, so Value keeps its prior content.
      ticked = def.toBool();
    } catch (const Error&) {
    }
    check->setChecked(ticked);
  } else if (auto* list = qobject_cast<QComboBox*>(control)) {
    // A key that matches no item leaves the list unselected.
    const std::string key = def.toText();
    const auto& items = choices_[index];
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].first == key) {
        list->setCurrentIndex(static_cast<int>(i));
        break;
      }
    }
  } else if (auto* box = qobject_cast<QLineEdit*>(control)) {
    // The filter's upper-casing applies only to typed keys, so a text default keeps its case.
    box->setText(Q(def.toText()));
  }
}

void frmReportParms::Press(int16_t answer) {
  if (!ValidateParms()) return;
  answer_ = answer;
  accept();
}

bool frmReportParms::ValidateParms() {
  for (const Row& row : rows_) {
    auto parm = parms_->Parm(Variant(int32_t{row.index}));
    std::string text;
    bool canBeEmpty = true;
    if (auto* box = qobject_cast<QLineEdit*>(row.control)) {
      text = box->text().toStdString();
    } else if (auto* list = qobject_cast<QComboBox*>(row.control)) {
      text = list->currentText().toStdString();
    } else {
      canBeEmpty = false;  // a check box always has a state
    }
    // The required check applies only to boxes and lists; the first failing row takes the focus
    // and stops the check.
    if (canBeEmpty && TrimBlanks(text).empty() && parm->Required) {
      UI().MsgBox(Q(parm->Prompt + " is required"), vbOKOnly, "Parameter error");
      row.control->setFocus();
      return false;
    }
    if (row.isDate && !DateOf(Variant(text))) {
      UI().MsgBox(Q(parm->Prompt + " is not a valid date"), vbOKOnly, "Parameter error");
      row.control->setFocus();
      return false;
    }
  }
  return true;
}

void frmReportParms::LeaveDateBox(QLineEdit* box) {
  const std::string text = TrimBlanks(box->text().toStdString());
  if (text.empty()) return;
  // Typing 12504 and leaving gives 1/25/04, which FormatDate then rewrites in the program's date
  // form.
  const std::string formatted = FormatDate(Variant(ExpandDigitDate(text)));
  if (DateOf(Variant(formatted))) {
    box->setText(Q(formatted));
    return;
  }
  // An entry that is no date stays as typed, for the clerk to mend. Left for one of the
  // buttons, it is told once, by that button's own check of the parameters.
  QWidget* to = QApplication::focusWidget();
  if (std::find(std::begin(buttons_), std::end(buttons_), to) != std::end(buttons_)) return;
  UI().MsgBox("Invalid Date", vbOKOnly, QString());
}

bool frmReportParms::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QLineEdit*>(watched);
  const bool isDateBox = box && box->objectName().startsWith("dParam");
  if (event->type() == QEvent::FocusIn && box) {
    // The selection is queued with singleShot, so it is made after the focus change has been
    // handled.
    QTimer::singleShot(0, box, &QLineEdit::selectAll);
  } else if (event->type() == QEvent::FocusOut && isDateBox) {
    LeaveDateBox(box);
  } else if (IsKeyPress(event)) {
    // A key that MoveOnAtEnter handles is consumed here.
    if (MoveOnAtEnter(event)) return true;
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsNavigation(key) || IsClipboardKey(key)) return QDialog::eventFilter(watched, event);
    const QString typed = key->text();
    if (isDateBox) {
      // A date box takes only digits, "-", "/" and Backspace; any other printable key is
      // swallowed.
      const bool passes = key->key() == Qt::Key_Backspace || typed == "-" || typed == "/" ||
                          (typed.size() == 1 && typed[0].isDigit());
      if (!passes) return true;
    } else if (box) {
      // In a text box a lower-case letter is inserted upper-cased in place of the key; other
      // characters pass unchanged.
      if (typed.size() == 1 && typed[0] >= 'a' && typed[0] <= 'z') {
        box->insert(typed.toUpper());
        return true;
      }
    } else if (qobject_cast<QCheckBox*>(watched)) {
      // A check box swallows every printable key but Space, which toggles it.
      if (key->key() != Qt::Key_Space) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tw
