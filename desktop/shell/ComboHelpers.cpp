// Combo boxes filled from recordsets, searched, sized, dropped down and saved.
#include "desktop/shell/ComboHelpers.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QStandardItemModel>
#include <QVariant>
#include <QWidget>

#include "common/Variant.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/TypedWord.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

// What a drop-down showed when the clerk's choice began. Qt changes the current entry only once
// the choice is made (the dropped list moves a highlight of its own), so the entry current when
// the list drops, or when a key, click or wheel reaches the closed drop-down before Qt handles
// it, is the one shown; a choice the list's closing or such an input makes is the clerk's.
class ComboChoice : public QObject {
 public:
  ComboChoice(QComboBox& combo, std::function<void()> choose, std::function<bool()> mayLeave)
      : QObject(&combo), combo_(combo), choose_(std::move(choose)), mayLeave_(std::move(mayLeave)) {
    current_ = combo.currentIndex();
    combo.installEventFilter(this);
    // The list is the drop-down's own; installed after its own handling, this filter runs first.
    combo.view()->installEventFilter(this);
    combo.view()->viewport()->installEventFilter(this);
    popup_ = combo.view()->window();
    if (popup_ != combo.window()) popup_->installEventFilter(this);
    connect(&combo, &QComboBox::currentIndexChanged, this, [this](int index) {
      before_ = current_;
      current_ = index;
    });
    connect(&combo, &QComboBox::activated, this, [this](int index) { Chosen(index); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == popup_) {
      // The list makes its choice as it closes, on Enter (before any key reaches it) or a click.
      if (event->type() == QEvent::Show) shownAtInput_ = combo_.currentIndex();
      if (event->type() == QEvent::Hide) ByClerk();
      return false;
    }
    switch (event->type()) {
      case QEvent::ShortcutOverride:
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        if (!combo_.view()->isVisible()) shownAtInput_ = combo_.currentIndex();
        ByClerk();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void ByClerk() {
    if (byClerk_) return;
    byClerk_ = true;
    // The choice an input starts is made while Qt handles it: once it is handled, what follows
    // is no longer the clerk's.
    QMetaObject::invokeMethod(this, [this] { byClerk_ = false; }, Qt::QueuedConnection);
  }

  void Chosen(int index) {
    if (busy_) return;
    // A word typed into the drop-down chooses when it ends, from the entry shown as it began.
    const std::optional<int> wordBegan = TypedWord::ChoiceBegan(combo_);
    const bool byClerk = byClerk_ || wordBegan;
    const int shown = wordBegan ? *wordBegan : byClerk_ ? shownAtInput_ : before_;
    if (byClerk && index == shown) return;
    busy_ = true;
    if (!mayLeave_ || mayLeave_()) {
      choose_();
    } else {
      const bool blocked = combo_.blockSignals(true);
      combo_.setCurrentIndex(shown);
      combo_.blockSignals(blocked);
    }
    current_ = shownAtInput_ = combo_.currentIndex();
    busy_ = false;
  }

  QComboBox& combo_;
  QWidget* popup_ = nullptr;  // the window the list drops in
  std::function<void()> choose_;
  std::function<bool()> mayLeave_;
  int shownAtInput_ = -1;  // the entry shown when the clerk's last key, click or wheel came
  bool byClerk_ = false;   // an input of the clerk's is being handled
  int current_ = -1;       // the current entry, and the one before the last change
  int before_ = -1;
  bool busy_ = false;
};

}  // namespace

void FillCombo(QComboBox& combo, ado::Recordset& rs, std::string_view textField, std::string_view dataField) {
  combo.clear();
  if (!rs.Bof()) rs.MoveFirst();
  while (!rs.Eof()) {
    QString shown = Text(rs.Fields(textField).Value());
    QVariant data;
    if (!dataField.empty()) {
      const Variant& value = rs.Fields(dataField).Value();
      if (!value.isNull() && !value.isEmpty()) data = value.toLong();
    }
    combo.addItem(shown, data);
    rs.MoveNext();
  }
  combo.setCurrentIndex(-1);
}

int32_t ComboItemData(const QComboBox& combo, int index) {
  if (index < 0 || index >= combo.count()) return 0;
  QVariant data = combo.itemData(index);
  return data.isValid() ? data.toInt() : 0;
}

bool ComboFindItemData(QComboBox& combo, int32_t data) {
  for (int i = 0; i < combo.count(); ++i) {
    QVariant item = combo.itemData(i);
    if (item.isValid() && item.toInt() == data) {
      combo.setCurrentIndex(i);
      return true;
    }
  }
  combo.setCurrentIndex(-1);
  return false;
}

void WriteChoice(ado::Recordset& row, std::string_view column, const QComboBox& combo, const Variant& chosen) {
  if (combo.currentIndex() < 0 && row.EditMode() != ado::adEditAdd) return;
  row.Fields(column).setValue(chosen);
}

void WriteChoiceData(ado::Recordset& row, std::string_view column, const QComboBox& combo) {
  WriteChoice(row, column, combo, Variant(ComboItemData(combo, combo.currentIndex())));
}

bool ComboFindString(QComboBox& combo, const QString& text, bool exact) {
  // Without Qt::MatchCaseSensitive both searches ignore case.
  int index = combo.findText(text, exact ? Qt::MatchFixedString : Qt::MatchStartsWith);
  combo.setCurrentIndex(index);
  return index >= 0;
}

void SetComboDropHeight(QComboBox& combo, int height) {
  int row = combo.count() > 0 ? combo.view()->sizeHintForRow(0) : 0;
  if (row <= 0) row = combo.fontMetrics().height();
  int editHeight = combo.sizeHint().height();
  combo.setMaxVisibleItems(std::max(1, (height - editHeight) / row));
}

void ShowComboDropDown(QComboBox& combo) { combo.showPopup(); }

void OnComboChoice(QComboBox& combo, std::function<void()> choose, std::function<bool()> mayLeave) {
  TypedWord::Install();
  new ComboChoice(combo, std::move(choose), std::move(mayLeave));
}

namespace {

// The property of a drop-down whose entries' codes are searched too.
constexpr char kSearchesCodes[] = "searchesCodes";

// The code an entry's text ends with after its last " - ", or nothing.
QString CodeOf(const QString& text) {
  const qsizetype dash = text.lastIndexOf(QLatin1String(" - "));
  return dash < 0 ? QString() : text.mid(dash + 3);
}

// A list's entries matched, for the keyboard search of its dropped list, by their first letters
// before their codes (the text after their last " - ").
class CodeSearchModel : public QStandardItemModel {
 public:
  using QStandardItemModel::QStandardItemModel;

  QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                        Qt::MatchFlags flags) const override {
    if (role != Qt::DisplayRole || (flags & Qt::MatchTypeMask) != Qt::MatchStartsWith || !start.isValid())
      return QStandardItemModel::match(start, role, value, hits, flags);
    const Qt::CaseSensitivity cs = flags & Qt::MatchCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString wanted = value.toString();
    const int rows = rowCount(start.parent());
    QModelIndexList byText;
    QModelIndexList byCode;
    for (int i = 0; i < rows; ++i) {
      int row = start.row() + i;
      if (row >= rows) {
        if (!(flags & Qt::MatchWrap)) break;
        row -= rows;
      }
      const QModelIndex at = index(row, start.column(), start.parent());
      const QString text = at.data(role).toString();
      const QString code = CodeOf(text);
      if (text.startsWith(wanted, cs)) byText << at;
      else if (!code.isEmpty() && code.startsWith(wanted, cs)) byCode << at;
    }
    QModelIndexList found = byText + byCode;
    if (hits >= 0 && found.size() > hits) found.resize(hits);
    return found;
  }
};

}  // namespace

void ComboSearchCodesToo(QComboBox& combo) {
  combo.setModel(new CodeSearchModel(&combo));
  combo.setProperty(kSearchesCodes, true);
}

int ComboTypedEntry(const QComboBox& combo, const QString& typed) {
  if (typed.isEmpty()) return -1;
  const bool codes = combo.property(kSearchesCodes).toBool();
  const auto enabled = [&combo](int row) {
    return (combo.model()->flags(combo.model()->index(row, combo.modelColumn(), combo.rootModelIndex())) &
            Qt::ItemIsEnabled) != 0;
  };
  // The entries that begin with `wanted`: by their text, then by their code.
  const auto beginning = [&](const QString& wanted) {
    std::vector<int> byText;
    std::vector<int> byCode;
    for (int row = 0; row < combo.count(); ++row) {
      if (!enabled(row)) continue;
      const QString text = combo.itemText(row);
      if (text.startsWith(wanted, Qt::CaseInsensitive)) byText.push_back(row);
      else if (codes && CodeOf(text).startsWith(wanted, Qt::CaseInsensitive) && !CodeOf(text).isEmpty())
        byCode.push_back(row);
    }
    byText.insert(byText.end(), byCode.begin(), byCode.end());
    return byText;
  };
  if (const std::vector<int> found = beginning(typed); !found.empty()) return found.front();
  // One key pressed again and again, which no entry begins with, takes the entries that begin
  // with that key in turn.
  const QString upper = typed.toUpper();
  if (upper.size() > 1 && upper.count(upper.front()) == upper.size()) {
    const std::vector<int> turns = beginning(upper.left(1));
    if (!turns.empty()) return turns[static_cast<size_t>(upper.size() - 1) % turns.size()];
  }
  return -1;
}

}  // namespace tw
