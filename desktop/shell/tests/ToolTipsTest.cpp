// Tool tips from the file beside the program: read only while the flag is on, only the
// named form's records, Windows-1252 text with any line ends, and a bad index reported.
#include <fstream>
#include <string>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "desktop/shell/ToolTips.h"
#include "desktop/shell/core/clsGlobals.h"
#include "testsupport/ScriptedUser.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

// The login dialog as the tool-tip file knows it: a combo box, a text box with a designed
// tip, and an option button array.
struct LoginForm {
  QWidget form;
  QComboBox* agency = new QComboBox(&form);
  QLineEdit* user = new QLineEdit(&form);
  QRadioButton* kind0 = new QRadioButton(&form);
  QRadioButton* kind1 = new QRadioButton(&form);

  LoginForm() {
    form.setObjectName(QStringLiteral("frmLogin"));
    agency->setObjectName(QStringLiteral("cboAgency"));
    user->setObjectName(QStringLiteral("cUser"));
    user->setToolTip(QStringLiteral("designed"));
    kind0->setObjectName(QStringLiteral("optKind"));
    kind0->setProperty("Index", 0);
    kind1->setObjectName(QStringLiteral("optKind"));
    kind1->setProperty("Index", 1);
  }
};

class ToolTipsTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseGlobals(); }

  QString Write(const std::string& bytes) {
    const auto path = dir_ / "tooltips.csv";
    std::ofstream(path, std::ios::binary) << bytes;
    return QString::fromStdString(path.string());
  }

  TempDir dir_;
};

// Mixed line ends, a quoted tip with a comma, a Windows-1252 quotation mark, and the lines
// that change nothing: a comment, another form, a missing control, an empty tip.
const std::string kFile =
    "; tool tips of the login screen, edit with care\r\n"
    "frmLogin,cboAgency,-1,,\"Your agency, as set up\"\r\n"
    "frmOther,cUser,-1,,other form\n"
    "frmLogin,cUser,-1,,\r"
    "frmLogin,cMissing,-1,,nowhere\n"
    "frmLogin,optKind,1,x,Second<BR>choice\n"
    "frmLogin,optKind,0,x,first<br>kind \x93quoted\x94\n"
    "FRMLOGIN,cboAgency,-1,,wrong case\n"
    "frmLoginX,cboAgency,-1,,longer name\n"
    "\n"
    "frmLogin,CBOAGENCY,-1,,\"Agency \"\"code\"\"\"\r\n";

TEST_F(ToolTipsTest, NothingIsReadWhileTheFlagIsOff) {
  LoginForm login;
  LoadToolTips(&login.form, Write(kFile));
  EXPECT_EQ(login.agency->toolTip(), "");
  EXPECT_EQ(login.user->toolTip(), "designed");
}

TEST_F(ToolTipsTest, SetsTheNamedFormsTipsOnlyAndIgnoresTheRest) {
  Globals().ShowToolTips = true;
  LoginForm login;
  QWidget other;
  other.setObjectName(QStringLiteral("frmOther"));
  auto* otherUser = new QLineEdit(&other);
  otherUser->setObjectName(QStringLiteral("cUser"));
  const QString file = Write(kFile);
  LoadToolTips(&login.form, file);
  EXPECT_EQ(login.agency->toolTip(), "Agency \"code\"") << "the later record wins";
  EXPECT_EQ(login.user->toolTip(), "designed") << "an empty tip keeps the designed one";
  EXPECT_EQ(login.kind1->toolTip(), "Second\nchoice");
  EXPECT_EQ(login.kind0->toolTip(), QString::fromUtf8("first<br>kind \u201Cquoted\u201D"));
  LoadToolTips(&other, file);
  EXPECT_EQ(otherUser->toolTip(), "other form");
}

TEST_F(ToolTipsTest, NoFileChangesNothingAndShowsNothing) {
  Globals().ShowToolTips = true;
  LoginForm login;
  LoadToolTips(&login.form, QString::fromStdString((dir_ / "none.csv").string()));
  EXPECT_EQ(login.user->toolTip(), "designed");
}

TEST_F(ToolTipsTest, AnIndexThatIsNoNumberEndsLoadingWithABox) {
  Globals().ShowToolTips = true;
  ScriptedUser user{{"While loading tool tips...", vbOK}};
  LoginForm login;
  LoadToolTips(&login.form, Write("frmLogin,cboAgency,-1,,Agency\n"
                                  "frmOther,cUser,abc,,never read\n"
                                  "frmLogin,optKind,one,,bad\n"
                                  "frmLogin,cUser,-1,,not reached\n"));
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "While loading tool tips...");
  EXPECT_EQ(user.shown(0).text, "Type mismatch\nLast processed entry: cboAgency(-1)\nLine: 3");
  EXPECT_EQ(login.agency->toolTip(), "Agency") << "tips already set stay";
  EXPECT_EQ(login.user->toolTip(), "designed");
}

TEST_F(ToolTipsTest, TheDefaultFileIsBesideTheProgram) {
  EXPECT_TRUE(ToolTipsFile().endsWith(QStringLiteral("/tooltips.csv")));
  EXPECT_TRUE(ToolTipsFile().startsWith(QCoreApplication::applicationDirPath()));
}

}  // namespace
}  // namespace tw::test
