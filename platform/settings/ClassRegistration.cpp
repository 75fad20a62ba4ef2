// Class registration of the shared libraries in the machine-wide settings store.
#include "platform/settings/ClassRegistration.h"

#include <cerrno>
#include <cstdio>
#include <exception>

#include <dlfcn.h>

#include "common/Error.h"
#include "platform/settings/Settings.h"

namespace tw {

namespace {

// Builds the settings key of one class, for example ProgId "Lib.Widget" gives
// "Software\Classes\Lib.Widget".
std::string ClassKey(std::string_view progId) {
  std::string key = "Software\\Classes\\";
  key += progId;
  return key;
}

// Joins library and class name with a dot, for example "Lib" and "Widget" give "Lib.Widget".
std::string ProgId(std::string_view library, std::string_view className) {
  std::string id(library);
  id += '.';
  id += className;
  return id;
}

// The generic failure code of the registration protocol (E_FAIL).
constexpr int32_t kFailed = static_cast<int32_t>(0x80004005u);

// Runs `action` and answers 0; any exception, standard or not, is written to stderr with the
// library and entry-point name and turned into kFailed, so nothing escapes the noexcept callers.
template <class Action>
int32_t Guarded(std::string_view library, const char* what, Action action) noexcept {
  try {
    action();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%.*s %s: %s\n", static_cast<int>(library.size()), library.data(), what,
                 e.what());
  } catch (...) {
    std::fprintf(stderr, "%.*s %s failed\n", static_cast<int>(library.size()), library.data(),
                 what);
  }
  return kFailed;
}

}  // namespace

int32_t RegisterServer(std::string_view library,
                       const std::function<std::vector<std::string>()>& classes,
                       const void* anchor) noexcept {
  // The class list is built inside the guard, so a throwing `classes` callback also yields
  // kFailed; `anchor` is an address inside the library whose file gets recorded.
  return Guarded(library, "DllRegisterServer",
                 [&] { RegisterClasses(library, classes(), ModuleFile(anchor)); });
}

int32_t UnregisterServer(std::string_view library,
                         const std::function<std::vector<std::string>()>& classes) noexcept {
  return Guarded(library, "DllUnregisterServer", [&] { UnregisterClasses(library, classes()); });
}

void RegisterClasses(std::string_view library, const std::vector<std::string>& classes,
                     const std::filesystem::path& libraryFile) {
  // Storing an absolute, normalized path keeps the value independent of the current working
  // directory.
  const std::string file = std::filesystem::absolute(libraryFile).lexically_normal().string();
  // All classes are written within one Edit call, each getting a Library and a Class value under
  // its key.
  MachineStore().Edit([&](SettingsData& data) {
    for (const std::string& name : classes) {
      const std::string key = ClassKey(ProgId(library, name));
      data.SetValue(key, "Library", file);
      data.SetValue(key, "Class", name);
    }
  });
}

void UnregisterClasses(std::string_view library, const std::vector<std::string>& classes) {
  MachineStore().Edit([&](SettingsData& data) {
    // Removes each class key whole; no library file is needed to unregister.
    for (const std::string& name : classes) data.DeleteKey(ClassKey(ProgId(library, name)));
  });
}

std::optional<std::filesystem::path> RegisteredLibrary(std::string_view progId) {
  // An empty ProgId answers nullopt without reading the store.
  if (progId.empty()) return std::nullopt;
  std::optional<std::string> file = MachineStore().GetValue(ClassKey(progId), "Library");
  if (!file) return std::nullopt;
  return std::filesystem::path(*file);
}

std::filesystem::path ModuleFile(const void* addressInModule) {
  Dl_info info{};
  // dladdr maps an address to the module file that holds it; a failed call or an empty name throws
  // Error 75.
  if (::dladdr(addressInModule, &info) == 0 || !info.dli_fname || !*info.dli_fname) {
    throw Error(75, "Cannot find the file of the module that holds this code", "Settings");
  }
  // For the main program the loader answers argv[0], which may be relative to another
  // folder or found through PATH; the kernel knows the real file.
  if (info.dli_fname == program_invocation_name || std::string_view(info.dli_fname) == program_invocation_name) {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // If /proc/self/exe cannot be read, the code falls through and uses the loader's name made
    // absolute.
    if (!error) return self;
  }
  return std::filesystem::absolute(info.dli_fname).lexically_normal();
}

}  // namespace tw
