// The docket letters: invitations, disposition letters and worksheets of a docket's lines,
// each a template of the document engine filled from the line's joined row, printed on the
// letter printer and closed without saving. One letters session lasts from the first merge
// until the docket line screen is left; its printer is the one assigned to letters when it
// starts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QString>

class QToolBar;

namespace ado {
class Recordset;
}

namespace tw {

/// The three walks over a docket's lines.
enum class LetterWalk { Invitations, Dispositions, Worksheets };

/// The template of a disposition's letter (eDocTypes): L 6, N 7, M 8, J 9, R 10; 0 for a
/// code without a letter.
int32_t DispositionLetterType(const QString& code);

/// The owner's name and address block of a letter: the name, the two address lines and
/// "city state postal", empty parts and stray blanks squeezed out line by line.
std::string LetterOwnerText(const std::string& first, const std::string& middle, const std::string& last,
                            const std::string& addr1, const std::string& addr2, const std::string& city,
                            const std::string& state, const std::string& postal);

class DocketLetters {
 public:
  /// Whether a session is running, and the printer it prints on.
  bool Started() const { return printer_.has_value(); }
  QString Printer() const { return printer_.value_or(QString()); }
  /// Ends the session (the screen is left); the next merge starts a new one.
  void End() { printer_.reset(); }

  /// Walks the docket's lines (`lines`, the screen's editable line rows, widened to the whole
  /// docket when `line` is 0) and merges the documents of the walk: every line for 0, else
  /// the line of that number. Stamps InvitationDate (invitations) and LetterPrinted
  /// (disposition letters) as each line is done; a stamp that cannot be written is shown
  /// and ends the walk. Answers what the walk stored ("the invitation letters of lines 1 to 4
  /// are done and stamped"), empty when it stamped nothing.
  std::string Walk(LetterWalk walk, ado::Recordset& lines, int32_t docketNo, int32_t line);

  /// Fills, prints and closes one document of type `docType` for the line whose joined row
  /// `row` stands on (request 99's row). True when the document printed; every failure is
  /// shown in its box here.
  bool Merge(ado::Recordset& row, int32_t docketLine, int32_t docType);

 private:
  void Start();

  std::optional<QString> printer_;
};

/// The letters' three drop-down buttons added to the docket line screen's toolbar; a menu
/// entry calls `clicked` with its tag ("INVITE", "REPRINT-I", "DISPOSE", "REPRINT-D",
/// "WORKSHEET", "REPRINT-W").
void AddLetterButtons(QToolBar& toolbar, const std::function<void(const QString&)>& clicked);

/// The walk a menu tag starts, and whether it is a reprint of the selected line; nothing for
/// another tag.
std::optional<std::pair<LetterWalk, bool>> LetterCommand(const QString& tag);

/// "REPRINT-D" is enabled exactly for a line whose disposition has a letter that was printed.
void EnableReprintDisposition(QToolBar& toolbar, bool enabled);

}  // namespace tw
