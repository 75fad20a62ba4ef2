// The court request process (Major 4): the court request file, the court request letters,
// the court request listing, and the mark of what was sent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QString>

#include "desktop/processes/CitationExport.h"

namespace tw {

namespace documents {
class ILetterDocument;
}

class ProcCourtQuery : public clsCitationExport {
 public:
  /// The export file of the candidates as of the settings object's AsOfDate.
  bool Export() override;
  /// Reads the "REPORT" assignment and the two day counts, then 101 prints the letters,
  /// 102 previews the listing; any other number says it is not implemented.
  bool Report(int32_t& n) override;
  /// Moves the citations the file or the letters carried, still in status 4 or 7, to 9.
  bool Mark() override;

 protected:
  /// The letters document of the template at `path`, printing on `printerName`; nullptr when
  /// the template is missing or no template.
  virtual std::unique_ptr<documents::ILetterDocument> OpenLetters(const QString& path, const QString& printerName);

 private:
  void Letters();
  void Listing(const QString& printer, int32_t days);
};

/// The owner's name of a court letter: first, middle and last name, trimmed, double blanks
/// made single.
std::string CourtLetterName(const std::string& first, const std::string& middle, const std::string& last);
/// The owner's address of a court letter: its lines without empty lines or blanks at their
/// ends.
std::string CourtLetterAddress(const std::string& line1, const std::string& line2, const std::string& city,
                               const std::string& state, const std::string& postal);

}  // namespace tw
