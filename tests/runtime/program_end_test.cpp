/*
 * Ends a program in each of several ways and checks what is left behind: the console output, the
 * printer, the exit status and the text kept for after the terminal is restored. An end does not
 * return but throws ProgramExit, which run_end catches and turns into an Ended for the test to
 * inspect. Each end gets its own ProgramFixture. Those built with false compare the raw output
 * bytes, the others read the lines of the screen.
 */
#include "runtime/program_end.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "calc/cycle_fixture.hpp"
#include "runtime/message_cases.hpp"
#include "runtime/messages.hpp"

namespace talmoren {
namespace {

using testing::ProgramFixture;

struct Ended {
  // Stays -1 only when the end returned instead of throwing.
  int status = -1;
  std::string after_restore;
};

// Takes any callable. An exception other than ProgramExit passes through and fails the test in
// GoogleTest.
template <typename End>
Ended run_end(End end) {
  try {
    end();
  } catch (const ProgramExit& e) {
    return Ended{e.status, e.after_restore};
  }
  // ADD_FAILURE records the failure and goes on; FAIL() would not compile here, as it needs a
  // function returning void.
  ADD_FAILURE() << "the end returned";
  return {};
}

using testing::kNumberedErrors;
using testing::message_case_name;
using testing::MessageCase;

// A numbered error's report shows its text and the location.
class NumberedErrorReport : public ::testing::TestWithParam<MessageCase> {};

TEST_P(NumberedErrorReport, ShowsTheTextWithTheLocation) {
  const MessageCase& c = GetParam();
  ProgramFixture f(false);
  // The call site is the part of the reported address after the colon, as four hex digits.
  f.runtime.set_call_site(0x0123);
  const Ended e = run_end([&] { f.runtime.fatal_error(c.code); });
  EXPECT_EQ(f.console.output_bytes(),
            "\r\n" + std::string(c.text) + " in module TALMOREN at address 1A2F:0123\r\n");
  EXPECT_EQ(e.status, exit_fault);
}

INSTANTIATE_TEST_SUITE_P(Table, NumberedErrorReport, ::testing::ValuesIn(kNumberedErrors),
                         message_case_name);

// Redirected output shows the report's exact bytes.
TEST(ProgramEnd, ReportLinesOnRedirectedOutput) {
  struct Case {
    std::uint16_t argument;
    std::uint16_t site;
    std::string bytes;
  };
  // fatal_error takes a bare error number as well as a full code: 11 gives the text of
  // error_code(11), and 0x10FF is error 255 in its coded form.
  const Case cases[] = {
      {11, 0x0262, "\r\nDivision by zero in module TALMOREN at address 1A2F:0262\r\n"},
      {99, 0x0001, "\r\nUnprintable error in module TALMOREN at address 1A2F:0001\r\n"},
      {0x10FF, 0xABCD, "\r\nUnprintable error in module TALMOREN at address 1A2F:ABCD\r\n"},
      // Start-up errors carry no location.
      {0x9802, 0x0262, "\r\nOut of memory\r\n"},
      {0x9800, 0x0262, "\r\nRequires DOS 2.10 or later\r\n"},
  };
  for (const Case& c : cases) {
    // std::hex stays in force for both numbers, so code 11 is traced as "b".
    SCOPED_TRACE(::testing::Message() << "code " << std::hex << c.argument << " at " << c.site);
    ProgramFixture f(false);
    f.runtime.set_call_site(c.site);
    const Ended e = run_end([&] { f.runtime.fatal_error(c.argument); });
    EXPECT_EQ(f.console.output_bytes(), c.bytes);
    EXPECT_EQ(e.status, exit_fault);
    EXPECT_EQ(f.console.pauses(), 0);
  }
}

TEST(ProgramEnd, StartupErrorOnTheConsoleHasNoKeyWait) {
  ProgramFixture f;
  // 0x9802: the start-up class's "Out of memory".
  const Ended e = run_end([&] { f.runtime.fatal_error(0x9802); });
  EXPECT_EQ(e.status, exit_fault);
  EXPECT_EQ(f.console.pauses(), 0);
  EXPECT_EQ(f.console.trimmed_line(2), "Out of memory");
}

// The report starts with a line end: at the start of a line it leaves that
// line empty.
TEST(ProgramEnd, ReportFromTheStartOfALineLeavesItEmpty) {
  ProgramFixture f;
  f.screen.write_text("MENU");
  f.screen.end_line();
  // Supplies the key that the "Hit any key" prompt asks for.
  f.when_idle([](MemoryConsole& c) { c.push_char('z'); });
  const Ended e = run_end([&] { f.runtime.fatal_error(err::out_of_paper); });
  EXPECT_EQ(e.status, exit_fault);
  EXPECT_EQ(f.console.trimmed_line(1), "MENU");
  EXPECT_EQ(f.console.trimmed_line(2), "");
  // No call site was set in this test, so the address ends in 0000.
  EXPECT_EQ(f.console.trimmed_line(3), "Out of paper in module TALMOREN at address 1A2F:0000");
  EXPECT_EQ(f.console.trimmed_line(4), "");
  EXPECT_EQ(f.console.trimmed_line(5), "Hit any key to return to system");
  EXPECT_EQ(f.console.cursor_line(), 6);
  EXPECT_EQ(f.console.cursor_column(), 1);
  // The kept text is the report line alone, without its line ends or the key prompt.
  EXPECT_EQ(e.after_restore, "Out of paper in module TALMOREN at address 1A2F:0000");
}

TEST(ProgramEnd, EveryEndClosesThePrinter) {
  for (int which = 0; which < 3; ++which) {
    ProgramFixture f(false);
    f.output.select_printer();
    f.output.write_text("PARTIAL");
    // Without an open printer beforehand, the checks on closing would prove nothing.
    ASSERT_TRUE(f.device.is_open);
    run_end([&] {
      if (which == 0) f.runtime.end_program();
      if (which == 1) f.runtime.fatal_error(err::device_fault);
      // Needs no condition: the two ends above throw, so only round 2 gets here.
      f.runtime.break_program();
    });
    EXPECT_FALSE(f.device.is_open) << which;
    // Exactly one close: the printer is neither left open nor closed a second time.
    EXPECT_EQ(f.device.closes, 1) << which;
    // The unfinished printer line gets no line end.
    EXPECT_EQ(f.device.bytes, "PARTIAL") << which;
    // After a fault the channel is the screen again.
    if (which == 1) {
      // The report's opening line end went to the console although the printer was selected when
      // the fault came.
      EXPECT_EQ(f.console.output_bytes().substr(0, 2), "\r\n");
    }
  }
}

TEST(ProgramEnd, OrderlyEndWritesNothing) {
  ProgramFixture f;
  const Ended e = run_end([&] { f.runtime.end_program(); });
  EXPECT_EQ(e.status, exit_ok);
  EXPECT_EQ(f.runtime.end_code(), 0);
  EXPECT_TRUE(e.after_restore.empty());
  EXPECT_EQ(f.console.pauses(), 0);
  for (int l = 1; l <= 25; ++l) EXPECT_EQ(f.console.trimmed_line(l), "");
}

// A console that cannot go on ends the run at once: no report, no key
// wait, the status of the signal that such a loss brings.
TEST(ProgramEnd, ALostConsoleEndsTheRunQuietly) {
  const struct {
    ConsoleLoss loss;
    // 128 plus the signal number: 129 is SIGHUP (1), 141 is SIGPIPE (13).
    int status;
  } cases[] = {{ConsoleLoss::terminal_gone, 129}, {ConsoleLoss::reader_gone, 141}};
  for (const auto& c : cases) {
    ProgramFixture f;
    const Ended e = run_end([&] { f.runtime.console_lost(c.loss); });
    EXPECT_EQ(e.status, c.status);
    EXPECT_TRUE(e.after_restore.empty());
    EXPECT_EQ(f.console.pauses(), 0);
    EXPECT_EQ(f.console.trimmed_line(1), "");
  }
}

}  // namespace
}  // namespace talmoren
