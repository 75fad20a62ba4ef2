// The citation screens' fixture: the screen fixture with the citation library's screens
// registered, a seeded agency (lists, officers, ordinances, ticket books and the desktop's
// book) and short ways to reach the screens' controls and the stored rows.
#pragma once

#include <cstdint>
#include <string>

#include <QString>

#include "testsupport/ScreenTest.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QWidget;

namespace tw {
class frmOPCitations;
class frmOPDesktopBook;
}  // namespace tw

namespace tw::test {

/// The key that opens a new citation in the desktop book.
inline const Variant kNewOnDesktop = Variant::Array({Variant(0), Variant(0)});

class CitationFixture : public ScreenTest {
 protected:
  CitationFixture();
  void SetUp() override;

  frmOPCitations* Citations() const;

 public:
  // Reached from the tables of cases too.
  frmOPDesktopBook* DesktopBook() const;
  QWidget* Control(const char* name) const;
  QLineEdit* Box(const char* name) const;
  QComboBox* List(const char* name) const;
  QCheckBox* Tick(const char* name) const;

  /// Chooses the item whose text begins with `text` as a clerk would (a click).
  void Choose(const char* list, const QString& text);
  /// Types into a box as a clerk would: its text replaced by `text`, reported as an edit.
  void Type(const char* box, const QString& text);

 protected:
  void Exec(const std::string& sql);
  /// The first column of the first row ("-" for Null, "<none>" when there is no row).
  std::string One(const std::string& sql);
  /// A configuration element's UniqueID.
  int32_t Element(int32_t list, int32_t element);
  /// Whether a menu command is enabled ("Save", "Print", "New", ...).
  bool CommandOn(const char* command) const;

  /// Stores a citation with the seeded agency's choices; answers its UniqueID.
  int32_t StoreCitation(int32_t book, int32_t number, const std::string& tag, const std::string& citDate);
  /// Fills a new citation's required fields with valid choices (agency 1's first officer, the
  /// first ordinance, date 3/1/2010, plate ABC123).
  void FillRequired();
  /// The citation term and the plate term of the seeded database.
  QString CitationTerm() const;
  QString PlateTerm() const;

  /// A step that answers the program's message form and keeps its text in `*seen`.
  static int ReadMessage(QDialog& dialog, std::string* seen);
};

}  // namespace tw::test
