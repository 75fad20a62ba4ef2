// Conduit registration in the per-user store, under the Palm Desktop's Application<n> keys.
#include "platform/palm/ConduitRegistration.h"

#include <optional>

#include "common/Error.h"
#include "platform/palm/PalmDesktop.h"
#include "platform/settings/Settings.h"

namespace tw::palm {

namespace {

constexpr int kFirstSlot = 1;
constexpr int kLastSlot = 99;
const char* const kSource = "ConduitRegistration";

// SlotKey(7) gives kPalmDesktopKey followed by "\Application7", with no zero padding.
std::string SlotKey(int slot) {
  return std::string(kPalmDesktopKey) + "\\Application" + std::to_string(slot);
}

// The creator a Creator value holds: a DWORD (as the Palm Desktop writes it), the number as
// decimal text, or the four characters (registrations written by hand or by earlier
// versions). Nothing for any other text.
std::optional<uint32_t> CreatorOf(const std::optional<TypedValue>& value) {
  if (!value) return std::nullopt;
  if (value->type == ValueType::Dword) return value->number;
  const std::string& text = value->text;
  // Exactly four characters are always taken as a code, even when they are digits: "1234" gives
  // the number of its four characters, not 1234.
  if (text.size() == 4) return CreatorNumber(text);
  // Decimal text needs 5 to 10 digits; a sign, a space or 11 digits gives nothing. Ten digits
  // cannot overflow stoull, so the range check below is what rejects a text such as "4294967296".
  if (text.size() < 5 || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const unsigned long long number = std::stoull(text);
  if (number > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(number);
}

}  // namespace

// Only the first four characters count, each taken as an unsigned byte, so a shorter code gives a
// smaller number: "AB" gives 0x4142.
uint32_t CreatorNumber(std::string_view code) {
  uint32_t number = 0;
  for (char c : code.substr(0, 4)) number = (number << 8) | static_cast<uint8_t>(c);
  return number;
}

// Byte i comes from bits 31-8i down to 24-8i, so 0x41424344 gives "ABCD"; zero bytes stay as '\0'
// characters and the result always has four.
std::string CreatorCode(uint32_t number) {
  std::string code(4, ' ');
  for (int i = 0; i < 4; ++i) code[i] = static_cast<char>(number >> (24 - 8 * i));
  return code;
}

// A registration without a number is for no code, and a code of other than four characters matches
// nothing.
bool RegisteredConduit::isFor(std::string_view code) const {
  return number && code.size() == 4 && *number == CreatorNumber(code);
}

std::optional<RegisteredConduit> ReadRegistration(const SettingsData& hive, int slot) {
  const std::string key = SlotKey(slot);
  auto creator = hive.GetTypedValue(key, "Creator");
  auto conduit = hive.GetValue(key, "Conduit");
  // Both values must be present and non-empty; an empty Creator text or an empty Conduit counts as
  // no registration.
  if (!creator || !conduit || creator->text.empty() || conduit->empty()) return std::nullopt;
  const auto number = CreatorOf(creator);
  // A creator read as a DWORD or as decimal text is reported by its four characters, so a Creator
  // of "1094861636" yields "ABCD"; unreadable text is kept as stored.
  return RegisteredConduit{slot, number ? CreatorCode(*number) : creator->text, *conduit, number};
}

std::vector<RegisteredConduit> RegisteredConduits() {
  const SettingsData hive = UserStore().Read();
  std::vector<RegisteredConduit> found;
  for (int slot = kFirstSlot; slot <= kLastSlot; ++slot)
    if (auto registration = ReadRegistration(hive, slot)) found.push_back(std::move(*registration));
  return found;
}

std::vector<RegisteredConduit> RegistrationsOf(std::string_view creator) {
  std::vector<RegisteredConduit> found;
  // Registrations whose Creator could not be read have no number and are left out.
  for (RegisteredConduit& r : RegisteredConduits())
    if (r.isFor(creator)) found.push_back(std::move(r));
  return found;
}

int32_t InstallConduit(const std::string& programFolder, const std::string& creator,
                       const std::string& conduitFolder, const std::string& conduitFile,
                       const std::string& directory, const std::string& remoteDatabase,
                       const std::string& userName, const std::string& conduitName, int32_t priority,
                       const std::string& information, std::string* why) {
  auto fail = [&](int32_t code, const std::string& reason) {
    if (why) *why = reason;
    return code;
  };
  if (creator.size() != 4) return fail(kConduitBaseError, "A creator code has four characters: " + creator);
  const std::filesystem::path folder(conduitFolder);
  if (!folder.is_absolute()) return fail(kConduitNotFound, "The conduit's folder is no absolute path: " + conduitFolder);
  auto file = FindNoCase(folder, conduitFile);
  std::error_code ec;
  if (!file || !std::filesystem::is_regular_file(*file, ec))
    return fail(kConduitNotFound, "The conduit " + (folder / conduitFile).string() + " does not exist");
  const uint32_t wanted = CreatorNumber(creator);
  int32_t code = kConduitInstalled;
  try {
    UserStore().Edit([&](SettingsData& hive) {
      // Set anew each time the lambda runs, so the answer depends only on the hive that run is
      // given.
      code = kConduitInstalled;
      int firstFree = 0;
      // The scan covers all 99 slots even after a free one is found, since a later slot may
      // already register this creator, and then nothing must be written.
      for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        // Creator codes tell upper from lower case.
        if (auto registration = ReadRegistration(hive, slot); registration && registration->isFor(creator)) {
          code = kConduitAlreadyInstalled;
          return;
        }
        // A key that holds no creator is free; so is one that holds this creator without a
        // conduit, which no reader takes for a registration.
        auto held = hive.GetTypedValue(SlotKey(slot), "Creator");
        if (!firstFree && (!held || held->text.empty() || CreatorOf(held) == wanted)) firstFree = slot;
      }
      // The throw leaves the edit and is caught below, where it becomes kConduitBaseError with
      // this text in why.
      if (!firstFree) throw Error(err::Overflow, "Every conduit key Application1 to Application99 is taken", kSource);
      const std::string key = SlotKey(firstFree);
      hive.SetDwordValue(key, "Creator", wanted);  // as the Palm Desktop writes it: a number
      hive.SetValue(key, "Conduit", file->string());
      hive.SetValue(key, "Name", conduitName);
      hive.SetValue(key, "Information", information);
    });
  } catch (const std::exception& e) {
    return fail(kConduitBaseError, e.what());
  }
  return code;
}

std::filesystem::path RegisteredConduitFile(const std::filesystem::path& conduit,
                                            const std::filesystem::path& hotsyncFolder) {
  // A relative Conduit value is taken from hotsyncFolder, so "x.so" becomes hotsyncFolder/x.so
  // before its name is matched.
  const std::filesystem::path file = conduit.is_absolute() ? conduit : hotsyncFolder / conduit;
  const auto found = FindNoCase(file.parent_path(), file.filename().string());
  return found ? *found : file;
}

bool RemoveConduit(const std::string& creator) {
  // A creator of other than four characters removes nothing and leaves the store untouched.
  if (creator.size() != 4) return false;
  const uint32_t wanted = CreatorNumber(creator);
  bool removed = false;
  UserStore().Edit([&](SettingsData& hive) {
    removed = false;
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
      // A key with no Creator, or an unreadable one, gives nothing, which never equals wanted, so
      // such keys stay; every matching key is deleted, not only the first.
      if (CreatorOf(hive.GetTypedValue(SlotKey(slot), "Creator")) == wanted) {
        hive.DeleteKey(SlotKey(slot));
        removed = true;
      }
    }
  });
  return removed;
}

}  // namespace tw::palm
