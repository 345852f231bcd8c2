// The pieces one run of the calculator works with.
#pragma once

#include "console/keyboard.hpp"
#include "console/output.hpp"
#include "console/platform.hpp"
#include "console/printer.hpp"
#include "console/screen.hpp"
#include "support/program_end.hpp"

namespace talmoren {

struct System {
  Console& console;
  Screen& screen;
  PrinterChannel& printer;
  Output& output;
  Keyboard& keyboard;
  Runtime& runtime;
};

}  // namespace talmoren
