// Opening a file by a name someone else chose: regular files only, never waiting on one.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/RegularFile.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder made by mkdtemp, and TearDown removes it with everything inside.
class RegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-regular-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the folder's actual path.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

// Each kind of file under the name, opened for reading and for writing, with and without
// following a link: a regular file opens (blocking as usual once open); everything else is
// refused at once, saying what it is. A named pipe with no other end would keep either open
// waiting for ever.
TEST_F(RegularFileTest, OnlyARegularFileIsOpenedAndNothingElseIsWaitedOn) {
  // reason is the text expected in the refusal. error is the errno expected, and it stays 0 when
  // the refusal comes from the kind check rather than from the system's open call.
  struct Case {
    const char* name;
    std::function<fs::path()> make;
    int flags;
    const char* reason;  // nullptr: opened
    int error;
  };
  // Each maker creates one kind of entry under a fixed name in the folder and returns its path.
  const auto file = [&] {
    std::ofstream(folder / "file") << "bytes";
    return folder / "file";
  };
  const auto pipe = [&] {
    ::mkfifo((folder / "pipe").c_str(), 0666);
    return folder / "pipe";
  };
  const auto link = [&](fs::path to) {
    fs::create_symlink(to, folder / "link");
    return folder / "link";
  };
  // Binding a Unix socket to a path leaves a socket entry in the folder even after the descriptor
  // is closed.
  const auto socket = [&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and at most size-1 bytes are copied, so sun_path stays terminated.
    std::strncpy(address.sun_path, (folder / "socket").c_str(), sizeof address.sun_path - 1);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(fd);
    return folder / "socket";
  };
  // "a named pipe, made" shows that O_CREAT on an existing pipe is still refused. "no file, made"
  // shows that O_NOFOLLOW does not stop a new file from being created.
  const Case cases[] = {
      {"a file, read", file, O_RDONLY, nullptr, 0},
      {"a file, written", file, O_RDWR | O_CREAT, nullptr, 0},
      {"no file, made", [&] { return folder / "new"; }, O_RDWR | O_CREAT | O_NOFOLLOW, nullptr, 0},
      {"no file, read", [&] { return folder / "new"; }, O_RDONLY, "No such file or directory", ENOENT},
      {"a link to a file, followed", [&] { return link(file()); }, O_RDONLY, nullptr, 0},
      {"a link to a file, not followed", [&] { return link(file()); }, O_RDONLY | O_NOFOLLOW,
       "it is a symbolic link, not a file", 0},
      {"a named pipe, read", pipe, O_RDONLY, "it is a named pipe, not a file", 0},
      {"a named pipe, written", pipe, O_WRONLY, "it is a named pipe, not a file", 0},
      {"a named pipe, made", pipe, O_RDWR | O_CREAT | O_NOFOLLOW, "it is a named pipe, not a file", 0},
      {"a link to a named pipe", [&] { return link(pipe()); }, O_RDONLY, "it is a named pipe, not a file", 0},
      {"a folder", [&] { return folder; }, O_RDONLY, "Is a directory", EISDIR},
      {"a device", [] { return fs::path("/dev/zero"); }, O_RDONLY, "it is a device, not a file", 0},
      {"a socket", socket, O_RDONLY, "it is a socket, not a file", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every name is removed before each case, so each maker starts from nothing; create_symlink
    // and mkfifo would otherwise fail on a leftover entry.
    for (const char* name : {"file", "pipe", "link", "socket", "new"}) fs::remove(folder / name);
    const fs::path path = c.make();
    // The refusal is preset to -1 and "untold", so a failure that never filled it in shows up in
    // the message.
    OpenRefusal refusal{-1, "untold"};
    const FileDescriptor fd = OpenRegularFile(path, c.flags, 0600, &refusal);
    if (!c.reason) {
      // An opened descriptor must be in blocking mode and must carry close-on-exec.
      ASSERT_TRUE(fd) << refusal.reason;
      EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
      EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
      continue;
    }
    EXPECT_FALSE(fd);
    EXPECT_EQ(refusal.reason, c.reason);
    EXPECT_EQ(refusal.error, c.error);
  }
}

TEST_F(RegularFileTest, AFileIsReadWholeAndAPipeIsRefusedWithoutWaiting) {
  // 200000 bytes with one odd byte at 123456 check that the whole file is read in order, not just
  // its first buffer.
  std::string bytes(200000, 'x');
  bytes[123456] = 'y';
  std::ofstream(folder / "file", std::ios::binary) << bytes;
  std::string read;
  ASSERT_TRUE(ReadRegularFile(folder / "file", read));
  EXPECT_EQ(read, bytes);

  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0666), 0);
  OpenRefusal refusal;
  // The pipe has no writer; the call must return false with the kind named rather than block.
  EXPECT_FALSE(ReadRegularFile(folder / "pipe", read, 0, &refusal));
  EXPECT_EQ(refusal.reason, "it is a named pipe, not a file");
}

}  // namespace
}  // namespace tw
