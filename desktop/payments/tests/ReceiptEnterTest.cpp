// A run of Enters on the two receipt screens: from any box of a typed payment it walks the
// payment's boxes only (from the last back to the first), so it never reaches the search's
// buttons or list, whose "Save changes?" would post the payment and print its receipt by its
// default Yes. "Save changes?" reached another way and cancelled leaves the typed payment on
// the screen and the keyboard in it. Ctrl+S still posts, once. Every key is a real key event
// on the widget that holds the focus; each box the program shows is answered as a clerk who
// only presses Enter answers it (its default button).
#include <algorithm>
#include <functional>
#include <string>

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "common/Variant.h"
#include "desktop/payments/frmOPMisc.h"
#include "desktop/payments/frmOPQuick.h"
#include "desktop/payments/tests/PaymentScreenFixture.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/ScriptedUser.h"
#include "testsupport/TableSnapshot.h"

namespace tw::test {
namespace {

constexpr int kEnters = 30;

QStringList Payer() {
  return {"cFName", "cMName", "cLName", "cAddr1", "cAddr2", "cCity",
          "cState", "cPostal", "tPhone", "tFax",  "aEmail"};
}

// One receipt screen: how a clerk types a cash payment on it, and what the payment is.
struct Desk {
  const char* name;
  int32_t mode;
  // The boxes of a cash payment, in the order of the Enter walk.
  QStringList boxes;
  // The amount typed, as the box shows it once left.
  QString amount;
};

const Desk kRapid{"rapid entry", 15,
                  QStringList{"chkAmt_0", "chkAmt_1", "chkAmt_2", "chkAmt_3", "dReceiptDate", "cboTender", "mTender"} +
                      Payer() + QStringList{"sRemarks", "chkReceipt"},
                  QStringLiteral("25.00")};
const Desk kMisc{"miscellaneous receipts", 20,
                 QStringList{"mUnitPrice", "cboItemCode", "fQty", "dReceiptDate", "cboTender", "mTender", "chkReceipt"} +
                     Payer() + QStringList{"sRemarks"},
                 QStringLiteral("5.00")};

class ReceiptEnterTest : public PaymentScreenFixture {
 protected:
  void SetUp() override {
    PaymentScreenFixture::SetUp();
    // Every box the program shows gets its default button, as Enter gives it.
    user.AnswerUnscripted({});
  }

  // Rapid Entry from the menu on citation 12/`number`: Tab to the book, `12`, Tab, the number,
  // Alt+A, Enter on the row found; then `Cash`, Enter, `25`. Nullptr when the screen does not
  // get there.
  ReceiptForm* TypeRapidPayment(int32_t number) {
    citation_ = StoreCitation(number);
    ActivateForKeys(main);
    if (!ChangeMode(15)) return nullptr;
    auto* screen = Screen<frmOPQuick>(15);
    EXPECT_EQ(FocusName().toStdString(), "cOwner");
    PressKeys(QStringLiteral("Tab ×2"));
    TypeText(QStringLiteral("12"));
    PressKey(QStringLiteral("Tab"));
    TypeText(QString::number(number));
    PressKeys(QStringLiteral("Alt+A"));
    EXPECT_EQ(FocusName().toStdString(), "lvCitations");
    PressKey(QStringLiteral("Enter"));
    if (screen->ViewState() != 2) return nullptr;
    return TypePayment(screen, QStringLiteral("25"));
  }

  // Miscellaneous Receipts from the menu, Ctrl+N, Tab to the tender; `Cash`, Enter, `5`.
  ReceiptForm* TypeMiscReceipt() {
    ActivateForKeys(main);
    if (!ChangeMode(20)) return nullptr;
    auto* screen = Screen<frmOPMisc>(20);
    PressKeys(QStringLiteral("Ctrl+N"));
    if (screen->ViewState() != 2) return nullptr;
    EXPECT_EQ(FocusName().toStdString(), "fQty");
    PressKeys(QStringLiteral("Tab ×2"));
    return TypePayment(screen, QStringLiteral("5"));
  }

  ReceiptForm* Type(const Desk& desk) {
    return desk.mode == 15 ? TypeRapidPayment(++number_) : TypeMiscReceipt();
  }

  ReceiptForm* TypePayment(ReceiptForm* screen, const QString& amount) {
    if (FocusName() != QLatin1String("cboTender")) return nullptr;
    // The list forgets the letters the case before typed into it, as the pause between two
    // clerks' payments makes it forget them.
    screen->cboTender->view()->keyboardSearch(QString());
    TypeText(QStringLiteral("Cash"));
    PressKey(QStringLiteral("Enter"));
    if (FocusName() != QLatin1String("mTender")) return nullptr;
    TypeText(amount);
    return screen;
  }

  // The payments stored: Rapid Entry's on the citation typed last, Miscellaneous Receipts'.
  int Payments(const Desk& desk) {
    return std::stoi(One(desk.mode == 15 ? "select count(*) from Detail where TransAmt < 0 and CitationUnique = " +
                                               std::to_string(citation_)
                                         : std::string("select count(*) from Detail where CitationUnique = 0")));
  }

  bool Modified(const Desk& desk) const {
    return desk.mode == 15 ? Screen<frmOPQuick>(15)->Modified() : Screen<frmOPMisc>(20)->Modified();
  }
  int32_t ViewState(const Desk& desk) const {
    return desk.mode == 15 ? Screen<frmOPQuick>(15)->ViewState() : Screen<frmOPMisc>(20)->ViewState();
  }

  // The typed payment is on the screen as typed, not stored, and the keyboard is in it.
  void ExpectTypedPaymentShown(const Desk& desk, ReceiptForm& screen) {
    EXPECT_EQ(ViewState(desk), 2);
    EXPECT_TRUE(Modified(desk));
    EXPECT_TRUE(screen.fraPayment->isVisible());
    EXPECT_EQ(screen.cboTender->currentText().toStdString(), "Cash");
    EXPECT_EQ(screen.mTender->text().toStdString(), desk.amount.toStdString());
    EXPECT_TRUE(desk.boxes.contains(FocusName())) << FocusName().toStdString();
  }

  // Presses `times` Enters of each kind (Return, then the keypad's) on whatever holds the
  // focus. Answers where the walk first left the payment ("" when it never did); `reached`
  // gathers the boxes it stopped in.
  QString EnterRun(const Desk& desk, int times, QStringList* reached = nullptr) {
    QString left;
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
      for (int i = 0; i < times; ++i) {
        QWidget* at = QApplication::focusWidget();
        if (!at) return left.isEmpty() ? QStringLiteral("nowhere") : left;
        QTest::keyClick(at, static_cast<Qt::Key>(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        const QString now = FocusName();
        if (reached && !reached->contains(now)) *reached << now;
        if (left.isEmpty() && !desk.boxes.contains(now))
          left = QStringLiteral("%1 at %2 %3").arg(now, key == Qt::Key_Enter ? "keypad Enter" : "Return").arg(i + 1);
      }
    }
    return left;
  }

  // Ctrl+S posts the payment once and prints its receipt once.
  void ExpectCtrlSPostsOnce(const Desk& desk) {
    const int payments = Payments(desk);
    const size_t printed = PrintedCount();
    EXPECT_EQ(PressKeys(QStringLiteral("Ctrl+S")), QStringList());
    EXPECT_EQ(Payments(desk), payments + 1);
    EXPECT_EQ(PrintedCount(), printed + 1);
    EXPECT_FALSE(Modified(desk));
    EXPECT_EQ(ViewState(desk), 1);
  }

  // Back to the idle screen; a payment still typed is dropped (No).
  void Leave(const Desk& desk) {
    if (Modified(desk)) user.Then({"Save changes?", vbNo});
    EXPECT_TRUE(ChangeMode(3));
  }

  TableSnapshot tables;
  int32_t number_ = 100;
  int32_t citation_ = 0;
};

// From each box of a typed cash payment on both screens: Return ×30 and keypad Enter ×30 stay
// in the payment and go round all of it, ask nothing, store nothing and print nothing; the
// payment is still shown as typed; then Ctrl+S posts it once.
TEST_P(ReceiptEnterTest, EntersFromEveryBoxOfATypedPaymentStayInItAndOnlyCtrlSPostsIt) {
  for (const Desk* desk : {&kRapid, &kMisc}) {
    for (const QString& box : desk->boxes) {
      SCOPED_TRACE(std::string(desk->name) + " from " + box.toStdString());
      ReceiptForm* screen = Type(*desk);
      auto* start = screen ? screen->findChild<QWidget*>(box) : nullptr;
      if (!start) {
        ADD_FAILURE() << "the payment was not typed";
        Leave(*desk);
        continue;
      }
      start->setFocus(Qt::TabFocusReason);
      EXPECT_EQ(FocusName().toStdString(), box.toStdString());
      const auto before = tables.Take(*db());
      const size_t printed = PrintedCount();
      const size_t prompts = user.size();
      QStringList reached;
      EXPECT_EQ(EnterRun(*desk, kEnters, &reached).toStdString(), "");
      std::vector<std::string> asked;
      for (size_t i = prompts; i < user.size(); ++i) asked.push_back(user.shown(i).text);
      EXPECT_EQ(asked, std::vector<std::string>());
      EXPECT_EQ(TableSnapshot::Changed(before, tables.Take(*db())), std::vector<std::string>());
      EXPECT_EQ(PrintedCount(), printed);
      // Round the whole payment, and nowhere else.
      QStringList all = desk->boxes;
      all.sort();
      reached.sort();
      EXPECT_EQ(reached.join(u' ').toStdString(), all.join(u' ').toStdString());
      ExpectTypedPaymentShown(*desk, *screen);
      ExpectCtrlSPostsOnce(*desk);
      Leave(*desk);
    }
  }
}

// "Save changes?" reached by the search's access key, by Enter on Search or Space on Clear
// after a Tab to them, by Shift+Tab onto the list, by leaving the screen from the menu and by
// New: Cancel leaves the typed payment on the screen and the keyboard back in it, so the Enters
// that follow stay in the payment; then Ctrl+S posts once.
TEST_P(ReceiptEnterTest, CancelOnSaveChangesKeepsThePaymentAndTheKeyboardInIt) {
  const struct {
    const Desk* desk;
    // Keys as PressKeys writes them; "Tab to X" and "Shift+Tab to X" press Tab (Shift+Tab)
    // until X has the focus.
    const char* keys;
  } cases[] = {
      {&kRapid, "Alt+A"},           {&kRapid, "Tab to btnSearch, Enter"},  {&kRapid, "Tab to btnClear, Space"},
      {&kRapid, "Shift+Tab to lvCitations"}, {&kRapid, "Alt+O, E"},
      {&kMisc, "Alt+A"},            {&kMisc, "Tab to btnSearch, Enter"},   {&kMisc, "Tab to btnClear, Space"},
      {&kMisc, "Shift+Tab to lvDetails"},    {&kMisc, "Alt+O, E"},          {&kMisc, "Ctrl+N"},
  };
  for (const auto& c : cases) {
    const Desk& desk = *c.desk;
    SCOPED_TRACE(std::string(desk.name) + ": " + c.keys);
    ReceiptForm* screen = Type(desk);
    if (!screen) {
      ADD_FAILURE() << "the payment was not typed";
      Leave(desk);
      continue;
    }
    // Start from the first box of the payment, where Shift+Tab leaves it.
    screen->findChild<QWidget*>(desk.boxes.first())->setFocus(Qt::TabFocusReason);
    const auto before = tables.Take(*db());
    const size_t printed = PrintedCount();
    const size_t prompts = user.size();
    user.Then({"Save changes?", vbCancel});
    for (const QString& part : QString::fromLatin1(c.keys).split(QStringLiteral(", "))) {
      if (!part.contains(QStringLiteral(" to "))) {
        EXPECT_TRUE(PressKey(part)) << part.toStdString();
        continue;
      }
      const QString target = part.section(QStringLiteral(" to "), 1);
      const QString key = part.section(QStringLiteral(" to "), 0, 0);
      for (int i = 0; i < 60 && FocusName() != target && user.remaining() > 0; ++i) PressKey(key);
    }
    ASSERT_EQ(user.remaining(), 0u) << "no \"Save changes?\"";
    ExpectTypedPaymentShown(desk, *screen);
    EXPECT_EQ(EnterRun(desk, kEnters).toStdString(), "");
    EXPECT_EQ(user.size(), prompts + 1);
    EXPECT_EQ(TableSnapshot::Changed(before, tables.Take(*db())), std::vector<std::string>());
    EXPECT_EQ(PrintedCount(), printed);
    ExpectTypedPaymentShown(desk, *screen);
    ExpectCtrlSPostsOnce(desk);
    Leave(desk);
  }
}

// The boxes as a window manager shows them: while one is open the main window is not active
// (its keyboard stays with the control that had it), and once it has closed the manager
// activates the main window again at its own time, here the next turn of the event loop, which
// may come inside the save that Yes started: the keyboard goes back to that control.
class ManagedBoxes : public ScriptedUser {
 public:
  explicit ManagedBoxes(QWidget& main) : main_(&main) {}
  int32_t ShowMsgBox(const QString& prompt, int32_t style, const QString& title) override {
    QApplication::setActiveWindow(nullptr);
    const int32_t answer = ScriptedUser::ShowMsgBox(prompt, style, title);
    QTimer::singleShot(0, main_, [this] { QApplication::setActiveWindow(main_); });
    return answer;
  }

 private:
  QPointer<QWidget> main_;
};

// Shift+Tab from a typed payment onto the screen's list asks "Save changes?"; as its box closes
// the main window takes the keyboard back, on the list, while the save Yes started still runs.
// Yes stores the payment once and prints its receipt once, No and Cancel store and print
// nothing, and nothing asks again.
TEST_P(ReceiptEnterTest, TheListsSaveQuestionAndItsSaveRunOnceWhileTheKeyboardComesBack) {
  const struct {
    const Desk* desk;
    const char* list;
    int32_t answer;
    int stored;
    int32_t view;
  } cases[] = {
      {&kRapid, "lvCitations", vbYes, 1, 1}, {&kRapid, "lvCitations", vbNo, 0, 1},
      {&kRapid, "lvCitations", vbCancel, 0, 2}, {&kMisc, "lvDetails", vbYes, 1, 1},
      {&kMisc, "lvDetails", vbNo, 0, 1},       {&kMisc, "lvDetails", vbCancel, 0, 2},
  };
  for (const auto& c : cases) {
    const Desk& desk = *c.desk;
    SCOPED_TRACE(std::string(desk.name) + " answered " + std::to_string(c.answer));
    ReceiptForm* screen = Type(desk);
    if (!screen) {
      ADD_FAILURE() << "the payment was not typed";
      Leave(desk);
      continue;
    }
    screen->findChild<QWidget*>(desk.boxes.first())->setFocus(Qt::TabFocusReason);
    const int payments = Payments(desk);
    const size_t printed = PrintedCount();
    {
      ManagedBoxes boxes(*main);
      boxes.Then({"Save changes?", c.answer});
      for (int i = 0; i < 60 && FocusName() != QLatin1String(c.list) && boxes.size() == 0; ++i)
        PressKey(QStringLiteral("Shift+Tab"));
      EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == main; }));
      EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Save changes?"});
    }
    EXPECT_EQ(Payments(desk), payments + c.stored);
    EXPECT_EQ(PrintedCount(), printed + c.stored);
    EXPECT_EQ(ViewState(desk), c.view);
    if (c.answer == vbCancel) ExpectTypedPaymentShown(desk, *screen);
    Leave(desk);
  }
}

TARNWICK_SCREEN_BACKENDS(ReceiptEnterTest);

}  // namespace
}  // namespace tw::test
