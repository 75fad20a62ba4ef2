// A temporary folder for one test.
#include "testsupport/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tw::test {

// mkdtemp fills in the trailing XXXXXX in place and creates the folder, so path_ is set only once
// the folder exists.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-test.XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Errors are collected in ec so that a destructor never throws.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tw::test
