// The functions of every test program find MPFR linked into it: the same
// lookup on every platform the tests run on. It is given before any other
// object of the program is made (the earliest priority a program may use),
// since tests compute expected values in their own objects made before main.
#include "numbers/elementary.hpp"
#include "numbers/linked/linked_mpfr.hpp"

namespace {

struct GiveLinkedMpfr {
  GiveLinkedMpfr() { talmoren::elementary::set_mpfr_lookup(talmoren::linked_mpfr_entry); }
};

__attribute__((init_priority(101))) const GiveLinkedMpfr given;

}  // namespace
