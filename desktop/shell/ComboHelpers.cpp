// Combo boxes filled from recordsets, searched, sized and dropped down.
#include "desktop/shell/ComboHelpers.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QStandardItemModel>
#include <QVariant>

#include "desktop/shell/FieldText.h"
#include "platform/ado/Recordset.h"

namespace tw {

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

namespace {

// A list's entries matched, for the keyboard search, by their first letters or by the code
// after their last " - ".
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
    QModelIndexList found;
    for (int i = 0; i < rows && (hits < 0 || found.size() < hits); ++i) {
      int row = start.row() + i;
      if (row >= rows) {
        if (!(flags & Qt::MatchWrap)) break;
        row -= rows;
      }
      const QModelIndex at = index(row, start.column(), start.parent());
      const QString text = at.data(role).toString();
      const qsizetype dash = text.lastIndexOf(QLatin1String(" - "));
      const QString code = dash < 0 ? QString() : text.mid(dash + 3);
      if (text.startsWith(wanted, cs) || (!code.isEmpty() && code.startsWith(wanted, cs))) found << at;
    }
    return found;
  }
};

}  // namespace

void ComboSearchCodesToo(QComboBox& combo) { combo.setModel(new CodeSearchModel(&combo)); }

}  // namespace tw
