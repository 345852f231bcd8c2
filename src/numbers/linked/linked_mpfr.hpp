// MPFR linked into the program: the lookup of its entries for a build that
// links the library itself instead of loading it at first use.
#pragma once

#include <string>

namespace talmoren {

// The address of the linked entry `name` among those the functions use, or
// nullptr with `why` naming it.
void* linked_mpfr_entry(const char* name, std::string& why);

}  // namespace talmoren
