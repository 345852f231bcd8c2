// The start-up steps before the console is taken: the text that the NO87=
// entry of the environment asks for.
#include "runtime/startup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talmoren {
namespace {

TEST(Startup, No87EntryText) {
  struct Case {
    std::vector<const char*> env;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"PATH=/bin", "NO87=   ABC", nullptr}, "ABC\r\n"},
      {{"NO87=", nullptr}, ""},
      {{"NO87=    ", nullptr}, ""},
      {{"PATH=/bin", nullptr}, ""},
      {{"no87=x", nullptr}, ""},
      {{"NO87=first one", "NO87=second", nullptr}, "first one\r\n"},
      {{"NO87=  a b ", nullptr}, "a b \r\n"},
  };
  for (const auto& c : cases) {
    std::string entries;
    for (const char* e : c.env) entries += e != nullptr ? "[" + std::string(e) + "]" : "";
    SCOPED_TRACE(entries);
    EXPECT_EQ(no87_text(c.env.data()), c.expected);
  }
  EXPECT_EQ(no87_text(nullptr), "");
}

}  // namespace
}  // namespace talmoren
