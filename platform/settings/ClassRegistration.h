// Registration of the shared libraries' classes in the machine-wide settings store, which
// the libraries' DllRegisterServer and DllUnregisterServer exports perform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

/// The body of a library's DllRegisterServer export: records `classes()` under `library`
/// with the file that holds `anchor`, an address of the library's own. Pass a function of
/// internal linkage: the library's exports cannot serve, since every library exports the
/// same names and a program that loads several resolves them to whichever came first.
/// Answers 0, or E_FAIL with the cause written to standard error; never throws.
int32_t RegisterServer(std::string_view library,
                       const std::function<std::vector<std::string>()>& classes,
                       const void* anchor) noexcept;

/// The body of a library's DllUnregisterServer export: removes what RegisterServer recorded.
/// Answers 0, or E_FAIL with the cause written to standard error; never throws.
int32_t UnregisterServer(std::string_view library,
                         const std::function<std::vector<std::string>()>& classes) noexcept;

/// The library file registered for a class name "<library>.<class>" (any case), or nothing.
std::optional<std::filesystem::path> RegisteredLibrary(std::string_view progId);

/// The absolute path of the executable or shared library that holds `addressInModule`
/// (pass the address of one of its own functions). Raises tw::Error when it cannot be found.
std::filesystem::path ModuleFile(const void* addressInModule);

}  // namespace tw
