// What the payment screens that find a citation share: their boxes, the citation search and
// its list, the early days they keep, and the tender list.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>

class QComboBox;
class QGroupBox;
class QPushButton;
class QLabel;
class QLineEdit;
class QObject;
class QTreeWidget;
class QWidget;

namespace ado {
class Recordset;
}

namespace tw {

/// A label named `name`.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption);
/// An edit box named `name` whose keys `filter` sees; an amount box ("m...") is right-aligned.
QLineEdit* MakeBox(QWidget* parent, QObject* filter, const char* name, int maxLength, bool readOnly = false);

/// A frame named `name`.
QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& caption);
/// A push button named `name`.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption);
/// The search result list `lvCitations`, whose keys `filter` sees.
QTreeWidget* MakeCitationList(QWidget* parent, QObject* filter);

/// The thirteen columns of a citation search result.
void SetCitationListHeaders(QTreeWidget& list);

/// The citation search (request 14) on the lookup boxes' values; nullptr when it failed.
std::shared_ptr<ado::Recordset> FindCitations(int32_t book, int32_t number, const QString& owner, const QString& tag,
                                              const QString& keywords);

/// Fills `list` from `found`, switches "Next", "Prior" and "Open" by whether it has rows and
/// selects and focuses the first row.
void ShowCitationResult(QTreeWidget& list, ado::Recordset& found);

/// After a search that answered nothing (FindCitations' nullptr): the list says that the search
/// was not read and lists nothing, and "Next", "Prior" and "Open" go off.
void ShowCitationsNotRead(QTreeWidget& list);

/// Writes the current row of `found` into the row of `list` that shows the same book and
/// number (a list filled by ShowCitationResult), so the list follows a posting.
void RefreshCitationRow(QTreeWidget& list, ado::Recordset& found);

/// Says that the search found nothing.
void SayNoCitations();

/// An agency that never set its early days (list 103 element 1) gets 30.
void KeepEarlyDays();

/// The payer boxes of a payment screen, each filling its column of the payment's Detail row.
struct PayerBoxes {
  QLineEdit *fName, *mName, *lName, *addr1, *addr2, *city, *state, *postal, *phone, *fax, *email;
};

/// Puts the owner of the citation `citation` is on into the payer boxes, each value cut to
/// what its column of `detail` (the citation's Detail rows) holds: the owner's columns are
/// wider than the payer's, and a payment must post whatever owner data the handhelds brought.
void LoadOwnerAsPayer(ado::Recordset& citation, ado::Recordset& detail, const PayerBoxes& boxes);

/// Closes and drops `rs` when it is open.
void CloseQuietly(std::shared_ptr<ado::Recordset>& rs);

/// Fills `combo` with the live elements of configuration list `list` ("TEXT: Descr", or the
/// description alone when the text is empty or the same), selecting `selectId`; unseen.
void FillCodeCombo(QComboBox& combo, int32_t list, int32_t selectId);
/// The tenders (list 900).
inline void FillTenderCombo(QComboBox& combo, int32_t selectId) { FillCodeCombo(combo, 900, selectId); }

}  // namespace tw
