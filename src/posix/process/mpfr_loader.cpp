#include "posix/process/mpfr_loader.hpp"

#include <dlfcn.h>

namespace talmoren {

namespace {

constexpr const char* mpfr_soname = "libmpfr.so.6";

}  // namespace

void* load_mpfr_entry(const char* name, std::string& why) {
  // Opened once; a failed open is tried again at the next call.
  static void* handle = nullptr;
  if (handle == nullptr) handle = ::dlopen(mpfr_soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    why = std::string("cannot load ") + (reason != nullptr ? reason : mpfr_soname);
    return nullptr;
  }
  void* p = ::dlsym(handle, name);
  if (p == nullptr) why = std::string(mpfr_soname) + ": no " + name;
  return p;
}

}  // namespace talmoren
