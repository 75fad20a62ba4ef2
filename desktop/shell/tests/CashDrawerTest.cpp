// The cash drawer: the open command's escapes decoded to the exact bytes written, the
// port names mapped under a device folder of the test's own, names that map to nothing,
// files never created, and the two values read from a real database of each backend through
// the program's broker.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/LibraryState.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/shell/CashDrawer.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/ScriptedUser.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestDatabase.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::ScriptedUser;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every path under a folder, to show that nothing new appeared.
std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.insert(entry.path().string());
  return paths;
}

// A device folder of the test's own (TARNWICK_DEVICE_ROOT), restored afterwards.
class CashDrawerTest : public ::testing::Test {
 protected:
  CashDrawerTest() {
    if (const char* old = std::getenv(kDeviceRootVariable)) previousRoot_ = old;
    root = temp / "root";
    fs::create_directories(root / "dev");
    ::setenv(kDeviceRootVariable, root.c_str(), 1);
  }
  ~CashDrawerTest() override {
    if (previousRoot_) {
      ::setenv(kDeviceRootVariable, previousRoot_->c_str(), 1);
    } else {
      ::unsetenv(kDeviceRootVariable);
    }
  }

  static QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

  test::TempDir temp;
  fs::path root;

 private:
  std::optional<std::string> previousRoot_;
};

TEST_F(CashDrawerTest, TheOpenCommandIsDecodedToExactlyTheseBytesAndNothingAfter) {
  const std::string kHexInvalid = "Hex command sequence invalid in ";
  const std::string kUnrecognized = "Unrecogized Escape Sequence: ";
  const std::string kEndsInBackslash = "Cash Drawer Open command ends in a backslash??";
  const struct {
    const char* name;
    QString command;
    std::string bytes;
    std::vector<std::string> boxes;
  } cases[] = {
      {"the seeded command", QStringLiteral("\\G"), "\x07", {}},
      {"five hexadecimal escapes in a row", QStringLiteral("\\0x1B\\0x70\\0x00\\0x19\\0xFA"),
       std::string("\x1B\x70\x00\x19\xFA", 5), {}},
      {"hexadecimal digits in small letters", QStringLiteral("\\0x1b\\0xfa"), "\x1B\xFA", {}},
      {"two backslashes are one", QStringLiteral("\\\\A"), "\\A", {}},
      {"capital letters are 1 to 26", QStringLiteral("\\A\\Z"), "\x01\x1A", {}},
      {"small letters a to r are 1 to 18", QStringLiteral("x\\a\\ry"), "x\x01\x12y", {}},
      {"a produced backslash is not decoded again", QStringLiteral("\\0x5CG"), "\\G", {}},
      {"one hexadecimal digit left", QStringLiteral("P\\0x4"), "P\x04", {}},
      {"no hexadecimal digit left is the code 0", QStringLiteral("P\\0x"), std::string("P\0", 2), {}},
      {"plain characters go in the ANSI code page", QStringLiteral("\u00e9\u20ac"), "\xE9\x80", {}},
      {"invalid hexadecimal digits drop the escape", QStringLiteral("a\\0xZZb\\G"), "ab\x07",
       {kHexInvalid + "ZZ"}},
      {"an invalid digit is named upper-cased", QStringLiteral("\\0xg1"), "", {kHexInvalid + "G1"}},
      {"an unknown escape stops the decoding", QStringLiteral("\\A\\s\\B"), "\x01\\s\\B",
       {kUnrecognized + "\x01\\s\\B"}},
      {"0X with a capital X is no hexadecimal escape", QStringLiteral("\\0X41"), "\\0X41",
       {kUnrecognized + "\\0X41"}},
      {"a final backslash is sent", QStringLiteral("\\A\\"), "\x01\\", {kEndsInBackslash}},
  };
  const fs::path drawer = temp / "drawer.bin";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(drawer, "the previous contents\r\n");
    ScriptedUser user;
    for (const std::string& box : c.boxes) user.Then({box, vbOK});

    OpenCashDrawer(Q(drawer), c.command);

    // A plain file keeps what it held: the bytes come after it.
    EXPECT_EQ(Read(drawer), "the previous contents\r\n" + c.bytes);
    EXPECT_EQ(user.texts(), c.boxes);
    for (const auto& prompt : user.prompts()) {
      EXPECT_EQ(prompt.style, vbOKOnly);
      EXPECT_EQ(prompt.title, "");  // the program's title
    }
  }
}

TEST_F(CashDrawerTest, PortNamesMapUnderTheDeviceFolder) {
  Write(root / "dev" / "lp0", "");
  Write(root / "dev" / "usb" / "lp0", "");
  Write(root / "dev" / "usb" / "lp1", "");
  const struct {
    const char* device;
    std::optional<fs::path> path;
  } cases[] = {
      {"LPT1:", root / "dev" / "lp0"},  // the parallel port before the USB printer
      {"lpt2", root / "dev" / "usb" / "lp1"},
      {"LPT3:", std::nullopt},  // no such device here
      {"LPT4:", std::nullopt},
      {"COM1:", root / "dev" / "ttyS0"},
      {"COM2:", root / "dev" / "ttyS1"},
      {"com12", root / "dev" / "ttyS11"},
      {"COM0:", std::nullopt},
      {"/var/spool/drawer", fs::path("/var/spool/drawer")},
      {"receipt.txt", std::nullopt},
      {"\\\\server\\drawer", std::nullopt},
      {"LPT1:x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(CashDrawerDevicePath(QString::fromLatin1(c.device)), c.path);
  }
}

TEST_F(CashDrawerTest, TheMappedDeviceReceivesTheBytes) {
  // LPT1: falls back to the USB printer when there is no parallel port.
  Write(root / "dev" / "usb" / "lp0", "left over");
  {
    ScriptedUser user;
    OpenCashDrawer(QStringLiteral("LPT1:"), QStringLiteral("\\G"));
  }
  EXPECT_EQ(Read(root / "dev" / "usb" / "lp0"), "left over\x07");

  // A serial port: a FIFO stands for the device, so nothing is emptied and the bytes
  // arrive at the reader.
  const fs::path port = root / "dev" / "ttyS1";
  ASSERT_EQ(::mkfifo(port.c_str(), 0600), 0);
  const int reader = ::open(port.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    ScriptedUser user;
    OpenCashDrawer(QStringLiteral("COM2:"), QStringLiteral("\\0x1B\\0x70\\0x00"));
  }
  char buffer[16] = {};
  const ssize_t got = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), std::string("\x1B\x70\x00", 3));
}

TEST_F(CashDrawerTest, ANameThatMapsToNothingShowsTheErrorBoxAndCreatesNoFile) {
  const struct {
    QString device;
    std::string description;
  } cases[] = {
      {QStringLiteral("LPT1:"), "Device unavailable"},  // no printer device at all
      {QStringLiteral("COM0:"), "Device unavailable"},
      {QStringLiteral("receipt.txt"), "Device unavailable"},
      {QStringLiteral("\\\\server\\drawer"), "Device unavailable"},
      {QStringLiteral("COM3:"), "No such file or directory"},
      {Q(temp / "missing.bin"), "No such file or directory"},
      {Q(temp / "no folder" / "drawer.bin"), "No such file or directory"},
  };
  const std::set<std::string> before = Listing(temp.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device.toStdString());
    ScriptedUser user{{c.description, vbOK}};
    OpenCashDrawer(c.device, QStringLiteral("\\G"));
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user.shown(0).text, c.description);
    EXPECT_EQ(user.shown(0).title, "While Opening Cash Drawer: " + c.device.toStdString());
    EXPECT_EQ(user.shown(0).style, vbOKOnly);
  }
  EXPECT_EQ(Listing(temp.path()), before);
  EXPECT_FALSE(fs::exists("receipt.txt"));
}

// The drawer's device is only ever written, never made, emptied or waited on: a named pipe
// with nobody reading is a failure said at once, and a folder or a disk is refused without
// being opened.
TEST_F(CashDrawerTest, APipeIsNeverWaitedOnAndAFolderOrDiskNeverOpened) {
  const fs::path pipe = temp / "drawer.fifo";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path disk = temp / "disk";
  const bool madeDisk = ::mknod(disk.c_str(), S_IFBLK | 0600, makedev(7, 250)) == 0;
  struct Row {
    const char* name;
    fs::path device;
    std::string box;
  };
  std::vector<Row> rows = {
      {"a pipe nobody reads", pipe, "No such device or address"},
      {"a folder", temp.path(), "Is a directory"},
  };
  if (madeDisk) rows.push_back({"a disk", disk, "It is a disk, not a port or printer: nothing was sent to it."});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedUser user{{"", vbOK}};
    OpenCashDrawer(Q(row.device), QStringLiteral("\\G"));
    ASSERT_EQ(user.size(), 1u);
    EXPECT_NE(user.shown(0).text.find(row.box), std::string::npos) << user.shown(0).text;
    EXPECT_EQ(user.shown(0).title, "While Opening Cash Drawer: " + row.device.string());
  }
}

TEST_F(CashDrawerTest, AnEmptyDeviceOrCommandDoesNothing) {
  const fs::path drawer = temp / "drawer.bin";
  Write(drawer, "untouched");
  ScriptedUser user;  // any box fails the test
  OpenCashDrawer(QString(), QStringLiteral("\\G"));
  OpenCashDrawer(Q(drawer), QString());
  EXPECT_EQ(Read(drawer), "untouched");
}

// The two values read from the configuration table of a database of each backend brought to
// the current schema, through the program's broker and its own requests.
class CashDrawerDatabaseTest : public test::ScreenTest {
 protected:
  CashDrawerDatabaseTest() {
    if (const char* old = std::getenv(kDeviceRootVariable)) previousRoot_ = old;
    root = temp / "root";
    fs::create_directories(root / "dev");
    ::setenv(kDeviceRootVariable, root.c_str(), 1);
  }
  ~CashDrawerDatabaseTest() override {
    if (previousRoot_) {
      ::setenv(kDeviceRootVariable, previousRoot_->c_str(), 1);
    } else {
      ::unsetenv(kDeviceRootVariable);
    }
  }

  void Store(int32_t element, const std::string& value) {
    broker().Request(bkrConfig_Set_Value, {Variant(eCfgCashDrawer), Variant(element), Variant(value)});
  }

  fs::path root;

 private:
  std::optional<std::string> previousRoot_;
};

TEST_P(CashDrawerDatabaseTest, TheSeededValuesSendTheBell) {
  Write(root / "dev" / "lp0", "");
  OpenCashDrawer();
  EXPECT_EQ(Read(root / "dev" / "lp0"), "\x07");
}

TEST_P(CashDrawerDatabaseTest, StoredValuesAreReadAndAnEmptyCommandSendsNothing) {
  const fs::path drawer = temp / "drawer.bin";
  Write(drawer, "old");
  Store(eCashDrawerDevice, drawer.string());
  Store(eCashDrawerOpenCommand, "\\0x1B\\0x70\\0x00\\0x19\\0xFA");
  OpenCashDrawer();
  EXPECT_EQ(Read(drawer), "old" + std::string("\x1B\x70\x00\x19\xFA", 5));

  Write(drawer, "old");
  Store(eCashDrawerOpenCommand, "");
  OpenCashDrawer();
  EXPECT_EQ(Read(drawer), "old");
}

TARNWICK_SCREEN_BACKENDS(CashDrawerDatabaseTest);

}  // namespace
}  // namespace tw
