// The ends of the program: the orderly end, the fault report and the break.
// Each runs the exit sequence on the console and then throws ProgramExit,
// which only main catches, so that the terminal and the printer are always
// restored and closed on the way out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/exit_status.hpp"
#include "screen/platform.hpp"

namespace talmoren {

class Output;

// Thrown by the ends once their console work is done.
struct ProgramExit {
  int status = 0;
  // Written again on the normal screen after the terminal is restored, so a
  // report does not vanish with the alternate screen ("" for none).
  std::string after_restore;
};

// What the line editor and the key polls call to end the program.
class ProgramEnds {
 public:
  virtual ~ProgramEnds() = default;
  [[noreturn]] virtual void end_program() = 0;
  // An error number n (code 0x1000 + n) or a full message code (>= 0x100).
  [[noreturn]] virtual void fatal_error(std::uint16_t number_or_code) = 0;
  [[noreturn]] virtual void break_program() = 0;
};

// The ends of the program, and the end of a run whose console cannot go on
// (its terminal or the reader of standard output gone): quietly, with the
// status of the signal that such a loss brings.
class Runtime final : public ProgramEnds, public ConsoleLossHandler {
 public:
  // Becomes the console's loss handler.
  Runtime(Console& console, Output& output);
  ~Runtime() override;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  [[noreturn]] void console_lost(ConsoleLoss loss) override;

  [[noreturn]] void end_program() override;
  [[noreturn]] void fatal_error(std::uint16_t number_or_code) override;
  [[noreturn]] void break_program() override;

  // Writes the text of a message code (or "Unprintable error"), no line end.
  void show_message(std::uint16_t code);

  // The calculator names the place of each operation that can fault; the
  // report line shows it after " at address ".
  void set_call_site(std::uint16_t offset) { call_site_ = offset; }
  std::uint16_t call_site() const { return call_site_; }
  std::uint16_t end_code() const { return end_code_; }

 private:
  void console_out(std::uint8_t byte);
  void console_out(std::string_view text);
  [[noreturn]] void exit_sequence(int status);

  Console& console_;
  Output& output_;
  std::uint16_t call_site_ = 0;
  std::uint16_t end_code_ = 0;
  std::string transcript_;  // what the report wrote, for after_restore
};

}  // namespace talmoren
