// Writes a simulated handheld folder with generated citations and chalk marks, for a HotSync
// tried by hand.
#include <iostream>
#include <string>
#include <vector>

#include "testsupport/HandheldGenerator.h"

namespace {

const char* const kUsage =
    "usage: make-handheld DIR --user NAME [--user-id N] [--citations N] [--chalks N] [--older]\n"
    "  writes DIR/user.ini and the Citation-Tarnwick and EChalk-Tarnwick databases;\n"
    "  --older writes citations in the record layout of TarnwickCN\n";

int BadUsage(const std::string& why) {
  std::cerr << "make-handheld: " << why << "\n" << kUsage;
  return 2;
}

bool Number(const std::string& text, long& value) {
  try {
    size_t used = 0;
    value = std::stol(text, &used);
    return used == text.size() && value >= 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, user;
  long userId = 1, citations = 0, chalks = 0;
  auto layout = tw::test::RecordLayout::Current;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--older") {
      layout = tw::test::RecordLayout::Older;
    } else if (arg == "--user" || arg == "--user-id" || arg == "--citations" || arg == "--chalks") {
      if (i + 1 >= argc) return BadUsage(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--user") {
        user = value;
      } else {
        long& target = arg == "--user-id" ? userId : arg == "--citations" ? citations : chalks;
        if (!Number(value, target)) return BadUsage(arg + " takes a number, not " + value);
      }
    } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
      dir = arg;
    } else {
      return BadUsage("unknown argument " + arg);
    }
  }
  if (dir.empty()) return BadUsage("the handheld folder is required");
  if (user.empty()) return BadUsage("--user is required");
  if (citations > 65535 || chalks > 65535) return BadUsage("a handheld database holds at most 65535 records");

  std::vector<tw::test::HandheldCitation> citationList;
  for (long i = 0; i < citations; ++i) citationList.push_back(tw::test::SampleCitation(int(i)));
  std::vector<tw::test::HandheldChalk> chalkList;
  for (long i = 0; i < chalks; ++i) chalkList.push_back(tw::test::SampleChalk(int(i)));
  try {
    tw::test::WriteHandheld(dir, user, uint32_t(userId), citationList, chalkList, {}, layout);
  } catch (const std::exception& e) {
    std::cerr << "make-handheld: " << e.what() << std::endl;
    return 1;
  }
  std::cout << "Wrote " << dir << ": user " << user << " (" << userId << "), " << citations << " citations, "
            << chalks << " chalk marks\n";
  return 0;
}
