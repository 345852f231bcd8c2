// The operands of the tests that compare the software Extended with the x87:
// random values over the whole range, pairs with nearby exponents, the edge
// values of the formats and sums that are ties on purpose. The differential
// test draws them on x86 and the recorder of the checked-in vectors draws
// them too, so both meet the same classes of operands.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "numbers/extended.hpp"

namespace talmoren {

// Random operands: a third over the whole range, a third of a pair with
// nearby exponents (cancellation and carries), a third built from edges.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : random_(seed) {}

  Extended any() {
    const auto biased = static_cast<std::uint16_t>(random_() % 0x7FFF);
    return with_exponent(biased);
  }

  static Extended canonical(std::uint16_t sign_exponent, std::uint64_t m) {
    if ((sign_exponent & 0x7FFFU) == 0)
      return Extended::from_bits(sign_exponent, m & ~Extended::integer_bit);
    return Extended::from_bits(sign_exponent, m | Extended::integer_bit);
  }

  Extended with_exponent(std::uint16_t biased) {
    std::uint64_t m = random_();
    // Short significands make ties and exact results common.
    if (random_() % 4 == 0) m &= ~0ULL << (random_() % 64);
    if (biased == 0) {
      m &= ~Extended::integer_bit;
    } else {
      m |= Extended::integer_bit;
    }
    const auto sign = static_cast<std::uint16_t>(random_() % 2 == 0 ? 0 : 0x8000);
    return Extended::from_bits(static_cast<std::uint16_t>(sign | biased), m);
  }

  Extended near(Extended x, int spread) {
    const int biased = x.biased_exponent() +
                       static_cast<int>(random_() % static_cast<std::uint64_t>(2 * spread + 1)) -
                       spread;
    return with_exponent(
        static_cast<std::uint16_t>(biased < 0 ? 0 : (biased > 0x7FFE ? 0x7FFE : biased)));
  }

  // Zeros, denormals, the ends of the range, and the edges of the Single and
  // double ranges, of the reduction and of whole numbers.
  static const std::vector<Extended>& edge_values() {
    static const std::vector<Extended> edges = {
        Extended(),
        Extended::from_bits(0x8000, 0),
        Extended::from_bits(0x0000, 1),                      // smallest denormal
        Extended::from_bits(0x0000, 0x7FFFFFFFFFFFFFFFULL),  // largest denormal
        Extended::from_bits(0x0001, 0x8000000000000000ULL),  // smallest normal
        Extended::from_bits(0x7FFE, 0xFFFFFFFFFFFFFFFFULL),  // largest finite
        Extended::from_bits(0x7FFE, 0x8000000000000000ULL),
        Extended(1),
        Extended::from_bits(0x3FFF, 0x8000000000000001ULL),  // 1 + 2^-63
        Extended::from_bits(0x3FFE, 0xFFFFFFFFFFFFFFFFULL),  // 1 - 2^-64
        Extended::from_bits(0x407E, 0xFFFFFF8000000000ULL),  // 2^128 - 2^103
        Extended::from_bits(0x407E, 0xFFFFFF7FFFFFFFFFULL),
        Extended::from_bits(0x407E, 0xFFFFFF0000000000ULL),  // largest Single
        Extended::from_bits(0x3F81, 0x8000000000000000ULL),  // smallest normal Single
        Extended::from_bits(0x3F69, 0x8000000000000000ULL),  // 2^-150
        Extended::from_bits(0x43FE, 0xFFFFFFFFFFFFF800ULL),  // largest double
        Extended::from_bits(0x43FE, 0xFFFFFFFFFFFFFC00ULL),  // half-way beyond it
        Extended::from_bits(0x3BCD, 0x8000000000000000ULL),  // 2^-1074
        Extended::from_bits(0x3FFE, 0xC90FDAA22168C235ULL),  // the Extended pi/4
        Extended::from_bits(0x401E, 0x8000000000000000ULL),  // 2^31
        Extended::from_bits(0x403E, 0x8000000000000000ULL),  // 2^63
        Extended::from_bits(0x7FFF, 0x8000000000000000ULL),  // infinity
    };
    return edges;
  }

  // A value of one of the edge classes, or a random one next to it.
  Extended edge() {
    const std::vector<Extended>& edges = edge_values();
    const Extended e = edges[static_cast<std::size_t>(random_() % edges.size())];
    switch (random_() % 4) {
      case 0:
        return e;
      case 1:
        return -e;
      case 2:
        // A neighbour: the significand moved by a few units, in the
        // encoding of the format (the integer bit set exactly for normals;
        // the x87 refuses any other).
        return canonical(e.sign_exponent(), e.significand() + random_() % 5 - 2U);
      default:
        return e.is_finite() ? near(e, 2) : e;
    }
  }

  std::pair<Extended, Extended> pair() {
    switch (random_() % 3) {
      case 0:
        return {any(), any()};
      case 1: {
        const Extended a = any();
        return {a, near(a, 70)};
      }
      default:
        return {edge(), random_() % 2 == 0 ? edge() : any()};
    }
  }

  std::mt19937_64& random() { return random_; }

 private:
  std::mt19937_64 random_;
};

// A pair that adds up to a tie: b is half a unit of a's last place, or a
// half plus some units lower down (an exact half with the sign of b).
inline std::pair<Extended, Extended> tie_pair(std::mt19937_64& random) {
  const auto biased = static_cast<std::uint16_t>(200 + random() % (0x7FFE - 400));
  const std::uint64_t m = random() | Extended::integer_bit;
  const Extended a = Extended::from_bits(biased, m);
  const Extended b =
      Extended::from_bits(static_cast<std::uint16_t>(biased - 64), Extended::integer_bit);
  return {a, random() % 2 == 0 ? b : -b};
}

#if defined(__x86_64__) || defined(__i386__)

// An Extended as the x87's own long double and back, by their bits.
static_assert(sizeof(long double) >= 10, "the x87 format");

inline long double to_x87(Extended x) {
  long double l = 0;
  const std::uint64_t m = x.significand();
  const std::uint16_t se = x.sign_exponent();
  std::memcpy(&l, &m, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&l) + 8, &se, 2);
  return l;
}

inline Extended from_x87(long double l) {
  std::uint64_t m = 0;
  std::uint16_t se = 0;
  std::memcpy(&m, &l, 8);
  std::memcpy(&se, reinterpret_cast<const unsigned char*>(&l) + 8, 2);
  return Extended::from_bits(se, m);
}

// The x87 with precision control 64 bits, rounding to nearest and every
// exception masked: the control word the references run with.
constexpr std::uint16_t x87_reference_control = 0x037F;

#endif  // x86

}  // namespace talmoren
