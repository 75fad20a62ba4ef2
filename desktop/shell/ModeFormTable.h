// The table of mode forms: the real work screens the program offers, each under its mode
// number with its form's name and a factory. The screen libraries (desktop/citations,
// payments, setup, processes, docket) add their own entries; the shell knows none of them, and
// start-up gives every mode the table does not name its stand-in screen.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tw {

class ModeForm;

/// One mode of the program and the name of its form, in the order start-up creates them.
struct ModeFormSlot {
  int32_t mode;
  const char* formName;
};

/// Every mode form of the program in creation order: the login (1) first, then, after the
/// splash is up, 5, 6, 8, 7, 10, 11, 12, 13, 15, 14, 16, 17, 18, 20, 3, 19, 21, 22, 23.
const std::vector<ModeFormSlot>& ModeFormOrder();

/// The real screens registered for the modes 5 to 8 and 10 to 23. The login (1) and the idle
/// screen (3) are the shell's own; mode 2 has no form.
class ModeFormTable {
 public:
  /// Makes a new instance of a screen; the mode manager owns it from then on.
  using Factory = std::function<ModeForm*()>;

  /// Registers the screen of `mode`, whose form must be named `formName` (the name the mode
  /// has in ModeFormOrder). Raises tw::Error 5 for the shell's own modes, a mode without a
  /// form, a wrong name, a mode already taken or an empty factory: each is a programming error.
  void Add(int32_t mode, const std::string& formName, Factory create);

  /// The factory of `mode`, or nullptr when the table does not name it.
  const Factory* Find(int32_t mode) const;

  /// The modes registered, in ascending order.
  std::vector<int32_t> Modes() const;

 private:
  std::map<int32_t, Factory> screens_;
};

}  // namespace tw
