// A whole program on the in-memory console: the calculation cycle with a
// recording printer device, for tests of the dialogue, the reports and the
// ends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calc/cycle.hpp"
#include "printer/fake_printer_device.hpp"
#include "support/memory_console.hpp"

namespace talmoren::testing {

using RecordingPrinter = FakePrinterDevice;

struct RunResult {
  int status = -1;
  std::string after_restore;
  bool script_exhausted = false;
};

class ProgramFixture {
 public:
  // The streams are asked at start, so redirection is set before the
  // machine is made.
  explicit ProgramFixture(bool output_is_console = true)
      : machine((console.set_stream_console(Stream::output, output_is_console), console), device),
        system(machine.system()),
        printer_channel(system.printer),
        screen(system.screen),
        output(system.output),
        runtime(system.runtime),
        keyboard(system.keyboard) {}

  // Runs the program until it ends (or the key script runs out).
  RunResult run() {
    RunResult r;
    try {
      const ProgramExit e = run_program(system);
      r.status = e.status;
      r.after_restore = e.after_restore;
    } catch (const KeyScriptExhausted&) {
      r.script_exhausted = true;
    }
    return r;
  }

  // Calls `hook` once, the first time the program waits with no key left.
  void when_idle(std::function<void(MemoryConsole&)> hook) {
    idle_hooks.push_back(std::move(hook));
    console.on_idle(
        [](MemoryConsole& c, void* self) {
          auto* f = static_cast<ProgramFixture*>(self);
          if (f->next_hook < f->idle_hooks.size()) f->idle_hooks[f->next_hook++](c);
        },
        this);
  }

  // Lines 1..25 without trailing blanks.
  std::vector<std::string> screen_lines() const {
    std::vector<std::string> lines;
    for (int l = 1; l <= 25; ++l) lines.push_back(console.trimmed_line(l));
    return lines;
  }

  MemoryConsole console;
  RecordingPrinter device;
  Machine machine;
  System& system;
  PrinterChannel& printer_channel;
  Screen& screen;
  Output& output;
  Runtime& runtime;
  Keyboard& keyboard;
  std::vector<std::function<void(MemoryConsole&)>> idle_hooks;
  std::size_t next_hook = 0;
};

}  // namespace talmoren::testing
