// The pieces one run of the calculator works with.
#pragma once

#include "input/keyboard.hpp"
#include "printer/output.hpp"
#include "printer/printer.hpp"
#include "runtime/program_end.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"

namespace talmoren {

struct System {
  Console& console;
  Screen& screen;
  PrinterChannel& printer;
  Output& output;
  Keyboard& keyboard;
  Runtime& runtime;
};

// Owns the pieces of one run built on a console and a printer device. The
// screen asks the console about its streams when it is made, so the console
// must be set up first.
class Machine {
 public:
  Machine(Console& console, PrinterDevice& device)
      : printer_(device),
        screen_(console),
        output_(screen_, printer_),
        runtime_(console, output_),
        keyboard_(console, screen_, runtime_),
        system_{console, screen_, printer_, output_, keyboard_, runtime_} {}
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  System& system() { return system_; }

 private:
  PrinterChannel printer_;
  Screen screen_;
  Output output_;
  Runtime runtime_;
  Keyboard keyboard_;
  System system_;
};

}  // namespace talmoren
