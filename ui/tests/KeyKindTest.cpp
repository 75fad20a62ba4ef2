// One reading of keys for every key rule: what a key is, as X11 and the keypad deliver it.
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "ui/KeyKind.h"

namespace tw::test {
namespace {

// One key press as the display delivers it, with how it must read: name becomes the test's suffix,
// text is the event's UTF-8 text, and kind and accessKey are the expected answers.
struct KeyRow {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  // Passed to the event unchanged, so a control key's text such as "\x13" for Ctrl+S comes through
  // as it is.
  const char* text;  // UTF-8
  KeyKind kind;
  bool accessKey;
};

class KeyKindTest : public ::testing::TestWithParam<KeyRow> {};

// Each row builds one press event and checks all three readings of it.
TEST_P(KeyKindTest, ReadsTheKey) {
  const KeyRow& row = GetParam();
  const QKeyEvent press(QEvent::KeyPress, row.key, row.modifiers, QString::fromUtf8(row.text));
  EXPECT_EQ(KindOfKey(press), row.kind);
  // The typed text is the row's text only for a Character. The Ctrl+S row carries "\x13" and Enter
  // carries "\r", yet both expect an empty string because they are Commands.
  EXPECT_EQ(TypedText(press), row.kind == KeyKind::Character ? QString::fromUtf8(row.text) : QString());
  // In the table, only Alt+N is an access key; AltGr with Alt giving "ł" stays a Character.
  EXPECT_EQ(IsAccessKey(press), row.accessKey);
}

// A lone modifier, an unknown key with no text, and CapsLock all read as Modifier. Ctrl added to
// AltGr's "@" makes it a Command.
const KeyRow kRows[] = {
    {"a_letter", Qt::Key_A, Qt::NoModifier, "a", KeyKind::Character, false},
    {"Shift_and_a_letter", Qt::Key_A, Qt::ShiftModifier, "A", KeyKind::Character, false},
    {"a_keypad_digit", Qt::Key_5, Qt::KeypadModifier, "5", KeyKind::Character, false},
    {"a_blank", Qt::Key_Space, Qt::NoModifier, " ", KeyKind::Character, false},
    // X11: AltGr is the group switch; some maps give it Alt as well.
    {"AltGr_at_sign", Qt::Key_Q, Qt::GroupSwitchModifier, "@", KeyKind::Character, false},
    {"AltGr_and_Alt_l_stroke", Qt::Key_L, Qt::GroupSwitchModifier | Qt::AltModifier, "ł", KeyKind::Character, false},
    {"AltGr_Shift_o_acute", Qt::Key_O, Qt::GroupSwitchModifier | Qt::ShiftModifier, "Ó", KeyKind::Character, false},
    {"AltGr_euro", Qt::Key_E, Qt::GroupSwitchModifier, "€", KeyKind::Character, false},
    {"Shift_alone", Qt::Key_Shift, Qt::ShiftModifier, "", KeyKind::Modifier, false},
    {"Ctrl_alone", Qt::Key_Control, Qt::ControlModifier, "", KeyKind::Modifier, false},
    {"Alt_alone", Qt::Key_Alt, Qt::AltModifier, "", KeyKind::Modifier, false},
    {"AltGr_alone", Qt::Key_AltGr, Qt::NoModifier, "", KeyKind::Modifier, false},
    {"Mode_switch_alone", Qt::Key_Mode_switch, Qt::GroupSwitchModifier, "", KeyKind::Modifier, false},
    {"CapsLock", Qt::Key_CapsLock, Qt::NoModifier, "", KeyKind::Modifier, false},
    {"a_key_the_map_does_not_know", Qt::Key_unknown, Qt::NoModifier, "", KeyKind::Modifier, false},
    {"dead_acute", Qt::Key_Dead_Acute, Qt::NoModifier, "", KeyKind::Composing, false},
    {"dead_circumflex_with_AltGr", Qt::Key_Dead_Circumflex, Qt::GroupSwitchModifier, "", KeyKind::Composing, false},
    {"compose", Qt::Key_Multi_key, Qt::NoModifier, "", KeyKind::Composing, false},
    {"Alt_and_a_letter", Qt::Key_N, Qt::AltModifier, "n", KeyKind::Command, true},
    {"Ctrl_and_a_letter", Qt::Key_S, Qt::ControlModifier, "\x13", KeyKind::Command, false},
    {"Ctrl_AltGr_and_a_sign", Qt::Key_Q, Qt::ControlModifier | Qt::GroupSwitchModifier, "@", KeyKind::Command, false},
    {"Enter", Qt::Key_Return, Qt::NoModifier, "\r", KeyKind::Command, false},
    {"keypad_Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", KeyKind::Command, false},
    {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", KeyKind::Command, false},
    {"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", KeyKind::Command, false},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", KeyKind::Command, false},
    {"an_arrow", Qt::Key_Down, Qt::NoModifier, "", KeyKind::Command, false},
};

// The lambda names each case after its row, so each name must be unique and hold only letters,
// digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(, KeyKindTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<KeyRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw::test
