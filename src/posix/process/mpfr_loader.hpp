// MPFR through the dynamic loader: the library is opened at the first
// entry asked for, so a run that never needs it never loads it.
#pragma once

#include <string>

namespace talmoren {

// The address of MPFR's entry `name`, or nullptr with `why` saying that
// the library cannot be loaded (the loader's reason) or has no such entry.
// The lookup the functions are given on a POSIX system.
void* load_mpfr_entry(const char* name, std::string& why);

}  // namespace talmoren
