// Registration of the shared libraries' classes in the machine-wide settings store, which
// the libraries' DllRegisterServer and DllUnregisterServer exports perform.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

/// Records each class as key "Software\Classes\<library>.<class>" of the machine store, with
/// the values `Library` (the library's file, made absolute) and `Class` (the class name).
/// All classes are written in one update of the store.
void RegisterClasses(std::string_view library, const std::vector<std::string>& classes,
                     const std::filesystem::path& libraryFile);

/// Removes the keys that RegisterClasses wrote for these classes.
void UnregisterClasses(std::string_view library, const std::vector<std::string>& classes);

/// The library file registered for a class name "<library>.<class>" (any case), or nothing.
std::optional<std::filesystem::path> RegisteredLibrary(std::string_view progId);

/// The absolute path of the executable or shared library that holds `addressInModule`
/// (pass the address of one of its own functions). Raises tw::Error when it cannot be found.
std::filesystem::path ModuleFile(const void* addressInModule);

}  // namespace tw
