// Filling and sizing list views: one row per record, each cell formatted by its field's
// type the same way on every screen.
#pragma once

#include <string>
#include <vector>

#include <QString>

class QTreeView;
class QTreeWidget;

namespace ado {
class Field;
class Recordset;
}  // namespace ado

namespace tw {

/// The text of one list cell for a field of the current record: money (whole-number fields
/// whose name holds AMT, AMOUNT, EXTPRICE or UNITPRICE, and currency fields) with two
/// decimals, other numbers rounded to whole numbers (0 shows nothing), dates in the
/// configured format (nothing at or before 1900-01-01; a time of day alone as a time),
/// texts as they are; numbers are padded on the left with blanks to the field's width.
/// A field type that has no display form shows the box "Unrecognized Datatype" and gives
/// the empty text. Raises what reading the field raises.
QString ListCellText(ado::Field& field);

/// Replaces every row of `list` by one row per record of `rs`, from its first record to its
/// end: column i shows the field named names[i] (ListCellText; " " for an empty text,
/// "??NAME??" for a name the recordset lacks), then sizes the columns (AutoSizeColumns).
/// Any other error shows its description in a box and ends the fill: the rows filled so far
/// stay and the columns keep their widths. The recordset is left at its end.
void FillListView(QTreeWidget& list, ado::Recordset& rs, const std::vector<std::string>& names);

/// Says on `list`, emptied, that the rows the request sent last was to read (`what`: "The
/// search") were not read, as that request's answer (Nothing) tells it: the clerk stopped its
/// wait for another program, the wait ran out, or the request failed (its box said why). No
/// row of an earlier read stays under it. The words show over the list until its rows change.
void ShowListNotRead(QTreeWidget& list, const QString& what);

/// The words ShowListNotRead put on `list`, while they show; empty otherwise.
QString ListNotReadWords(const QTreeWidget& list);

/// Goes through the recordset's fields one by one, reading and changing nothing.
void VisitFields(ado::Recordset& rs);

/// Sizes every column that has a header text to fit its contents and its header; columns
/// without a header text keep their width.
void AutoSizeColumns(QTreeView& list);

}  // namespace tw
