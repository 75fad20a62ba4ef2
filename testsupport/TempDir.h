// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>

namespace tw::test {

/// Creates a fresh folder under the system's temporary folder; removes it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace tw::test
