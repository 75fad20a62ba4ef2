// A text pasted with Ctrl+V or dropped into a one-line box loses its line breaks and tabs
// there, in every kind of box: the rule letters of the shared edit-control behaviour, combo
// boxes with an edit line, a dialog's box under GuardPastes and a plain box no rule binds.
// A multi-line box keeps them.
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "desktop/shell/ModeForm.h"
#include "desktop/shell/clsGeneric.h"
#include "desktop/shell/clsGenerics.h"

namespace tw::test {
namespace {

enum class Kind {
  Tracked,     // a line box of a form whose controls the shared behaviour tracks
  TrackedCombo,
  Guarded,     // a dialog's box under clsGeneric::GuardPastes
  Plain,       // a line box of a window that no rule binds
  PlainCombo,
  MultiLine,   // a tracked multi-line box
  RichText,
};

struct PastedLinesCase {
  Kind kind;
  const char* name;
  int max;             // the box's limit; 0 for none
  const char* stored;  // what the program put into the box
  const char* clip;    // what Ctrl+V pastes and a drop drops at the box's end
  const char* after;
};

const PastedLinesCase kCases[] = {
    {Kind::Tracked, "cPlate", 0, "", "ab\r\ncd\tef", "AB CD EF"},
    {Kind::Tracked, "cOwnerLName", 0, "", "smith\r\n", "SMITH"},
    {Kind::Tracked, "cOwnerAddr1", 0, "12 ", "Elm St\r\nApt 4\r\n", "12 ELM ST APT 4"},
    {Kind::Tracked, "nBook", 0, "12", "34\r\n", "1234"},
    {Kind::Tracked, "nBook", 0, "12", "3\t4", "12"},  // the blank is no digit
    {Kind::Tracked, "mSetAmount", 0, "", "12.50\n", "12.50"},
    {Kind::Tracked, "dCitDate", 0, "", "12/25/2023\r\n", "12/25/2023"},
    {Kind::Tracked, "tOwnerPhone", 0, "", "(555)123-4567\r", "(555)123-4567"},
    {Kind::Tracked, "sRemarks", 0, "", "Blue car\r\nparked", "Blue car parked"},
    {Kind::Tracked, "aOwnerEmail", 5, "", "a@b.c\r\n", "a@b.c"},  // fits once the break is gone
    {Kind::Tracked, "aOwnerEmail", 5, "", "a@b\tc", "a@b c"},
    {Kind::Tracked, "aOwnerEmail", 5, "", "ab\tcdef", ""},  // too long as typing is
    {Kind::Tracked, "xLicence", 0, "", "D123\t456\n", "D123 456"},
    {Kind::TrackedCombo, "cboMake", 0, "", "chev\r\n", "CHEV"},
    {Kind::TrackedCombo, "nCount", 0, "", "12\n", "12"},
    {Kind::TrackedCombo, "xCity", 0, "", "Salem\tMA", "Salem MA"},
    {Kind::Guarded, "cTag", 0, "", "ab\r\ncd\tef", "AB CD EF"},
    {Kind::Guarded, "dFrom", 0, "", "1/2/2024\r\n", "1/2/2024"},
    {Kind::Plain, "", 0, "", "ab\r\ncd\tef\r\n", "ab cd ef"},
    {Kind::Plain, "", 0, "x", "\r\n", "x"},
    {Kind::PlainCombo, "", 0, "", "ab\r\ncd", "ab cd"},
    {Kind::MultiLine, "sRemarks", 0, "", "ab\ncd\tef\n", "ab\ncd\tef\n"},
    {Kind::RichText, "xNotes", 0, "", "ab\ncd", "ab\ncd"},
};

std::string KindName(Kind kind) {
  switch (kind) {
    case Kind::Tracked: return "tracked box";
    case Kind::TrackedCombo: return "tracked combo";
    case Kind::Guarded: return "guarded box";
    case Kind::Plain: return "plain box";
    case Kind::PlainCombo: return "plain combo";
    case Kind::MultiLine: return "multi-line box";
    case Kind::RichText: return "rich text box";
  }
  return "";
}

// One box of the case's kind on a window of its own, shown and active.
class BoxUnderTest {
 public:
  explicit BoxUnderTest(const PastedLinesCase& c) {
    auto* layout = new QVBoxLayout(&form_);
    const QString name = QString::fromLatin1(c.name);
    switch (c.kind) {
      case Kind::Tracked:
      case Kind::Guarded:
      case Kind::Plain:
        control_ = line_ = new QLineEdit(&form_);
        break;
      case Kind::TrackedCombo:
      case Kind::PlainCombo: {
        auto* combo = new QComboBox(&form_);
        combo->setEditable(true);
        control_ = combo;
        line_ = combo->lineEdit();
        break;
      }
      case Kind::MultiLine:
        control_ = plain_ = new QPlainTextEdit(&form_);
        break;
      case Kind::RichText:
        control_ = rich_ = new QTextEdit(&form_);
        rich_->setAcceptRichText(false);
        break;
    }
    control_->setObjectName(name);
    layout->addWidget(control_);
    if (line_ && c.max > 0) line_->setMaxLength(c.max);
    if (c.kind == Kind::Guarded) clsGeneric::GuardPastes(line_, name.at(0));
    if (c.kind != Kind::Plain && c.kind != Kind::PlainCombo && c.kind != Kind::Guarded) generics_.AddControls(&form_);
    form_.show();
    form_.activateWindow();
    QApplication::setActiveWindow(&form_);
    QApplication::processEvents();
    Store(QString::fromLatin1(c.stored));
  }

  void Store(const QString& text) {
    if (line_) line_->setText(text);
    else if (plain_) plain_->setPlainText(text);
    else rich_->setPlainText(text);
  }

  std::string Text() const {
    if (line_) return line_->text().toStdString();
    return (plain_ ? plain_->toPlainText() : rich_->toPlainText()).toStdString();
  }

  // The clerk's Ctrl+V at the end of the box.
  void PasteAtEnd(const QString& clip) {
    control_->setFocus();
    if (line_) line_->end(false);
    else if (plain_) plain_->moveCursor(QTextCursor::End);
    else rich_->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(clip);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
  }

  // A text dragged from another program and dropped at the end of the box.
  void DropAtEnd(const QString& text) {
    QWidget* target = line_ ? static_cast<QWidget*>(line_) : plain_ ? plain_->viewport() : rich_->viewport();
    QMimeData data;
    data.setText(text);
    const QPoint at(target->width() - 2, target->height() - 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
  }

  bool IsLine() const { return line_ != nullptr; }

 private:
  ModeForm form_;
  clsGenerics generics_;
  QWidget* control_ = nullptr;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* plain_ = nullptr;
  QTextEdit* rich_ = nullptr;
};

TEST(PastedLines, APasteIntoALineBoxIsOneLineThatMeetsTheBoxRules) {
  for (const PastedLinesCase& c : kCases) {
    SCOPED_TRACE(KindName(c.kind) + " " + c.name + " holding \"" + c.stored + "\"");
    BoxUnderTest box(c);
    box.PasteAtEnd(QString::fromLatin1(c.clip));
    EXPECT_EQ(box.Text(), c.after) << "Ctrl+V";
  }
}

TEST(PastedLines, ADropIntoALineBoxIsOneLineThatMeetsTheBoxRules) {
  for (const PastedLinesCase& c : kCases) {
    BoxUnderTest box(c);
    if (!box.IsLine()) continue;  // a multi-line box takes a drop where the mouse is
    SCOPED_TRACE(KindName(c.kind) + " " + c.name + " holding \"" + c.stored + "\"");
    box.DropAtEnd(QString::fromLatin1(c.clip));
    EXPECT_EQ(box.Text(), c.after) << "drop";
  }
}

TEST(PastedLines, AStoredTextWithABreakShowsAsStored) {
  const PastedLinesCase stored{Kind::Tracked, "cOwnerAddr1", 0, "", "", ""};
  BoxUnderTest box(stored);
  box.Store(QStringLiteral("12 ELM\tST"));
  EXPECT_EQ(box.Text(), "12 ELM\tST");
  const PastedLinesCase plain{Kind::Plain, "", 0, "", "", ""};
  BoxUnderTest other(plain);
  other.Store(QStringLiteral("a\r\nb"));
  EXPECT_EQ(other.Text(), "a\r\nb");
}

}  // namespace
}  // namespace tw::test
