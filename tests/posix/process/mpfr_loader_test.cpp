// MPFR through the dynamic loader: every entry the functions use is found,
// and is the very entry linked into this test program; a missing entry and
// a failed lookup are named; the functions ask the lookup they were given.
#include "posix/process/mpfr_loader.hpp"

#include <gtest/gtest.h>

#include <array>
#include <exception>
#include <string>

#include "numbers/elementary.hpp"
#include "numbers/extended.hpp"
#include "numbers/linked/linked_mpfr.hpp"

namespace talmoren {
namespace {

constexpr std::array<const char*, 13> entries_used = {
    "mpfr_init2", "mpfr_clear",        "mpfr_set_emin", "mpfr_set_emax", "__gmpfr_set_uj_2exp",
    "mpfr_neg",   "mpfr_subnormalize", "mpfr_sin",      "mpfr_cos",      "mpfr_tan",
    "mpfr_atan",  "mpfr_log2",         "mpfr_exp2"};

TEST(MpfrLoader, FindsEveryEntryTheFunctionsUseAsLinked) {
  for (const char* name : entries_used) {
    std::string why;
    void* loaded = load_mpfr_entry(name, why);
    std::string linked_why;
    void* linked = linked_mpfr_entry(name, linked_why);
    EXPECT_NE(loaded, nullptr) << name << ": " << why;
    // This program links the same shared library, so the loader finds it.
    EXPECT_EQ(loaded, linked) << name;
    EXPECT_EQ(why, "") << name;
    EXPECT_EQ(linked_why, "") << name;
  }
}

TEST(MpfrLoader, AMissingEntryIsNamed) {
  std::string why;
  EXPECT_EQ(load_mpfr_entry("mpfr_no_such_entry", why), nullptr);
  EXPECT_EQ(why, "libmpfr.so.6: no mpfr_no_such_entry");
  std::string linked_why;
  EXPECT_EQ(linked_mpfr_entry("mpfr_sqrt", linked_why), nullptr);
  EXPECT_EQ(linked_why, "MPFR as linked: no mpfr_sqrt");
}

int g_asked = 0;

void* failing_lookup(const char*, std::string& why) {
  ++g_asked;
  why = "no MPFR here";
  return nullptr;
}

void* counting_loader(const char* name, std::string& why) {
  ++g_asked;
  return load_mpfr_entry(name, why);
}

// sin(+0) is outside the fast form, so MPFR computes it. One test, in this
// order: the library once found is kept for the rest of the run.
TEST(MpfrLoader, TheFunctionsAskTheLookupTheyWereGiven) {
  const Extended zero = Extended::from_bits(0, 0);
  elementary::set_mpfr_lookup(failing_lookup);
  try {
    (void)elementary::sin(zero);
    ADD_FAILURE() << "sin(0) without MPFR did not fail";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "no MPFR here");
  }
  EXPECT_EQ(g_asked, 1) << "the first missing entry ends the load";
  g_asked = 0;
  elementary::set_mpfr_lookup(counting_loader);
  const Extended result = elementary::sin(zero);
  EXPECT_EQ(result.biased_exponent(), 0);
  EXPECT_EQ(result.significand(), 0U);
  EXPECT_FALSE(result.signbit());
  EXPECT_EQ(g_asked, static_cast<int>(entries_used.size()));
}

}  // namespace
}  // namespace talmoren
