// Where a test finds, as it runs, the programs and libraries built beside it and the files of
// the source tree it was built from. No test has either path compiled into it, so that a clone
// in another folder compiles the same objects and ccache serves them.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tw::test {

/// The folder of the running test program, where the build puts every program and library.
inline std::filesystem::path BuildFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

/// The program or library `name` of the build, beside the running test program.
inline std::string Built(const std::string& name) { return (BuildFolder() / name).string(); }

/// The source tree the running test program was built from, as the build wrote it beside the
/// program (the file tarnwick-source-dir); a test built elsewhere cannot go on without it.
inline std::filesystem::path SourceTree() {
  const std::filesystem::path note = BuildFolder() / "tarnwick-source-dir";
  std::ifstream in(note);
  std::string tree;
  if (!std::getline(in, tree) || tree.empty()) throw std::runtime_error("no source tree is named in " + note.string());
  return tree;
}

}  // namespace tw::test
