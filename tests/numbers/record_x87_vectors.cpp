// Records test vectors of the Extended operations from the x87 itself, so
// that machines without one check the software Extended against its results.
//
//   record_x87_vectors > tests/numbers/x87_vectors.txt
//
// Each line is an operation, its operands and the x87's result, the values
// in hexadecimal: an Extended as its 4 digits of sign and exponent and its 16
// of significand, a Single as 8 digits and a double as 16. The operands are
// drawn as the differential test draws them (random values over the range,
// nearby exponents, edge values, ties, the ends of the range), from fixed
// seeds, so the file is the same on every run. Builds on x86 only.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "extended_operands.hpp"
#include "numbers/extended.hpp"

#if !defined(__x86_64__) && !defined(__i386__)
#error "the vectors are recorded from the x87"
#endif

namespace talmoren {
namespace {

// Operand pairs per binary operation drawn at random, and operands per
// unary one; every pair of edge values comes on top.
constexpr int random_pairs = 600;
constexpr int special_rounds = 100;
constexpr int unary_operands = 800;

void print(Extended x) {
  std::printf(" %04X%016" PRIX64, x.sign_exponent(), x.significand());
}

void binary_line(const char* name, Extended a, Extended b, long double r) {
  std::printf("%s", name);
  print(a);
  print(b);
  print(from_x87(r));
  std::printf("\n");
}

long double apply(char op, long double a, long double b) {
  switch (op) {
    case '+':
      return a + b;
    case '-':
      return a - b;
    case '*':
      return a * b;
    default:
      return a / b;
  }
}

void record_binary(const char* name, char op, std::uint64_t seed) {
  Operands operands(seed);
  auto line = [&](Extended a, Extended b) {
    binary_line(name, a, b, apply(op, to_x87(a), to_x87(b)));
  };
  for (int i = 0; i < random_pairs; ++i) {
    const auto [a, b] = operands.pair();
    line(a, b);
  }
  // Every pair of edge values, each with signs of its own.
  for (const Extended a : Operands::edge_values()) {
    for (const Extended b : Operands::edge_values()) {
      const auto signs = operands.random()() % 4;
      line((signs & 1U) != 0 ? -a : a, (signs & 2U) != 0 ? -b : b);
    }
  }
  // Ties of the sum; products and quotients near both ends of the range.
  auto& random = operands.random();
  for (int i = 0; i < special_rounds; ++i) {
    const auto [a, b] = tie_pair(random);
    line(a, b);
    const auto middle = [&] {
      return operands.with_exponent(static_cast<std::uint16_t>(0x3FFF - 64 + random() % 128));
    };
    line(operands.with_exponent(static_cast<std::uint16_t>(random() % 64)), middle());
    line(operands.with_exponent(static_cast<std::uint16_t>(0x7FFE - random() % 64)), middle());
  }
}

// One unary operand of the four kinds the differential test draws.
Extended unary_operand(Operands& operands, int i) {
  auto& random = operands.random();
  switch (i % 4) {
    case 0:
      return operands.any();
    case 1:
      return operands.edge();
    case 2:
      // Around the Single range and its denormals.
      return operands.with_exponent(static_cast<std::uint16_t>(0x3FFF - 160 + random() % 300));
    default:
      // Around the double range, and whole numbers near 2^63.
      return operands.with_exponent(static_cast<std::uint16_t>(
          random() % 2 == 0 ? 0x3FFF - 1100 + random() % 2200 : 0x3FFF + 50 + random() % 20));
  }
}

// An operand that narrows to a tie or next to one: the bits kept by a Single
// or a double (whose precision shrinks in its denormal range) random, the
// first bit dropped set, and at most one more set below it.
Extended narrowing_tie(std::mt19937_64& random) {
  const bool single = random() % 2 == 0;
  const int low = single ? -150 : -1075;
  const int high = single ? 128 : 1024;
  const int lead = low + static_cast<int>(random() % static_cast<std::uint64_t>(high - low));
  const int min_normal = single ? -126 : -1022;
  const int precision = single ? 24 : 53;
  // The number of bits kept below the leading bit, fewer for a denormal.
  int kept = precision - 1 - (lead < min_normal ? min_normal - lead : 0);
  if (kept < 0) kept = 0;
  const int half = 62 - kept;
  std::uint64_t m = Extended::integer_bit | (random() & ~(~0ULL >> (kept + 1)));
  if (half >= 0) {
    m |= 1ULL << half;
    const auto below = static_cast<int>(random() % static_cast<std::uint64_t>(half + 2)) - 1;
    if (below >= 0 && below < half) m |= 1ULL << below;
  }
  const Extended x = Extended::from_bits(static_cast<std::uint16_t>(0x3FFF + lead), m);
  return random() % 2 == 0 ? -x : x;
}

void narrowing_lines(Extended x) {
  const long double l = to_x87(x);
  volatile float s = static_cast<float>(l);
  volatile double d = static_cast<double>(l);
  std::uint32_t sb = 0;
  std::uint64_t db = 0;
  const float sv = s;
  const double dv = d;
  std::memcpy(&sb, &sv, sizeof sb);
  std::memcpy(&db, &dv, sizeof db);
  std::printf("single");
  print(x);
  std::printf(" %08" PRIX32 "\ndouble", sb);
  print(x);
  std::printf(" %016" PRIX64 "\n", db);
}

void record_unary(std::uint64_t seed) {
  Operands operands(seed);
  for (int i = 0; i < unary_operands; ++i) {
    const Extended x = unary_operand(operands, i);
    const long double l = to_x87(x);
    std::printf("sqrt");
    print(x);
    print(from_x87(__builtin_sqrtl(l)));
    std::printf("\nfloor");
    print(x);
    print(from_x87(__builtin_floorl(l)));
    std::printf("\n");
    narrowing_lines(x);
  }
  for (int i = 0; i < special_rounds * 3; ++i) narrowing_lines(narrowing_tie(operands.random()));
}

}  // namespace
}  // namespace talmoren

int main() {
  std::uint16_t saved = 0;
  __asm__ volatile("fnstcw %0" : "=m"(saved));
  const std::uint16_t control = talmoren::x87_reference_control;
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(control));
  std::printf(
      "# The Extended operations as the x87 computes them (precision 64 bits, to nearest),\n"
      "# recorded by tests/numbers/record_x87_vectors.cpp: operation, operands, result.\n");
  talmoren::record_binary("add", '+', 0xADD0);
  talmoren::record_binary("sub", '-', 0x5B0);
  talmoren::record_binary("mul", '*', 0x3A1);
  talmoren::record_binary("div", '/', 0xD17);
  talmoren::record_unary(0x0A7);
  __asm__ volatile("fldcw %0" : : "m"(saved));
  return 0;
}
