// frmOPCitations: the citation screen (mode 13). One citation at a time, by its book and
// number: a paper ticket entered at the desk from the desktop ticket book, or a stored one
// looked at and changed; its lists, its field visibility, its reactions to edits and its save.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "common/Variant.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/clsGenerics.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace ado {
class Recordset;
}

namespace tw {

/// The field key of a control name: from its first capital letter to the end, cut before
/// its first "_", upper-cased ("dCitDate" gives "CITDATE", "lObs1Date_Heading" "OBS1DATE");
/// the empty text when the name has no capital letter.
QString FieldKeyFromName(const QString& name);

/// The citation screen. SetupModeData takes (book, number): (0, 0) starts a new citation on
/// the desktop book; a book with number 0 a new citation in that book; a book and number the
/// stored citation (or a blank one under that number when none is stored).
class frmOPCitations : public ModeForm {
 public:
  frmOPCitations();
  ~frmOPCitations() override;

  void Form_Load() override;
  bool QueryChangeMode() override;
  void SetupModeData(const Variant& data) override;
  void Form_Resize() override;
  void NotifyMenu(const QString& command) override;
  void DataChange(QWidget* changed) override;

  /// Checks the fields, numbers a new citation and writes the row in one transaction, then
  /// offers the docket. Answers true only when the row was written; on false nothing was
  /// written and the edits stay on the screen (a problems box, a taken number, a full
  /// desktop book or a refusal of the database has been shown).
  bool SaveCitation();

  /// Fills a list by its control's name and selects the item `value` names (see the lists
  /// of the screen); raises tw::Error when a request it needs fails.
  void LoadCitationCombo(QComboBox* control, const Variant& value);

  /// 4 enables every control of the screen, 6 disables every one; any other value only
  /// becomes the state.
  void SetCitationEditState(int32_t state);

  /// The citation number shown (0 for a new one), its book, and whether edits are unsaved.
  int32_t CitationNo() const { return citationNo_; }
  int32_t BookNo() const { return bookNo_; }
  bool Modified() const { return modified_; }
  int32_t EditState() const { return editState_; }
  /// The recordset of the shown row (empty for a new citation); nullptr when none is held.
  std::shared_ptr<ado::Recordset> CitationRS() const { return citationRS_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void LoadCitation(int32_t book, int32_t citation);
  void ClearForNew(int32_t book, int32_t citation);
  void FillFromRow(ado::Recordset& rs);
  void ApplyStatusVisibility();
  void ApplyFieldVisibility();
  void OrdinanceChosen();
  bool QuerySaveCitation();
  void FindCitation();
  void PrintCitation();
  // A load that could not read all it shows leaves no part of a citation showing: every field
  // is emptied and disabled and nothing can be saved; when a wait for another program ended the
  // read, the mode manager takes the clerk back to the screen the open began from.
  void CloseAfterFailedLoad();

  // The save's parts.
  QString CheckFields(QWidget*& focus);
  void WriteColumns(ado::Recordset& rs);
  void OfferDocket(int32_t citationId);
  /// Adds the saved citation as the docket's next line, in a transaction of its own; when the
  /// line is not stored, says that the citation is saved but not on the docket, and why, and
  /// offers the line again (Retry) until it is stored or the clerk cancels.
  void AddToDocket(int32_t docket, int32_t citationId);
  void RereadStoredRow();

  // Builders of the screen's controls, each registering the control under its name.
  QLineEdit* Box(QGroupBox* frame, const char* name, const char* label, const QString& caption, int maxLength = 0);
  QComboBox* List(QGroupBox* frame, const char* name, const char* label, const QString& caption,
                  bool editable = false);
  QLabel* Label(QGroupBox* frame, const char* name, const QString& caption);
  void Place(QGroupBox* frame, QWidget* label, QWidget* control);
  QWidget* Named(const char* name) const;

  std::shared_ptr<ado::Recordset> citationRS_;
  int32_t bookNo_ = 0;
  int32_t citationNo_ = 0;
  bool loading_ = false;
  bool modified_ = false;
  bool loadFailed_ = false;
  // The lists the first load fills (agency, officer, location) were not all read: the next
  // load reads them again.
  bool listsUnread_ = false;
  int32_t editState_ = 0;
  clsGenerics generics_;
  std::vector<QWidget*> controls_;  // every control of the screen, frames and labels too

  QGroupBox *fraTicket, *fraStatus, *fraOwner, *fraOther, *fraFine;
  QComboBox *cboAgency, *cboOfficer, *cboOrdinance, *cboLocation, *cboOrigLocation, *cboZone, *cboState,
      *nExpMo, *nExpYr, *cboMake, *cboColor, *cboPlateTypeObserved, *cboResponse, *cboStatus, *cboVoided,
      *cboGender, *cboFineAllocation, *cboCourtAllocation;
  QLineEdit *cPlate, *dCitDate, *iCitTime, *nBook, *nSeq, *dObs1Date, *iObs1Time, *dObs2Date, *iObs2Time,
      *dTrialRequest, *iCourtTime, *dCourtDate, *dVoidDate, *cOwnerFName, *cOwnerMName, *cOwnerLName,
      *cOwnerAddr1, *cOwnerAddr2, *cOwnerCity, *cOwnerState, *cOwnerPostal, *tOwnerPhone, *tOwnerFax,
      *aOwnerEmail, *dBirthDate, *cDLNo, *mSetAmount, *mEarlyAmt, *mCourtAmt, *mPayments, *dLatePayDate;
  QCheckBox* chkArchived;
  QPlainTextEdit* sRemarks;
};

}  // namespace tw
