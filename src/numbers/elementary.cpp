// The functions correctly rounded to Extended. Each has a fast form: the
// argument is brought near a point of a table, the rest goes through a series
// in 128-bit fixed point, and the result is known to within a few units of
// 2^-127. When no half-way point between two Extended values lies within
// that error, the rounding of the approximation is the rounding of the exact
// value; otherwise (about once in 2^40 arguments), and for arguments outside
// the fast forms, MPFR computes it, loaded at its first use so that the
// start of the program does not pay for it.
#include "numbers/elementary.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

// The declarations of MPFR's 64-bit integer entries need <cstdint> first
// (mpfr_set_uj_2exp is declared only once intmax_t is).
#include <mpfr.h>

namespace talmoren::elementary {

using wide::U128;

namespace detail {
namespace {

// ---------------------------------------------------------------------------
// Fixed point. A Q1.127 number v stands for v * 2^-127 (0 to 2), a Q0.128
// number for v * 2^-128 (0 to 1).

constexpr U128 one_q1{1ULL << 63, 0};

// floor(a / d) for a divisor below 2^32.
constexpr U128 divide_small(U128 a, std::uint64_t d) {
  const std::uint64_t q_hi = a.hi / d;
  std::uint64_t r = a.hi % d;
  std::uint64_t t = (r << 32) | (a.lo >> 32);
  const std::uint64_t q_mid = t / d;
  r = t % d;
  t = (r << 32) | (a.lo & 0xFFFFFFFFU);
  const std::uint64_t q_low = t / d;
  return {q_hi, (q_mid << 32) | q_low};
}

// 1/n! and 1/n in Q1.127, rounded down.
constexpr std::array<U128, 36> inverse_factorials = [] {
  std::array<U128, 36> f{};
  f[0] = one_q1;
  for (std::size_t n = 1; n < f.size(); ++n) f[n] = divide_small(f[n - 1], n);
  return f;
}();
constexpr std::array<U128, 28> inverses = [] {
  std::array<U128, 28> f{};
  for (std::size_t n = 1; n < f.size(); ++n) f[n] = divide_small(one_q1, n);
  return f;
}();

// Q1.127 times Q0.128 is Q1.127, less than 1 unit low.
constexpr U128 times(U128 q1, U128 q0) {
  return wide::multiply_high(q1, q0);
}
// Q1.127 times Q1.127 (a product below 2), less than 2 units low.
constexpr U128 times_q1(U128 a, U128 b) {
  return wide::shift_left(wide::multiply_high(a, b), 1);
}
// A Q1.127 number below 1 as Q0.128.
constexpr U128 as_q0(U128 q1) {
  return wide::shift_left(q1, 1);
}

// 1 / d for d in Q1.127 between 1/2 and 2 with its top 64 bits normalised
// into `top` (d * 2^64 or d * 2^63): a 63-bit first quotient and two Newton
// steps y = y (2 - d y). Within 8 units.
U128 reciprocal(U128 d, std::uint64_t top, bool top_is_d_times_2_64) {
  // 2^127 / top is 1/d in Q1.63 when top is d * 2^64; 2^126 / top when top
  // is d * 2^63.
  const std::uint64_t first =
      wide::divide(top_is_d_times_2_64 ? 1ULL << 63 : 1ULL << 62, 0, top).quotient;
  U128 y{first, 0};
  for (int step = 0; step < 2; ++step) {
    const U128 dy = times_q1(y, d);
    y = times_q1(y, wide::sub(U128{}, dy));  // 2 - dy, as 2 is 0 modulo 2^128
  }
  return y;
}

// x * 2^fraction_bits, rounded down, for a positive finite x that fits.
U128 to_fixed(Extended x, int fraction_bits) {
  const int biased = x.biased_exponent();
  const int shift = (biased == 0 ? 1 : biased) - Extended::exponent_bias - 63 + fraction_bits;
  const U128 m{0, x.significand()};
  return shift >= 0 ? wide::shift_left(m, shift) : wide::shift_right(m, -shift);
}

// A positive normal x below 1 (or at most 1).
bool in_unit_range(Extended x, bool one_too) {
  if (x.signbit() || x.is_zero() || !x.is_finite()) return false;
  const int biased = x.biased_exponent();
  if (biased < 1) return false;
  if (biased < Extended::exponent_bias) return true;
  return one_too && x == Extended(1);
}

// x^2 in Q0.128 for such an x, less than 3 units low (nothing is left of
// the square of an x below 2^-64).
U128 square_q0(Extended x) {
  const U128 r = to_fixed(x, 128);
  return wide::multiply_high(r, r);
}

// h * x for a positive normal x and h in Q1.127: the product keeps the 64
// bits of x whatever its size, so a function that is x times a series in
// x^2 (sin, tan, atan) is as precise for the smallest x as near 1. Within
// one unit more than h.
Approximation times_argument(U128 h, Extended x, std::uint64_t error) {
  const U128 significand{x.significand(), 0};  // x's significand / 2^64 in Q0.128
  const int lowest = x.biased_exponent() - Extended::exponent_bias - 63;
  return Approximation{false, times(h, significand), lowest - 63, error};
}

// sin(r)/r and cos(r) as series in u = r^2 (Q0.128), Horner from the 17th
// term, whose size is below 2^-125 for r below 1. Every coefficient is
// positive after its subtraction, so no step leaves the range.
U128 sin_over_x(U128 u) {
  U128 h = inverse_factorials[33];
  for (std::size_t k = 16; k-- > 0;) h = wide::sub(inverse_factorials[2 * k + 1], times(h, u));
  return h;
}
U128 cos_series(U128 u) {
  U128 h = inverse_factorials[32];
  for (std::size_t k = 16; k-- > 0;) h = wide::sub(inverse_factorials[2 * k], times(h, u));
  return h;
}

// atan(j/16), j = 0..16, in Q1.127, rounded to nearest.
constexpr std::array<U128, 17> atan_sixteenths = {{
    {0x0000000000000000U, 0x0000000000000000U},  // atan(0/16)
    {0x07FD56EDCB3F7A71U, 0xB6593C96E071706BU},  // atan(1/16)
    {0x0FEADD4D5617B6E3U, 0x2C897989F3E888EFU},  // atan(2/16)
    {0x17B97B4BCE5B0226U, 0x8F6169F103938E91U},  // atan(3/16)
    {0x1F5B75F92C80DD62U, 0xADB8F3DEBEF442FDU},  // atan(4/16)
    {0x26C4EE6E0FD7979AU, 0x716AED26349EBCCAU},  // atan(5/16)
    {0x2DEC3283C9BDE11CU, 0xE2A8C848B73F9121U},  // atan(6/16)
    {0x34C9DD879847F96DU, 0x909F257A40079C4EU},  // atan(7/16)
    {0x3B58CE0AC3769ED1U, 0x5BF9117B2F0EA341U},  // atan(8/16)
    {0x4195FA536CC33F15U, 0x25B504E5B0D28AE0U},  // atan(9/16)
    {0x47802EAF7BFACFCDU, 0xAE41AF0B32E21BA4U},  // atan(10/16)
    {0x4D17C07338DEED10U, 0x21137C711027F9DEU},  // atan(11/16)
    {0x525E3E8C9A7B8492U, 0x0CD43F9522BED64FU},  // atan(12/16)
    {0x5756261C5A6C6040U, 0x0A392F179F290385U},  // atan(13/16)
    {0x5C029F15E118CF39U, 0xE596D2A90852221FU},  // atan(14/16)
    {0x606742DC56293320U, 0x44EEB16237497D12U},  // atan(15/16)
    {0x6487ED5110B4611AU, 0x62633145C06E0E69U},  // atan(16/16)
}};

// |ln(2^16 / w)| in Q1.127 for w = round(2^22 / k), k = 45..91; the value is
// negative for k below 64.
constexpr std::array<U128, 47> log_steps = {{
    {0x2D15A67D36F0286CU, 0x3F23EA1E53EA660FU},  // |ln(2^16/93207)|, k = 45
    {0x2A45880E69B7B157U, 0xCA917AA07948FD44U},  // |ln(2^16/91181)|, k = 46
    {0x2784D2EE5E1F0965U, 0x8B8D890827E16618U},  // |ln(2^16/89241)|, k = 47
    {0x24D2A42265B72445U, 0xCD0C423C7042D1EEU},  // |ln(2^16/87381)|, k = 48
    {0x222F19044FB8F7BCU, 0x11C12CA3905AE1A5U},  // |ln(2^16/85598)|, k = 49
    {0x1F99146CB373797AU, 0xEE96D13B5641F268U},  // |ln(2^16/83886)|, k = 50
    {0x1D101DF262BA7AFCU, 0x8DEBF3C4D7B83BF6U},  // |ln(2^16/82241)|, k = 51
    {0x1A940D3C86D9E419U, 0xD6752256D91D8899U},  // |ln(2^16/80660)|, k = 52
    {0x1823D5655013C1E5U, 0x1DF22C7BA8E4F773U},  // |ln(2^16/79138)|, k = 53
    {0x15BF206B503DB150U, 0xD7C8424B70F3C73FU},  // |ln(2^16/77672)|, k = 54
    {0x1365F4B01550162CU, 0xFD7880C7DD150C87U},  // |ln(2^16/76260)|, k = 55
    {0x11176E8223E47B33U, 0x88C0974B61CC1B7DU},  // |ln(2^16/74898)|, k = 56
    {0x0ED373B1BE23507DU, 0x592A38354F1F16EFU},  // |ln(2^16/73584)|, k = 57
    {0x0C99DF2EA3A4C697U, 0x0E0D5227001CEDEAU},  // |ln(2^16/72316)|, k = 58
    {0x0A6994AE8FAF5637U, 0xD3E7B6F091BE191AU},  // |ln(2^16/71090)|, k = 59
    {0x0842C45ACEDD0341U, 0xA754034FD55751B0U},  // |ln(2^16/69905)|, k = 60
    {0x062520852788D0C8U, 0x109F17BAF6E70CFAU},  // |ln(2^16/68759)|, k = 61
    {0x04104F6279911119U, 0x5B2452CA89DDE31FU},  // |ln(2^16/67650)|, k = 62
    {0x0203EACB0E6B083EU, 0x937C975A627D10CEU},  // |ln(2^16/66576)|, k = 63
    {0x0000000000000000U, 0x0000000000000000U},  // |ln(2^16/65536)|, k = 64
    {0x01FBEA8B13C03D92U, 0x4F62FC9C269C19B2U},  // |ln(2^16/64528)|, k = 65
    {0x03F05B61CF46600CU, 0x49CA4D23A3D59431U},  // |ln(2^16/63550)|, k = 66
    {0x05DCDA3D9AC73AACU, 0x8EC829E7420FFA92U},  // |ln(2^16/62602)|, k = 67
    {0x07C284300498A995U, 0xB487D1B10E88781DU},  // |ln(2^16/61681)|, k = 68
    {0x09A0EDCB0DECE849U, 0x576C65D2D134CB92U},  // |ln(2^16/60787)|, k = 69
    {0x0B7835457D45A2F1U, 0x9DD6A958B2F7F18BU},  // |ln(2^16/59919)|, k = 70
    {0x0D490C9D2C4EB030U, 0xA6480B552FF0CE50U},  // |ln(2^16/59075)|, k = 71
    {0x0F13A3B71979739FU, 0xA00EAAA210617116U},  // |ln(2^16/58254)|, k = 72
    {0x10D79E7CD48E5A11U, 0x423C24F1D3C0F48BU},  // |ln(2^16/57456)|, k = 73
    {0x129532F823F522A1U, 0x5B51C650E5EAACC9U},  // |ln(2^16/56680)|, k = 74
    {0x144D336CCBBD1E6AU, 0x7E841BA32A62509BU},  // |ln(2^16/55924)|, k = 75
    {0x15FF5070AB93D473U, 0x1EACB4B832362165U},  // |ln(2^16/55188)|, k = 76
    {0x17ABD302263D115AU, 0x71A8F7DBEF6D65FBU},  // |ln(2^16/54471)|, k = 77
    {0x19526E9CF5E6B49FU, 0xEBE001E3FF813529U},  // |ln(2^16/53773)|, k = 78
    {0x1AF4114E94FFFA70U, 0xD1943AA8DC09312EU},  // |ln(2^16/53092)|, k = 79
    {0x1C8FD7C79E9A2101U, 0x7B4D7441EEA9E68FU},  // |ln(2^16/52429)|, k = 80
    {0x1E26BB6E4182DCFBU, 0x992CCAA90D44D604U},  // |ln(2^16/51782)|, k = 81
    {0x1FB9206D5E7E2A8FU, 0xFFF136E241170E63U},  // |ln(2^16/51150)|, k = 82
    {0x214625C4EC31C5CBU, 0xE822822557A7F20EU},  // |ln(2^16/50534)|, k = 83
    {0x22CED9575B4C1CB1U, 0xE45A55931ED82786U},  // |ln(2^16/49932)|, k = 84
    {0x245259F7A5D6C9C2U, 0xA5697155CD24C91AU},  // |ln(2^16/49345)|, k = 85
    {0x25D1C175C24A6138U, 0x043CE1B4BAD4579CU},  // |ln(2^16/48771)|, k = 86
    {0x274CDCAAE49BD9F4U, 0x0BA2C8A81610C854U},  // |ln(2^16/48210)|, k = 87
    {0x28C2C78451BD7A8FU, 0x712DC24ACF816228U},  // |ln(2^16/47663)|, k = 88
    {0x2A355D0E5BF45A13U, 0x9D256C6A008E22E6U},  // |ln(2^16/47127)|, k = 89
    {0x2BA3BF7EC2239B06U, 0xC8534CA3FB07B696U},  // |ln(2^16/46603)|, k = 90
    {0x2D0DBE3D3E6D5F83U, 0x7B5A19C6653778EFU},  // |ln(2^16/46091)|, k = 91
}};

// 2^(j/64), j = 0..63, in Q1.127.
constexpr std::array<U128, 64> exp2_steps = {{
    {0x8000000000000000U, 0x0000000000000000U},  // 2^(0/64)
    {0x8164D1F3BC030773U, 0x7BE56527BD14DEF5U},  // 2^(1/64)
    {0x82CD8698AC2BA1D7U, 0x3E2A475B46520BFFU},  // 2^(2/64)
    {0x843A28C3ACDE4046U, 0x1AF92ECA13FD1582U},  // 2^(3/64)
    {0x85AAC367CC487B14U, 0xC5C95B8C2154C1B2U},  // 2^(4/64)
    {0x871F61969E8D1010U, 0x3A1727C57B52A956U},  // 2^(5/64)
    {0x88980E8092DA8527U, 0x5DF8D76C98C67563U},  // 2^(6/64)
    {0x8A14D575496EFD9AU, 0x080CA1D92C3680C2U},  // 2^(7/64)
    {0x8B95C1E3EA8BD6E6U, 0xFBE4628758A53C90U},  // 2^(8/64)
    {0x8D1ADF5B7E5BA9E5U, 0xB4C7B4968E41AD36U},  // 2^(9/64)
    {0x8EA4398B45CD53C0U, 0x2DC0144C8783D4C6U},  // 2^(10/64)
    {0x9031DC431466B1DCU, 0x775814A8494E87E2U},  // 2^(11/64)
    {0x91C3D373AB11C336U, 0x0FD6D8E0AE5AC9D8U},  // 2^(12/64)
    {0x935A2B2F13E6E92BU, 0xD339940E9D924EE7U},  // 2^(13/64)
    {0x94F4EFA8FEF70961U, 0x2E8AFAD12551DE54U},  // 2^(14/64)
    {0x96942D3720185A00U, 0x48EA9B683A9C22C5U},  // 2^(15/64)
    {0x9837F0518DB8A96FU, 0x46AD23182E42F6F6U},  // 2^(16/64)
    {0x99E0459320B7FA64U, 0xE43086CB34B5FCAFU},  // 2^(17/64)
    {0x9B8D39B9D54E5538U, 0xA2A817A2A3CC3F1FU},  // 2^(18/64)
    {0x9D3ED9A72CFFB750U, 0xDE494CF050E99B0BU},  // 2^(19/64)
    {0x9EF5326091A111ADU, 0xA0911F09EBB9FDD1U},  // 2^(20/64)
    {0xA0B0510FB9714FC2U, 0x192DC79EDB0FD9A9U},  // 2^(21/64)
    {0xA27043030C496818U, 0x9B7A04EF80CFDEA8U},  // 2^(22/64)
    {0xA43515AE09E6809EU, 0x0D1DB4831781E1EFU},  // 2^(23/64)
    {0xA5FED6A9B15138EAU, 0x1CBD7F621710701BU},  // 2^(24/64)
    {0xA7CD93B4E9653569U, 0x9EC5B4D5039F72AFU},  // 2^(25/64)
    {0xA9A15AB4EA7C0EF8U, 0x541E24EC3531FA73U},  // 2^(26/64)
    {0xAB7A39B5A93ED337U, 0x658023B2759E0079U},  // 2^(27/64)
    {0xAD583EEA42A14AC6U, 0x4980A8C8F59A2EC4U},  // 2^(28/64)
    {0xAF3B78AD690A4374U, 0xDF26101CCBB35033U},  // 2^(29/64)
    {0xB123F581D2AC258FU, 0x87D037E96D215D8EU},  // 2^(30/64)
    {0xB311C412A9112489U, 0x3ECF14DC798A519CU},  // 2^(31/64)
    {0xB504F333F9DE6484U, 0x597D89B3754ABE9FU},  // 2^(32/64)
    {0xB6FD91E328D17791U, 0x07165F0DDD541A5AU},  // 2^(33/64)
    {0xB8FBAF4762FB9EE9U, 0x1B879778566B65A2U},  // 2^(34/64)
    {0xBAFF5AB2133E45FBU, 0x74D519D24593838CU},  // 2^(35/64)
    {0xBD08A39F580C36BEU, 0xA8811FB66D0FAF7AU},  // 2^(36/64)
    {0xBF1799B67A731082U, 0xE815D0ABCBF0B851U},  // 2^(37/64)
    {0xC12C4CCA66709456U, 0x7C457D59A50087B5U},  // 2^(38/64)
    {0xC346CCDA24976407U, 0x20EC856128B83A42U},  // 2^(39/64)
    {0xC5672A115506DADDU, 0x3E2AD0C964DD9F37U},  // 2^(40/64)
    {0xC78D74C8ABB9B15CU, 0xC13A2E3976C0277EU},  // 2^(41/64)
    {0xC9B9BD866E2F27A2U, 0x80E1F92A0511697EU},  // 2^(42/64)
    {0xCBEC14FEF2727C5CU, 0xF4907C8F45EBF6DDU},  // 2^(43/64)
    {0xCE248C151F8480E3U, 0xE235838F95F2C6EDU},  // 2^(44/64)
    {0xD06333DAEF2B2594U, 0xD6D45C6559A4D502U},  // 2^(45/64)
    {0xD2A81D91F12AE45AU, 0x12248E57C3DE4028U},  // 2^(46/64)
    {0xD4F35AABCFEDFA1FU, 0x5921DEFFA6262C5BU},  // 2^(47/64)
    {0xD744FCCAD69D6AF4U, 0x39A68BB9902D3FDEU},  // 2^(48/64)
    {0xD99D15C278AFD7B5U, 0xFE873DECA3E12BACU},  // 2^(49/64)
    {0xDBFBB797DAF23755U, 0x3D840D5A9E29AA64U},  // 2^(50/64)
    {0xDE60F4825E0E9123U, 0xDD07A2D9E8466859U},  // 2^(51/64)
    {0xE0CCDEEC2A94E111U, 0x065895048DD333CAU},  // 2^(52/64)
    {0xE33F8972BE8A5A51U, 0x09BFE90795980EEDU},  // 2^(53/64)
    {0xE5B906E77C8348A8U, 0x1E5E8F4A4EDBB0EDU},  // 2^(54/64)
    {0xE8396A503C4BDC68U, 0x791790D0AC70C7DEU},  // 2^(55/64)
    {0xEAC0C6E7DD24392EU, 0xD02D75B3706E54FBU},  // 2^(56/64)
    {0xED4F301ED9942B84U, 0x600D2DB6A64BFB12U},  // 2^(57/64)
    {0xEFE4B99BDCDAF5CBU, 0x46561CF6948DB913U},  // 2^(58/64)
    {0xF281773C59FFB139U, 0xE8980A9CC8F47A4BU},  // 2^(59/64)
    {0xF5257D152486CC2CU, 0x7B9D0C7AED980FC3U},  // 2^(60/64)
    {0xF7D0DF730AD13BB8U, 0xFE90D496D60FB6EBU},  // 2^(61/64)
    {0xFA83B2DB722A033AU, 0x7C25BB14315D7FCDU},  // 2^(62/64)
    {0xFD3E0C0CF486C174U, 0x853F3A5931E0EE03U},  // 2^(63/64)
}};

constexpr U128 ln2_q0 = {0xB17217F7D1CF79ABU, 0xC9E3B39803F2F6AFU};      // ln 2 in Q0.128
constexpr U128 inv_ln2_q1 = {0xB8AA3B295C17F0BBU, 0xBE87FED0691D3E89U};  // 1 / ln 2 in Q1.127

constexpr std::uint64_t log_step_divisor(int k) {
  return ((std::uint64_t{1} << 23) / static_cast<std::uint64_t>(k) + 1) / 2;  // round(2^22 / k)
}

// Signed fixed point: a magnitude and a sign.
struct Signed {
  bool negative;
  U128 magnitude;
};

Signed add_signed(Signed a, Signed b) {
  if (a.negative == b.negative) return {a.negative, wide::add(a.magnitude, b.magnitude)};
  if (wide::less(a.magnitude, b.magnitude))
    return {b.negative, wide::sub(b.magnitude, a.magnitude)};
  return {a.negative, wide::sub(a.magnitude, b.magnitude)};
}

}  // namespace

std::optional<Approximation> approximate_sin(Extended x) {
  if (!in_unit_range(x, false)) return std::nullopt;
  return times_argument(sin_over_x(square_q0(x)), x, 32);
}

std::optional<Approximation> approximate_cos(Extended x) {
  if (!in_unit_range(x, false)) return std::nullopt;
  return Approximation{false, cos_series(square_q0(x)), -127, 16};
}

std::optional<Approximation> approximate_tan(Extended x) {
  if (!in_unit_range(x, false)) return std::nullopt;
  // tan x = x * (sin x / x) / cos x.
  const U128 u = square_q0(x);
  const U128 s = sin_over_x(u);  // above 0.84, at most 1
  const U128 c = cos_series(u);  // above 0.54, at most 1 (1 itself for the smallest x)
  const bool below_one = wide::less(c, one_q1);
  const std::uint64_t top = below_one ? (c.hi << 1) | (c.lo >> 63) : c.hi;
  const U128 y = reciprocal(c, top, below_one);
  return times_argument(times_q1(y, s), x, 64);  // tan x / x is below 1.56
}

std::optional<Approximation> approximate_atan(Extended x) {
  if (!in_unit_range(x, true)) return std::nullopt;
  if (x == Extended(1)) return Approximation{false, atan_sixteenths[16], -127, 1};
  // x = c + d with c = j/16 the nearest sixteenth; atan x = atan c + atan t
  // with t = (x - c) / (1 + x c), |t| <= 1/32.
  const U128 m = to_fixed(x, 127);  // exact from 1/32 up
  const auto j =
      static_cast<std::uint32_t>(wide::shift_right(wide::add(m, U128{1ULL << 58, 0}), 123).lo);
  if (j == 0) {
    // Below 1/32: atan x = x (1 - u/3 + u^2/5 - ...) with u = x^2 below
    // 2^-10, from the term of u^13 (below 2^-130).
    const U128 u = square_q0(x);
    U128 h = inverses[27];
    for (std::size_t k = 13; k-- > 0;) h = wide::sub(inverses[2 * k + 1], times(h, u));
    return times_argument(h, x, 16);
  }
  const U128 c = wide::shift_left(U128{0, j}, 123);
  const Signed numerator =
      wide::less(m, c) ? Signed{true, wide::sub(c, m)} : Signed{false, wide::sub(m, c)};
  // x c = (m / 16) j, exact; below 1, so 1 + x c lies in [1, 2).
  const U128 m16 = wide::shift_right(m, 4);
  const U128 xc = wide::add(wide::shift_left(U128{0, wide::multiply(m16.hi, j).lo}, 64),
                            wide::multiply(m16.lo, j));
  const U128 denominator = wide::add(one_q1, xc);
  const U128 y = reciprocal(denominator, denominator.hi, false);
  const U128 t = times(y, as_q0(numerator.magnitude));  // Q1.127, below 1/32
  const U128 tq = as_q0(t);
  const U128 u = wide::multiply_high(tq, tq);
  // atan t / t = 1 - u/3 + u^2/5 - ..., from the term of u^13 (below 2^-135).
  U128 h = inverses[27];
  for (std::size_t k = 13; k-- > 0;) h = wide::sub(inverses[2 * k + 1], times(h, u));
  const Signed rest{numerator.negative, times(h, tq)};
  const Signed sum = add_signed(Signed{false, atan_sixteenths[j]}, rest);
  return Approximation{false, sum.magnitude, -127, 64};
}

std::optional<Approximation> approximate_log2(Extended x) {
  if (x.signbit() || x.is_zero() || !x.is_finite() || x.biased_exponent() == 0) return std::nullopt;
  // x = 2^e * v with v in [sqrt(1/2), sqrt(2)), v in Q1.127.
  int e = x.biased_exponent() - Extended::exponent_bias;
  const std::uint64_t m = x.significand();
  const bool halve = m >= 0xB504F333F9DE6484ULL;  // sqrt(2) * 2^63, rounded up
  U128 v{m, 0};
  if (halve) {
    v = wide::shift_right(v, 1);
    ++e;
  }
  // k/64 the nearest point to v, w = round(2^22/k) and v * w / 2^16 = 1 + t
  // with |t| below 2^-6.4, exactly (a 64-bit and a 17-bit number).
  const auto k = static_cast<int>(wide::shift_right(wide::add(v, U128{1ULL << 56, 0}), 121).lo);
  const std::uint64_t w = log_step_divisor(k);
  const U128 vw = wide::shift_left(wide::multiply(m, w), halve ? 47 : 48);
  const Signed t = wide::less(vw, one_q1) ? Signed{true, wide::sub(one_q1, vw)}
                                          : Signed{false, wide::sub(vw, one_q1)};
  const U128 tq = as_q0(t.magnitude);
  // ln(1 + t) / t = 1 - t/2 + t^2/3 - ..., from the term of t^20 (below
  // 2^-130); with t negative every term adds.
  U128 h = inverses[21];
  for (std::size_t n = 20; n >= 1; --n) {
    const U128 th = times(h, tq);
    h = t.negative ? wide::add(inverses[n], th) : wide::sub(inverses[n], th);
  }
  const Signed ln_v = add_signed(Signed{t.negative, times(h, tq)},
                                 Signed{k < 64, log_steps[static_cast<std::size_t>(k - 45)]});
  const Signed f{ln_v.negative, times(inv_ln2_q1, as_q0(ln_v.magnitude))};  // |f| <= 1/2
  if (e == 0) return Approximation{f.negative, f.magnitude, -127, 32};
  // e + f in Q15.113; |e| <= 16384 and the sum keeps the sign of e.
  const bool negative = e < 0;
  const U128 whole = wide::shift_left(U128{0, static_cast<std::uint64_t>(negative ? -e : e)}, 113);
  const U128 part = wide::shift_right(f.magnitude, 14);
  const U128 sum = (f.negative != negative) ? wide::sub(whole, part) : wide::add(whole, part);
  return Approximation{negative, sum, -113, 4};
}

std::optional<Approximation> approximate_exp2(Extended x) {
  if (!x.is_finite()) return std::nullopt;
  if (x.is_zero()) return Approximation{false, one_q1, -127, 0};
  if (x.biased_exponent() >= Extended::exponent_bias + 14) return std::nullopt;
  // |x| = i + f, whole i and fraction f in Q0.128 (rounded down when x has
  // bits below 2^-128).
  const int biased = x.biased_exponent();
  const int shift = Extended::exponent_bias + 63 - (biased == 0 ? 1 : biased);  // at least 50
  const std::uint64_t m = x.significand();
  const std::uint64_t whole = shift < 64 ? m >> shift : 0;
  const std::uint64_t fraction_bits = shift < 64 ? m & ((1ULL << shift) - 1) : m;
  U128 f = shift <= 128 ? wide::shift_left(U128{0, fraction_bits}, 128 - shift)
                        : wide::shift_right(U128{0, fraction_bits}, shift - 128);
  auto n = static_cast<std::int64_t>(whole);
  if (x.signbit()) {
    // -(i + f) = (-i - 1) + (1 - f).
    n = -n;
    if (!wide::is_zero(f)) {
      n -= 1;
      f = wide::sub(U128{}, f);
    }
  }
  // f = j/64 + g, |g| <= 1/128; j = 64 is the next whole number.
  auto j = static_cast<std::uint32_t>(wide::shift_right(f, 122).lo);
  if (wide::bit(f, 121)) ++j;
  Signed g{false, wide::sub(f, wide::shift_left(U128{0, j}, 122))};
  if (j == 64) {
    g = Signed{true, wide::sub(U128{}, f)};
    j = 0;
    n += 1;
  } else if (wide::less(f, wide::shift_left(U128{0, j}, 122))) {
    g = Signed{true, wide::sub(wide::shift_left(U128{0, j}, 122), f)};
  }
  // 2^g = e^(g ln 2), |g ln 2| below 2^-7.5: the series to the term of
  // power 13 (below 2^-130); every coefficient stays positive.
  const U128 w = wide::multiply_high(g.magnitude, ln2_q0);
  U128 h = inverse_factorials[13];
  for (std::size_t k = 13; k-- > 0;) {
    const U128 wh = times(h, w);
    h = g.negative ? wide::sub(inverse_factorials[k], wh) : wide::add(inverse_factorials[k], wh);
  }
  const U128 p = times_q1(exp2_steps[j], h);  // below 2
  return Approximation{false, p, static_cast<int>(n) - 127, 32};
}

std::optional<Extended> exact_log2(Extended x) {
  if (x.signbit() || !x.is_finite() || !std::has_single_bit(x.significand())) return std::nullopt;
  if (x.biased_exponent() != 0 && x.significand() != Extended::integer_bit) return std::nullopt;
  const int biased = x.biased_exponent();
  const int lowest = (biased == 0 ? 1 : biased) - Extended::exponent_bias - 63;
  return Extended::from_int64(lowest + std::countr_zero(x.significand()));
}

std::optional<Extended> round_approximation(const Approximation& a) {
  if (wide::is_zero(a.value)) return std::nullopt;
  const int length = 128 - wide::leading_zeros(a.value);
  int drop = length - 64;
  const int error_bits = 64 - std::countl_zero(a.error);
  if (drop < error_bits + 8) return std::nullopt;
  const U128 rest = wide::sub(a.value, wide::shift_left(wide::shift_right(a.value, drop), drop));
  const U128 half = wide::shift_left(U128{0, 1}, drop - 1);
  const bool above = wide::less(half, rest);
  const U128 distance = above ? wide::sub(rest, half) : wide::sub(half, rest);
  if (!wide::less(U128{0, a.error}, distance)) return std::nullopt;
  std::uint64_t significand = wide::shift_right(a.value, drop).lo;
  if (above && ++significand == 0) {
    significand = Extended::integer_bit;
    ++drop;
  }
  const int biased = a.exponent + drop + 63 + Extended::exponent_bias;
  if (biased < 1 || biased >= Extended::exponent_all_ones) return std::nullopt;
  return Extended::from_bits(static_cast<std::uint16_t>((a.negative ? 0x8000 : 0) | biased),
                             significand);
}

// ---------------------------------------------------------------------------
// MPFR, loaded once, at its first use.

namespace {

using Unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

struct MpfrLibrary {
  decltype(&mpfr_init2) init2 = nullptr;
  decltype(&mpfr_clear) clear = nullptr;
  decltype(&mpfr_set_emin) set_emin = nullptr;
  decltype(&mpfr_set_emax) set_emax = nullptr;
  decltype(&mpfr_set_uj_2exp) set_uj_2exp = nullptr;
  decltype(&mpfr_neg) neg = nullptr;
  decltype(&mpfr_subnormalize) subnormalize = nullptr;
  std::array<Unary, 6> functions{};
};

EntryLookup g_lookup = nullptr;

// MPFR could not be loaded: the reason is what() gives. A class of the
// program's own, not std::runtime_error, whose members the program would
// otherwise take from the shared C++ run-time at every start.
class MpfrMissing : public std::exception {
 public:
  explicit MpfrMissing(std::string why) : why_(std::move(why)) {}
  const char* what() const noexcept override { return why_.c_str(); }

 private:
  std::string why_;
};

void* entry(const char* name) {
  std::string why = "MPFR: no way to load it was given";
  void* p = g_lookup != nullptr ? g_lookup(name, why) : nullptr;
  if (p == nullptr) throw MpfrMissing(std::move(why));
  return p;
}

template <typename T>
void look_up(T& pointer, const char* name) {
  pointer = reinterpret_cast<T>(entry(name));
}

const MpfrLibrary& mpfr() {
  static const MpfrLibrary library = [] {
    MpfrLibrary l;
    look_up(l.init2, "mpfr_init2");
    look_up(l.clear, "mpfr_clear");
    look_up(l.set_emin, "mpfr_set_emin");
    look_up(l.set_emax, "mpfr_set_emax");
    look_up(l.set_uj_2exp, "__gmpfr_set_uj_2exp");
    look_up(l.neg, "mpfr_neg");
    look_up(l.subnormalize, "mpfr_subnormalize");
    constexpr std::array<const char*, 6> names = {"mpfr_sin",  "mpfr_cos",  "mpfr_tan",
                                                  "mpfr_atan", "mpfr_log2", "mpfr_exp2"};
    for (std::size_t i = 0; i < names.size(); ++i) look_up(l.functions[i], names[i]);
    return l;
  }();
  return library;
}

// An mpfr_t of 64 bits for the length of one call.
class Number {
 public:
  explicit Number(const MpfrLibrary& l) : library_(l) { library_.init2(value_, 64); }
  ~Number() { library_.clear(value_); }
  Number(const Number&) = delete;
  Number& operator=(const Number&) = delete;
  mpfr_ptr get() { return value_; }

 private:
  const MpfrLibrary& library_;
  mpfr_t value_;
};

Extended from_mpfr(mpfr_srcptr v) {
  const bool negative = mpfr_signbit(v);
  const std::uint16_t sign = negative ? 0x8000 : 0;
  if (mpfr_nan_p(v)) return Extended::from_bits(0xFFFF, 0xC000000000000000ULL);
  if (mpfr_inf_p(v)) {
    return Extended::from_bits(static_cast<std::uint16_t>(sign | Extended::exponent_all_ones),
                               Extended::integer_bit);
  }
  if (mpfr_zero_p(v)) return Extended::from_bits(sign, 0);
  std::uint64_t significand = 0;
  for (int i = 64 / GMP_NUMB_BITS - 1; i >= 0; --i) {
    significand = (significand << (GMP_NUMB_BITS % 64)) | static_cast<std::uint64_t>(v->_mpfr_d[i]);
  }
  // v = 0.1... * 2^exponent: the top bit weighs 2^(exponent - 1).
  const auto exponent = static_cast<long>(v->_mpfr_exp);
  const long biased = exponent - 1 + Extended::exponent_bias;
  if (biased >= 1) {
    return Extended::from_bits(static_cast<std::uint16_t>(sign | biased), significand);
  }
  // A denormal: MPFR has already rounded it to its fewer bits.
  return Extended::from_bits(sign, significand >> (1 - biased));
}

}  // namespace

namespace {
std::atomic<std::uint64_t> reference_calls{0};
}  // namespace

std::uint64_t reference_count() {
  return reference_calls.load(std::memory_order_relaxed);
}

Extended reference(Function f, Extended x) {
  reference_calls.fetch_add(1, std::memory_order_relaxed);
  if (x.is_nan()) return x;
  const MpfrLibrary& l = mpfr();
  // The Extended range: 2^-16445 is 0.5 * 2^-16444; below 2^16384.
  l.set_emin(-16444);
  l.set_emax(16384);
  Number in(l);
  Number out(l);
  const int biased = x.biased_exponent();
  l.set_uj_2exp(in.get(), x.significand(),
                (biased == 0 ? 1 : biased) - Extended::exponent_bias - 63, MPFR_RNDN);
  if (x.signbit()) l.neg(in.get(), in.get(), MPFR_RNDN);
  const int inexact = l.functions[static_cast<std::size_t>(f)](out.get(), in.get(), MPFR_RNDN);
  l.subnormalize(out.get(), inexact, MPFR_RNDN);
  return from_mpfr(out.get());
}

}  // namespace detail

void set_mpfr_lookup(EntryLookup lookup) {
  detail::g_lookup = lookup;
}

namespace {

using ApproximationOf = std::optional<detail::Approximation> (*)(Extended);

Extended evaluate(ApproximationOf approximate, detail::Function f, Extended x) {
  if (const auto a = approximate(x)) {
    if (const auto rounded = detail::round_approximation(*a)) return *rounded;
  }
  return detail::reference(f, x);
}

}  // namespace

Extended sin(Extended x) {
  return evaluate(detail::approximate_sin, detail::Function::sin, x);
}
Extended cos(Extended x) {
  return evaluate(detail::approximate_cos, detail::Function::cos, x);
}
Extended tan(Extended x) {
  return evaluate(detail::approximate_tan, detail::Function::tan, x);
}
Extended atan(Extended x) {
  return evaluate(detail::approximate_atan, detail::Function::atan, x);
}
Extended log2(Extended x) {
  if (const auto whole = detail::exact_log2(x)) return *whole;
  return evaluate(detail::approximate_log2, detail::Function::log2, x);
}
Extended exp2(Extended x) {
  return evaluate(detail::approximate_exp2, detail::Function::exp2, x);
}

}  // namespace talmoren::elementary
