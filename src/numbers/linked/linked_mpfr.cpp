/*
 * Resolves an MPFR function name to the address of the copy linked into the program, by a linear
 * search of a fixed table.
 */
#include "numbers/linked/linked_mpfr.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

// The declarations of MPFR's 64-bit integer entries need <cstdint> first
// (mpfr_set_uj_2exp is declared only once intmax_t is).
#include <mpfr.h>

namespace talmoren {

namespace {

template <typename F>
void* address(F* function) {
  // The signature is lost here, so a caller must cast back to the entry's exact type before
  // calling it.
  return reinterpret_cast<void*>(function);
}

}  // namespace

void* linked_mpfr_entry(const char* name, std::string& why) {
  // Built once, on the first call. The size must match the rows: a spare element would hold a null
  // name and reach strcmp.
  static const std::array<std::pair<const char*, void*>, 13> entries = {{
      {"mpfr_init2", address(&mpfr_init2)},
      {"mpfr_clear", address(&mpfr_clear)},
      {"mpfr_set_emin", address(&mpfr_set_emin)},
      {"mpfr_set_emax", address(&mpfr_set_emax)},
      {"__gmpfr_set_uj_2exp", address(&mpfr_set_uj_2exp)},
      {"mpfr_neg", address(&mpfr_neg)},
      {"mpfr_subnormalize", address(&mpfr_subnormalize)},
      {"mpfr_sin", address(&mpfr_sin)},
      {"mpfr_cos", address(&mpfr_cos)},
      {"mpfr_tan", address(&mpfr_tan)},
      {"mpfr_atan", address(&mpfr_atan)},
      {"mpfr_log2", address(&mpfr_log2)},
      {"mpfr_exp2", address(&mpfr_exp2)},
  }};
  for (const auto& [entry_name, entry] : entries) {
    if (std::strcmp(entry_name, name) == 0) return entry;
  }
  // Written only on a miss; a successful lookup leaves why untouched.
  why = std::string("MPFR as linked: no ") + name;
  return nullptr;
}

}  // namespace talmoren
