// clsOpenSave: the program's open and save file dialogs. A caller sets the properties it
// needs, calls ShowOpen or ShowSave and reads FileName afterwards.
#pragma once

#include <cstdint>

#include <QString>

namespace tw {

/// Error number ShowSave raises when the user cancels and CancelError is set.
inline constexpr int32_t kCancelSelected = 32755;
/// Error number raised when FileName does not fit the dialog's file-name buffer.
inline constexpr int32_t kInvalidArgument = 5;

/// One file dialog's settings and, after a successful dialog, its results. The dialogs go
/// through the user-interface seam (UI().GetOpenFileName / GetSaveFileName).
class clsOpenSave {
 public:
  clsOpenSave();

  /// After a successful dialog: the 0-based position of the extension (the character after
  /// the last dot of the file's name) within the chosen path; 0 when the name has none.
  int16_t FileExt() const { return fileExt_; }
  void setFileExt(int16_t value) { fileExt_ = value; }

  /// Owner window handle as callers pass it; the seam chooses the dialog's parent itself.
  intptr_t hWnd() const { return hWnd_; }
  void sethWnd(intptr_t value) { hWnd_ = value; }

  /// Shows the open dialog. On success updates the result properties; on cancel changes
  /// nothing. Throws tw::Error kInvalidArgument when FileName is longer than MaxFileSize + 1.
  void ShowOpen();
  /// Shows the save dialog, as ShowOpen; on cancel, when CancelError is true, throws
  /// tw::Error 32755 "Cancel was selected" (source "Run-time error").
  void ShowSave();

  /// Size of the file-name buffer in characters, its terminating NUL included (260).
  int16_t MaxFileSize() const { return maxFileSize_; }
  void setMaxFileSize(int16_t value) { maxFileSize_ = value; }

  /// Folder the dialog starts in (the user's home folder at creation); after a successful
  /// dialog the folder of the chosen file, so that the object's next dialog starts there.
  QString InitDir() const { return initDir_; }
  void setInitDir(const QString& value) { initDir_ = value; }

  /// The dialog's option flags; kept as given (Qt's dialogs take none of them).
  int32_t Flags() const { return flags_; }
  void setFlags(int32_t value) { flags_ = value; }

  /// The file types as "description|pattern|description|pattern" ("Text|*.txt"); patterns
  /// within one type are separated by ";". Kept in the NUL-separated form (StoredFilter).
  QString Filter() const;
  void setFilter(const QString& value);
  /// The filter as kept: every "|" a NUL, ending in two NULs.
  QString StoredFilter() const { return filter_; }
  /// The filter in Qt's form: "description (patterns)" entries separated by ";;" ("*.*"
  /// becomes "*", which also matches names without a dot).
  QString QtFilter() const;

  /// The 1-based file type selected at start: QtFilter lists it first, since Qt's dialog
  /// starts on its first type (0 or out of range: the first). The seam does not report
  /// the type the user chose, so a dialog leaves it unchanged.
  int16_t FilterIndex() const { return filterIndex_; }
  void setFilterIndex(int16_t value) { filterIndex_ = value; }

  /// After a successful dialog: the chosen file's name without its folder.
  QString FileTitle() const { return fileTitle_; }
  void setFileTitle(const QString& value) { fileTitle_ = value; }

  /// The file the dialog proposes (relative names start in InitDir); after a successful
  /// dialog the chosen file's full path. Reads up to the first NUL.
  QString FileName() const;
  void setFileName(const QString& value) { fileName_ = value; }

  /// Caption of the dialog (empty: the program's title).
  QString DialogTitle() const { return dialogTitle_; }
  void setDialogTitle(const QString& value) { dialogTitle_ = value; }

  /// Extension (without the dot) the save dialog adds to a chosen name that has none.
  QString DefaultExt() const { return defaultExt_; }
  void setDefaultExt(const QString& value) { defaultExt_ = value; }

  /// Whether ShowSave raises kCancelSelected when the user cancels.
  bool CancelError() const { return cancelError_; }
  void setCancelError(bool value) { cancelError_ = value; }

  /// The filter of a "description|pattern" text in Qt's form (see QtFilter), with the
  /// 1-based type `first` moved to the front.
  static QString ToQtFilter(const QString& pipeFilter, int first = 1);

 private:
  void Show(bool save);

  int16_t fileExt_ = 0;
  intptr_t hWnd_ = 0;
  int16_t maxFileSize_ = 260;
  QString initDir_;
  int32_t flags_ = 0;
  QString filter_;
  int16_t filterIndex_ = 1;
  QString fileTitle_;
  QString fileName_;
  QString dialogTitle_;
  QString defaultExt_;
  bool cancelError_ = false;
};

}  // namespace tw
