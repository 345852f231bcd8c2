#include "runtime/program_end.hpp"

#include <array>
#include <cstdio>
#include <utility>

#include "numbers/numeric.hpp"
#include "printer/output.hpp"
#include "runtime/messages.hpp"
#include "screen/control_bytes.hpp"
#include "screen/platform.hpp"

namespace talmoren {

namespace {
// The segment half of every location in a report: the calculator's code is
// one fixed segment; the call site gives the offset.
constexpr std::uint16_t code_segment = 0x1A2F;
constexpr char module_name[] = "TALMOREN";
// The pause before the key wait of the exit sequence.
constexpr int key_wait_pause_ms = 250;

std::string hex4(std::uint16_t v) {
  std::array<char, 5> buf{};
  std::snprintf(buf.data(), buf.size(), "%04X", static_cast<unsigned>(v));
  return std::string(buf.data(), 4);
}
}  // namespace

Runtime::Runtime(Console& console, Output& output) : console_(console), output_(output) {
  // The report line fits, so writing it needs no memory: the report of an
  // allocation failure must not fail itself.
  transcript_.reserve(160);
  console_.set_loss_handler(this);
}

Runtime::~Runtime() {
  console_.set_loss_handler(nullptr);
}

// Nothing more can be shown or read: the run ends at once, with no report.
void Runtime::console_lost(ConsoleLoss loss) {
  throw ProgramExit{loss == ConsoleLoss::terminal_gone ? exit_hang_up : exit_reader_gone, ""};
}

void Runtime::console_out(std::uint8_t byte) {
  if (byte != ctl::cr && byte != ctl::lf) transcript_.push_back(static_cast<char>(byte));
  if (console_.stream_is_console(Stream::output)) {
    console_.console_char(byte);
  } else {
    console_.write_output_byte(byte);
  }
}

void Runtime::console_out(std::string_view text) {
  for (char c : text) console_out(static_cast<std::uint8_t>(c));
}

void Runtime::show_message(std::uint16_t code) {
  console_out(message_text(code));
}

void Runtime::end_program() {
  end_code_ = 0;
  transcript_.clear();
  exit_sequence(exit_ok);
}

void Runtime::fatal_error(std::uint16_t number_or_code) {
  const std::uint16_t code = number_or_code < 0x100
                                 ? error_code(static_cast<std::uint8_t>(number_or_code))
                                 : number_or_code;
  end_code_ = code;
  output_.reset_channel();
  transcript_.clear();
  console_out(ctl::cr);
  console_out(ctl::lf);
  show_message(code);
  if (code < msg::startup_class) {
    show_message(msg::in);
    show_message(msg::module);
    console_out(module_name);
    show_message(msg::at_address);
    console_out(hex4(code_segment) + ":" + hex4(call_site_));
  }
  console_out(ctl::cr);
  console_out(ctl::lf);
  exit_sequence(exit_fault);
}

void Runtime::break_program() {
  console_.flush_keys();
  end_code_ = msg::break_text;
  transcript_.clear();
  show_message(msg::break_text);
  exit_sequence(exit_break);
}

void Runtime::exit_sequence(int status) {
  std::string report = std::move(transcript_);
  console_.show();  // the screen before a printer's close, which may block
  output_.printer().close();
  if (end_code_ != 0 && end_code_ < msg::startup_class &&
      console_.stream_is_console(Stream::input) && console_.stream_is_console(Stream::output)) {
    console_out(ctl::cr);
    console_out(ctl::lf);
    show_message(msg::hit_any_key);
    console_.flush();
    console_.pause_ms(key_wait_pause_ms);
    console_.flush_keys();
    (void)console_.wait_key();
    console_out(ctl::cr);
    console_out(ctl::lf);
  }
  console_.flush();
  // Written again on the normal screen only when it was shown on the console.
  if (!console_.stream_is_console(Stream::output)) report.clear();
  throw ProgramExit{status, report};
}

}  // namespace talmoren
