// Combo boxes as every screen uses them: filled from a recordset with item data, searched
// by text or item data, sized and dropped down, what a save stores of one, and the one rule of
// a drop-down whose choice acts.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <QString>

class QComboBox;

namespace ado {
class Recordset;
}

namespace tw {

class Variant;

/// Replaces the items of `combo` by one item per record of `rs`, from its first record to
/// its end: the text of field `textField` (a Null shows as the empty text) and, when
/// `dataField` is not empty, that field's value as the item data (ComboItemData; a Null
/// gives no data). No item is selected afterwards. Raises what reading the recordset raises
/// (a missing field: ItemNotFound), leaving the items added so far. The recordset is left
/// at its end.
void FillCombo(QComboBox& combo, ado::Recordset& rs, std::string_view textField,
               std::string_view dataField = {});

/// The item data of item `index` as a 32-bit number; 0 for an item without data or an index
/// that has no item.
int32_t ComboItemData(const QComboBox& combo, int index);

/// Selects the first item whose item data is `data`, or no item when none has it; answers
/// whether one was found.
bool ComboFindItemData(QComboBox& combo, int32_t data);

/// Selects the first item whose text equals `text` (exact) or begins with it (not exact),
/// without regard to case, or no item when none matches; answers whether one was found.
bool ComboFindString(QComboBox& combo, const QString& text, bool exact);

/// What a save stores for drop-down `combo`: `chosen`, the value of the entry it shows, written
/// into `column` of `row`. A drop-down that shows no entry chose nothing: a stored record keeps
/// what the column holds (a value whose entry its list no longer offers, or never offered),
/// never none in its place unseen; only a record being added (`row` adding) takes `chosen`
/// then, the value of no entry. The clerk who chooses an entry stores it. Raises what setting
/// the field raises.
void WriteChoice(ado::Recordset& row, std::string_view column, const QComboBox& combo, const Variant& chosen);

/// WriteChoice of the shown entry's item data (ComboItemData) as a 32-bit number, 0 for none.
void WriteChoiceData(ado::Recordset& row, std::string_view column, const QComboBox& combo);

/// Makes the combo box, its edit part and its dropped list together, about `height` pixels
/// tall: the list shows as many rows as fit below the edit part (at least one).
void SetComboDropHeight(QComboBox& combo, int height);

/// Opens the combo box's drop-down list.
void ShowComboDropDown(QComboBox& combo);

/// Makes `choose` what the clerk's choice in `combo` does, for a drop-down whose choice acts
/// (it loads a list, or changes what the screen shows or keeps). Every drop-down whose choice
/// acts is connected through here rather than to QComboBox::activated, which Qt also signals
/// when the clerk closes the list on the entry it already showed.
///
/// A choice by the clerk (from the dropped list by Enter or a click, by the arrows, the wheel
/// or a word typed into the closed drop-down, which chooses when the word ends: TypedWord) of
/// the entry the drop-down showed when the choice began changes nothing: no reload, no question, no save. Another entry first asks `mayLeave`
/// when one is given (the screen's "Save changes?", as leaving the record asks): false puts the
/// drop-down back on the entry it showed, without a signal, and the typed work and the
/// keyboard stay where they are; true runs `choose` with the new entry current. A choice that
/// arrives while one is being handled is ignored. An activation that no key, click or wheel
/// began (the program's own) runs as a choice of another entry, put back onto the entry shown
/// before the last change. A drop-down that acts on currentIndexChanged already ignores a
/// choice of its shown entry and needs none of this.
void OnComboChoice(QComboBox& combo, std::function<void()> choose, std::function<bool()> mayLeave = {});

/// Lets typing in `combo` choose an entry by the code its text ends with after " - " as well
/// as by its first letters: an ordinance listed as "EXPIRED METER - 10.12.040" is chosen by
/// typing "10.12" or "EXP" (ComboTypedEntry), and its dropped list's keyboard search does the
/// same, an entry whose text begins with the typed text before one whose code does. Gives the
/// combo a model of its own: call it before filling the combo.
void ComboSearchCodesToo(QComboBox& combo);

/// The entry of `combo` that the text a clerk typed into it chooses, without regard to case: the
/// first entry whose text begins with `typed`; else, for a combo that searches codes too
/// (ComboSearchCodesToo), the first whose code begins with it; else, for one key typed again and
/// again ("EEE"), the entries that begin with that key in turn (the third for three presses,
/// wrapping); else none (-1), as for an empty text. Disabled entries are never chosen.
int ComboTypedEntry(const QComboBox& combo, const QString& typed);

}  // namespace tw
