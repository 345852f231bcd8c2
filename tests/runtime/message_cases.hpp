// The texts of the message table as the tests of the table and of the error
// reports check them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "runtime/messages.hpp"

namespace talmoren::testing {

// Every text of the message table, and codes it does not hold.
struct MessageCase {
  const char* name;
  std::uint16_t code;
  const char* text;
};

inline void PrintTo(const MessageCase& c, std::ostream* os) {
  *os << c.name;
}

// The numbered errors, error number n under code 0x1000 + n, and two
// numbers the table does not hold.
inline constexpr MessageCase kNumberedErrors[] = {
    {"Error5", error_code(5), "Illegal function call"},
    {"Error6", error_code(6), "Overflow"},
    {"Error7", error_code(7), "Out of memory"},
    {"Error11", error_code(11), "Division by zero"},
    {"Error13", error_code(13), "Type mismatch"},
    {"Error14", error_code(14), "Out of string space"},
    {"Error24", error_code(24), "Device timeout"},
    {"Error25", error_code(25), "Device fault"},
    {"Error27", error_code(27), "Out of paper"},
    {"Error57", error_code(57), "Device I/O error"},
    {"Error62", error_code(62), "Input past end of file"},
    {"Error68", error_code(68), "Device unavailable"},
    {"Error70", error_code(70), "Permission denied"},
    {"Error255", error_code(255), "Unprintable error"},
    {"Error99NotInTheTable", error_code(99), "Unprintable error"},
    {"Error0NotInTheTable", error_code(0), "Unprintable error"},
};

// The messages, the parts of the report and the start-up errors, and codes
// of those classes the table does not hold.
inline constexpr MessageCase kOtherMessages[] = {
    {"RedoFromStart", msg::redo_from_start, "Redo from start"},
    {"HitAnyKey", msg::hit_any_key, "Hit any key to return to system"},
    {"In", msg::in, " in "},
    {"Module", msg::module, "module "},
    {"AtAddress", msg::at_address, " at address "},
    {"Break", msg::break_text, "*Break*"},
    {"RequiresDos", 0x9800, "Requires DOS 2.10 or later"},
    {"StartupOutOfMemory", 0x9802, "Out of memory"},
    {"Code8001NotInTheTable", 0x8001, "Unprintable error"},
    {"Code9801NotInTheTable", 0x9801, "Unprintable error"},
    {"Code0000NotInTheTable", 0x0000, "Unprintable error"},
};

inline std::string message_case_name(const ::testing::TestParamInfo<MessageCase>& case_info) {
  return case_info.param.name;
}

}  // namespace talmoren::testing
