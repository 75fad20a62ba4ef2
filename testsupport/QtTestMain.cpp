// The main of the Qt test programs: the offscreen platform unless one is chosen, the
// program's own guarded application (an exception escaping an event shows the error box, which
// an unscripted test then fails on), and a scripted user with an empty script under every
// test, so a prompt that a test did not script fails it instead of waiting for a click that
// never comes.
#include <QApplication>
#include <gtest/gtest.h>

#include "ui/GuardedApplication.h"
#include "testsupport/ScriptedUser.h"

namespace {
QtMessageHandler standardHandler = nullptr;

// The offscreen platform warns on every window it sizes; the warning says nothing of the
// program and would bury the tests' own output.
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message == QLatin1String("This plugin does not support propagateSizeHints()")) return;
  standardHandler(type, context, message);
}
}  // namespace

int main(int argc, char** argv) {
  // ctest's ENVIRONMENT does not reach the test listing that runs at build time.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  standardHandler = qInstallMessageHandler(QuietOffscreen);
  tw::GuardedApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TarnwickDT"));
  ::testing::InitGoogleTest(&argc, argv);
  tw::test::ScriptedUser nobody;
  return RUN_ALL_TESTS();
}
