// The software Extended against results recorded from the x87
// (x87_vectors.txt, written by record_x87_vectors.cpp), on every machine:
// ties, sticky bits, the ends of the normal range, overflow, signed zeros and
// the signs of sums are decided as the x87 decides them wherever the program
// runs. On x86 the file is also checked against the x87 itself, so a file
// that no longer says what the x87 does fails here.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "extended_helpers.hpp"
#include "extended_operands.hpp"
#include "numbers/extended.hpp"

namespace talmoren {
namespace {

struct Vector {
  std::string operation;
  Extended a;
  Extended b;  // binary operations only
  Extended result;
  std::uint64_t narrow = 0;  // the result of a conversion to Single or double
  int line = 0;
};

Extended parse_extended(const std::string& text) {
  if (text.size() != 20) throw std::runtime_error("not an Extended: " + text);
  return Extended::from_bits(static_cast<std::uint16_t>(std::stoul(text.substr(0, 4), nullptr, 16)),
                             std::stoull(text.substr(4), nullptr, 16));
}

std::vector<Vector> read_vectors() {
  std::ifstream in(TALMOREN_SOURCE_DIR "/tests/numbers/x87_vectors.txt");
  if (!in) throw std::runtime_error("cannot read x87_vectors.txt");
  std::vector<Vector> vectors;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    Vector v;
    v.line = number;
    std::string a;
    std::string b;
    std::string r;
    fields >> v.operation >> a >> b;
    v.a = parse_extended(a);
    if (v.operation == "single" || v.operation == "double") {
      v.narrow = std::stoull(b, nullptr, 16);
    } else if (v.operation == "sqrt" || v.operation == "floor") {
      v.result = parse_extended(b);
    } else {
      fields >> r;
      v.b = parse_extended(b);
      v.result = parse_extended(r);
    }
    vectors.push_back(v);
  }
  return vectors;
}

const std::vector<Vector>& vectors() {
  static const std::vector<Vector> all = read_vectors();
  return all;
}

// Results agree when they have the same bits; a NaN only has to be a NaN,
// since the checked steps fault on any NaN whatever its payload.
bool agree(Extended a, Extended b) {
  return a == b || (a.is_nan() && b.is_nan());
}

bool narrow_nan(const std::string& operation, std::uint64_t bits) {
  if (operation == "single") return (bits & 0x7F800000U) == 0x7F800000U && (bits & 0x7FFFFFU) != 0;
  return (bits & 0x7FF0000000000000ULL) == 0x7FF0000000000000ULL &&
         (bits & 0xFFFFFFFFFFFFFULL) != 0;
}

// The software result of a vector's operation, as the file writes it.
struct Computed {
  Extended value;
  std::uint64_t narrow = 0;
};

Computed compute(const Vector& v) {
  const std::string& op = v.operation;
  if (op == "add") return {ext::add(v.a, v.b)};
  if (op == "sub") return {ext::sub(v.a, v.b)};
  if (op == "mul") return {ext::mul(v.a, v.b)};
  if (op == "div") return {ext::div(v.a, v.b)};
  if (op == "sqrt") return {ext::sqrt(v.a)};
  if (op == "floor") return {ext::floor(v.a)};
  if (op == "single") return {Extended(), std::bit_cast<std::uint32_t>(ext::to_single(v.a))};
  if (op == "double") return {Extended(), std::bit_cast<std::uint64_t>(ext::to_double(v.a))};
  throw std::runtime_error("unknown operation " + op);
}

bool matches(const Vector& v, const Computed& c) {
  if (v.operation == "single" || v.operation == "double") {
    return c.narrow == v.narrow ||
           (narrow_nan(v.operation, c.narrow) && narrow_nan(v.operation, v.narrow));
  }
  return agree(c.value, v.result);
}

TEST(X87Vectors, SoftwareExtendedGivesTheRecordedBits) {
  std::map<std::string, int> counts;
  int failures = 0;
  for (const Vector& v : vectors()) {
    ++counts[v.operation];
    const Computed c = compute(v);
    if (!matches(v, c) && ++failures <= 20) {
      ADD_FAILURE() << "line " << v.line << ": " << v.operation << "(" << fields(v.a) << ", "
                    << fields(v.b) << ") gives " << fields(c.value) << " / " << std::hex << c.narrow
                    << ", the x87 " << fields(v.result) << " / " << v.narrow;
    }
  }
  EXPECT_EQ(failures, 0);
  // Every operation is in the file, with enough vectors to mean something.
  for (const char* op : {"add", "sub", "mul", "div", "sqrt", "floor", "single", "double"}) {
    EXPECT_GE(counts[op], 500) << op;
  }
}

#if defined(__x86_64__) || defined(__i386__)

// The x87 of this machine still gives every recorded result.
TEST(X87Vectors, FileSaysWhatTheX87Does) {
  std::uint16_t saved = 0;
  __asm__ volatile("fnstcw %0" : "=m"(saved));
  const std::uint16_t control = x87_reference_control;
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(control));
  int failures = 0;
  for (const Vector& v : vectors()) {
    const long double a = to_x87(v.a);
    const long double b = to_x87(v.b);
    Computed hard;
    const std::string& op = v.operation;
    if (op == "add") hard.value = from_x87(a + b);
    if (op == "sub") hard.value = from_x87(a - b);
    if (op == "mul") hard.value = from_x87(a * b);
    if (op == "div") hard.value = from_x87(a / b);
    if (op == "sqrt") hard.value = from_x87(__builtin_sqrtl(a));
    if (op == "floor") hard.value = from_x87(__builtin_floorl(a));
    if (op == "single") {
      volatile float s = static_cast<float>(a);
      hard.narrow = std::bit_cast<std::uint32_t>(static_cast<float>(s));
    }
    if (op == "double") {
      volatile double d = static_cast<double>(a);
      hard.narrow = std::bit_cast<std::uint64_t>(static_cast<double>(d));
    }
    if (!matches(v, hard) && ++failures <= 20)
      ADD_FAILURE() << "line " << v.line << " (" << op << ")";
  }
  __asm__ volatile("fldcw %0" : : "m"(saved));
  EXPECT_EQ(failures, 0);
}

#endif  // x86

}  // namespace
}  // namespace talmoren
