// The run that every platform's entry point shares, on a platform in
// memory: the start-up entry's text before the console is taken, the
// statuses after a failed output or a reader gone, the lines for standard
// error at the end, and the command line answered without a console.
#include "program/run.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "numbers/numeric.hpp"
#include "printer/fake_printer_device.hpp"
#include "runtime/command_line.hpp"
#include "streams/stream_console.hpp"
#include "support/memory_console.hpp"

namespace talmoren {
namespace {

// Byte streams that log what reaches the outside into one log shared with
// the platform: "<tag>:<bytes>;" for each flush that sends something.
class LoggedStreams final : public ByteStreams {
 public:
  LoggedStreams(std::string& log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  std::string input;
  bool throw_on_read = false;
  int fail_error = 0;
  bool gone = false;

  std::optional<std::uint8_t> read_byte() override {
    if (throw_on_read) throw std::runtime_error("no more input here");
    if (next_ == input.size()) return std::nullopt;
    return static_cast<std::uint8_t>(input[next_++]);
  }
  int failure() const override { return fail_error; }
  bool reader_gone() const override { return gone; }
  void pause_ms(int) override {}

 private:
  void send(std::string_view bytes) override {
    if (!gone) log_ += tag_ + ":" + std::string(bytes) + ";";
  }

  std::string& log_;
  std::string tag_;
  std::size_t next_ = 0;
};

struct RunSetup {
  std::string input;
  // Keys typed at a screen instead: the console is a screen.
  std::string keys;
  bool alternate = false;
  bool early_gone = false;
  int console_error = 0;
  bool console_gone = false;
  bool throw_on_read = false;
  std::string printer_failure;
};

class MemorySession final : public Session {
 public:
  MemorySession(std::string& log, const RunSetup& setup)
      : log_(log), setup_(setup), streams_(log, "console"), console_(streams_) {
    streams_.input = setup.input;
    streams_.throw_on_read = setup.throw_on_read;
    screen_.push_chars(setup.keys);
    // A key whenever one is waited for once the script is typed (the key
    // wait before the end takes away what was typed ahead).
    screen_.on_idle([](MemoryConsole& c, void*) { c.push_char('x'); }, nullptr);
    log_ += "open;";
  }
  Console& console() override {
    if (setup_.keys.empty()) return console_;
    return screen_;
  }
  PrinterDevice& printer() override { return device_; }
  bool uses_alternate_screen() const override { return setup_.alternate; }
  void restore() override {
    console_.finish();
    log_ += "restore;";
  }
  int output_failure() const override { return setup_.console_error; }
  bool output_reader_gone() const override { return setup_.console_gone; }
  std::string printer_failure() const override { return setup_.printer_failure; }

 private:
  std::string& log_;
  const RunSetup& setup_;
  LoggedStreams streams_;
  StreamConsole console_;
  MemoryConsole screen_;
  testing::FakePrinterDevice device_;
};

class MemoryPlatform final : public Platform {
 public:
  explicit MemoryPlatform(const RunSetup& setup) : setup_(setup) { out_.gone = setup.early_gone; }
  std::string log;

  ByteStreams& standard_output() override { return out_; }
  void write_error(std::string_view text) override {
    if (!text.empty()) log += "err:" + std::string(text) + ";";
  }
  std::string output_failure_line(int error) override {
    return "talmoren: standard output: E" + std::to_string(error) + "\n";
  }
  std::string printers_report(int& status) override {
    status = 4;
    return "LPT1: a test's printer\n";
  }
  std::unique_ptr<Session> open_session() override {
    return std::make_unique<MemorySession>(log, setup_);
  }

 private:
  const RunSetup& setup_;
  LoggedStreams out_{log, "out"};
};

int run(MemoryPlatform& platform, std::vector<const char*> args, std::vector<const char*> env) {
  args.insert(args.begin(), "talmoren");
  env.push_back(nullptr);
  return run_main(static_cast<int>(args.size()), args.data(), env.data(), platform);
}

const std::string worked_cycle = "80\n4\nN\n6\n50\n5\n40\nx";

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TEST(RunMain, TheStartUpEntryGoesOutBeforeTheConsoleIsTaken) {
  RunSetup setup;
  setup.input = worked_cycle;
  MemoryPlatform platform(setup);
  EXPECT_EQ(run(platform, {}, {"PATH=/bin", "NO87=  ABC"}), 0);
  EXPECT_EQ(platform.log.rfind("out:ABC\r\n;open;console:", 0), 0U) << platform.log;
  EXPECT_TRUE(ends_with(platform.log, ";restore;")) << platform.log;
  EXPECT_EQ(platform.log.find("err:"), std::string::npos) << platform.log;
}

TEST(RunMain, AReaderGoneAtTheStartEndsTheRunBeforeTheConsole) {
  RunSetup setup;
  setup.early_gone = true;
  MemoryPlatform platform(setup);
  EXPECT_EQ(run(platform, {}, {"NO87=ABC"}), 141);
  EXPECT_EQ(platform.log, "");
}

// The end of a run: its status and what follows the console's hand-back.
TEST(RunMain, TheEndOfTheRunTellsWhatFailed) {
  struct Case {
    const char* name;
    RunSetup setup;
    int status;
    const char* after_restore;  // the log after "restore;"
  };
  RunSetup failed_output;
  failed_output.input = worked_cycle;
  failed_output.console_error = 5;
  RunSetup reader_gone = failed_output;
  reader_gone.console_gone = true;
  RunSetup printer = failed_output;
  printer.console_error = 0;
  printer.printer_failure = "printer /dev/lp9: gone";
  RunSetup internal;
  internal.throw_on_read = true;
  RunSetup internal_and_failed = internal;
  internal_and_failed.console_error = 5;
  const Case cases[] = {
      {"failed output", failed_output, 1, "err:talmoren: standard output: E5\n;"},
      {"reader gone", reader_gone, 141, ""},
      {"printer failure", printer, 0, "err:talmoren: printer /dev/lp9: gone\n;"},
      {"internal error", internal, 70, "err:talmoren: internal error: no more input here\n;"},
      {"internal error keeps its status", internal_and_failed, 70,
       "err:talmoren: standard output: E5\n;err:talmoren: internal error: no more input here\n;"},
  };
  for (const Case& c : cases) {
    MemoryPlatform platform(c.setup);
    EXPECT_EQ(run(platform, {}, {}), c.status) << c.name;
    const std::size_t restored = platform.log.find("restore;");
    ASSERT_NE(restored, std::string::npos) << c.name;
    EXPECT_EQ(platform.log.substr(restored + 8), c.after_restore) << c.name;
  }
}

// A fault report on the screen is said once more after the hand-back only
// where the screen it was on has vanished.
TEST(RunMain, AFaultIsSaidAgainWhenTheAlternateScreenIsGone) {
  for (const bool alternate : {false, true}) {
    RunSetup setup;
    setup.keys = "3E+20\r";
    setup.alternate = alternate;
    MemoryPlatform platform(setup);
    EXPECT_EQ(run(platform, {}, {}), 1);
    EXPECT_EQ(platform.log,
              alternate ? "open;restore;out:Overflow in module TALMOREN at address 1A2F:0071\n;"
                        : "open;restore;");
  }
}

TEST(RunMain, TheCommandLineIsAnsweredWithoutAConsole) {
  RunSetup setup;
  {
    MemoryPlatform platform(setup);
    EXPECT_EQ(run(platform, {"--version"}, {"NO87=ABC"}), 0);
    EXPECT_EQ(platform.log, "out:" + version_text() + ";");
  }
  {
    MemoryPlatform platform(setup);
    EXPECT_EQ(run(platform, {"--printers"}, {}), 4);
    EXPECT_EQ(platform.log, "out:LPT1: a test's printer\n;");
  }
  {
    MemoryPlatform platform(setup);
    const CommandLine refused = read_command_line({"--no-such-option"});
    ASSERT_FALSE(refused.run);
    EXPECT_EQ(run(platform, {"--no-such-option"}, {}), refused.status);
    EXPECT_EQ(platform.log, "err:" + refused.err + ";");
  }
}

}  // namespace
}  // namespace talmoren
