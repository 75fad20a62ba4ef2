// The notice-letter process (Major 3): the mail-merge file, the notice letters printed
// several to a page from the notice template, the audit list, and the mark of what was sent.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QStringList>

#include "desktop/processes/CitationExport.h"

namespace tw {

class ProcNICLetter : public clsCitationExport {
 public:
  /// Reads the notice-letter day count once, for every step of the run.
  ProcNICLetter();

  bool Export() override;
  /// 101 prints the notice letters, 102 the audit list; other numbers do nothing.
  bool Report(int32_t& n) override;
  /// Moves the citations the file or the letters carried, still in status 4, to 7.
  bool Mark() override;

 private:
  void Letters();
  void AuditList();

  int16_t days_ = 0;
};

/// The notices a page of a template holds: the number at the start of a "#UP" bookmark's
/// text, else the largest slot number of a "KEY__n" bookmark, at least 1.
int NoticesPerPage(const QStringList& bookmarks, const std::function<QString(const QString&)>& textOf);

}  // namespace tw
