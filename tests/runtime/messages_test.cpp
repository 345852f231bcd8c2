// The message table: the text of every code it holds, "Unprintable error"
// for the codes it does not.
#include "runtime/messages.hpp"

#include <gtest/gtest.h>

#include <ios>

#include "runtime/message_cases.hpp"

namespace talmoren {
namespace {

using testing::kNumberedErrors;
using testing::kOtherMessages;
using testing::message_case_name;
using testing::MessageCase;

class MessageTable : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageTable, GivesTheTextOfTheCode) {
  const MessageCase& c = GetParam();
  EXPECT_EQ(message_text(c.code), c.text) << std::hex << c.code;
}

INSTANTIATE_TEST_SUITE_P(Numbered, MessageTable, ::testing::ValuesIn(kNumberedErrors),
                         message_case_name);
INSTANTIATE_TEST_SUITE_P(Other, MessageTable, ::testing::ValuesIn(kOtherMessages),
                         message_case_name);

}  // namespace
}  // namespace talmoren
