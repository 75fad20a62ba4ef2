// Loads the libraries named on the command line in that order, as a program that links them
// would, and runs each one's DllRegisterServer. Exits 0 when every library loaded and
// answered 0.
//   registration_probe LIBRARY...
#include <cstdint>
#include <cstdio>
#include <vector>

#include <dlfcn.h>

int main(int argc, char** argv) {
  std::vector<void*> loaded;
  for (int i = 1; i < argc; ++i) {
    // RTLD_GLOBAL: each library's symbols join the program's scope, as a linked one's do.
    void* library = ::dlopen(argv[i], RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
      std::fprintf(stderr, "cannot load %s: %s\n", argv[i], ::dlerror());
      return 1;
    }
    loaded.push_back(library);
  }
  using Entry = int32_t (*)();
  for (size_t i = 0; i < loaded.size(); ++i) {
    auto entry = reinterpret_cast<Entry>(::dlsym(loaded[i], "DllRegisterServer"));
    if (!entry || entry() != 0) {
      std::fprintf(stderr, "%s did not register\n", argv[i + 1]);
      return 1;
    }
  }
  return 0;
}
