// The citation detail block: a rule across the page and five columns side by side (status,
// citation, vehicle, owner, fines with the officer), shared by the citation listing and, as
// a variant, the court request listing.
#pragma once

#include <string>

#include "reports/engine/RptEngine.h"

namespace tw::rpt {

/// The agency's words the block prints, read once per run.
struct CitationBlockWords {
  std::string citation, officer, plate, ordinance, setFee, courtFee;
  /// Reads the words through the report broker.
  static CitationBlockWords Read();
};

/// The column headings printed in the page header under the frame's header.
PrintElementList CitationBlockHeadings(const CitationBlockWords& words);
/// The detail elements: the rule (0) and the five columns (1 to 5).
PrintElementList CitationBlockElements(const RptEngine& e);

/// The five texts of the current row, as the block composes them.
struct CitationBlockTexts {
  std::string status, citation, vehicle, owner, fines;
};
CitationBlockTexts ComposeCitationBlock(RptEngine& e, const CitationBlockWords& words);

/// The set fee and court fee lines of the row (a null amount prints empty after its word).
std::string FeeLines(RptEngine& e, const CitationBlockWords& words);
/// Agency, officer and response of the row, passed through CompactLines.
std::string OfficerLines(RptEngine& e);
/// The owner's name trimmed of its outer blanks, its address lines and, from `extra`, any
/// further lines: the owner column's common start.
std::string OwnerName(RptEngine& e);

/// The fines part of the fines and officer column: set fee, court fee and both allocation
/// groups, passed through CompactLines.
std::string FinesLines(RptEngine& e, const CitationBlockWords& words);

}  // namespace tw::rpt
