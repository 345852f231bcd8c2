// A failure of a printer of any kind: the fault it raises, with the reason
// in the words of the system or of the print service; and the error number
// of a system error at a printer's write, the same for every kind.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "numbers/numeric.hpp"

namespace talmoren {

// Thrown by every kind of printer: a Fault (the channel and the program's
// end see only the error number), and the reason for the line on standard
// error.
struct PrinterFailure : Fault {
  PrinterFailure(std::uint8_t number, std::string why) : Fault{number}, reason(std::move(why)) {}
  std::string reason;
};

// The error number of a write request the system refused, by its error
// number (errno): out of space 27, an I/O error 25, a device busy or that
// takes nothing in time 24, one that is not there 68, not allowed 70, any
// other 57. Every failure at a printer's opening is 68 instead.
std::uint8_t write_error_number(int error);

}  // namespace talmoren
