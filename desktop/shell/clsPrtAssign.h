// The user's printer and paper-bin assignment per print category (reports, receipts,
// citations, letters), kept in the per-user settings; every printing routine asks it.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

namespace tw {

/// The assignment table of the current user. Creating one reads the saved assignments
/// (sections "ReportPrinters" and "ReportPaperBin"), so a new object always sees what was
/// saved last. Category IDs are compared and stored in upper case.
class clsPrtAssign {
 public:
  /// Loads the saved assignments of the current user.
  clsPrtAssign();

  /// The printer and paper bin of category `ReportID`: "DEFAULT" when it has no entry or an
  /// empty printer, bin 7 when it has no entry or bin 0.
  void GetAssignment(const QString& ReportID, QString& PrinterName, int16_t& PaperBin) const;

  /// Adds or replaces the category's entry (ID and printer upper-cased). With `Perm` it also
  /// saves the entry, or, for an empty printer, deletes the category's saved keys. A settings
  /// write that fails raises tw::Error.
  void Assign(const QString& ReportID, const QString& PrinterName, int16_t PaperBin, bool Perm);

  /// The category's printer; the system default printer's name when it has none, an empty
  /// one, or "DEFAULT".
  QString PrinterAssigned(const QString& ReportID) const;

  /// Assigns `printer` with paper bin 0 and saves it.
  void SetPrinterAssigned(const QString& ReportID, const QString& printer);

  /// The category's paper bin; the default printer's bin (automatic selection, 7) when it has
  /// no entry or bin 0.
  int16_t TrayAssigned(const QString& ReportID) const;

 private:
  struct Entry {
    QString ReportID;
    QString PrinterName;
    int16_t PaperBin = 0;
  };

  // The 1-based position of the category's entry; 0 when it has none.
  size_t FindAssignment(const QString& ReportID) const;

  std::vector<Entry> table_;
};

}  // namespace tw
