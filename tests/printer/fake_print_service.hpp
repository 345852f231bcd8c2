// The tests' own print service (tests/e2e/fake_print_service.py) for one
// test: started on a free 127.0.0.1 port with one misbehaviour, named by
// CUPS_SERVER while it runs, and always killed and waited for at the end.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "printer/device_helpers.hpp"
#include "support/test_clock.hpp"

extern char** environ;

namespace talmoren::testing {

class FakePrintService {
 public:
  // `arguments`: the mode, then the script's options.
  FakePrintService(const TempDir& dir, std::vector<std::string> arguments)
      : port_file_((dir / "service.port").string()), log_((dir / "service.log").string()) {
    // -B: no compiled copy of the script is written into the source tree
    // (a package built from it would carry that copy).
    std::vector<std::string> words = {"python3", "-B",
                                      TALMOREN_SOURCE_DIR "/tests/e2e/fake_print_service.py"};
    words.push_back(arguments.at(0));
    words.push_back(port_file_);
    words.push_back(log_);
    words.insert(words.end(), arguments.begin() + 1, arguments.end());
    // It ends on its own after this, should the test never stop it.
    words.insert(words.end(), {"--lifetime", std::to_string(test_clock::scaled_seconds(120))});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      ADD_FAILURE() << "python3 does not start";
      return;
    }
    // Its port, once it listens.
    const auto deadline =
        std::chrono::steady_clock::now() + test_clock::scaled(std::chrono::seconds(30));
    while (read_file(port_file_).empty()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the print service did not start";
        return;
      }
      (void)::poll(nullptr, 0, 20);
    }
    const std::string port = read_file(port_file_);
    server_.set("127.0.0.1:" + port.substr(0, port.find('\n')));
  }
  ~FakePrintService() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  FakePrintService(const FakePrintService&) = delete;
  FakePrintService& operator=(const FakePrintService&) = delete;

  // One line per request, and "document ID BYTES" for a page taken whole.
  std::string log() const { return read_file(log_); }
  // What the service took of the documents sent to it.
  std::string documents() const { return read_file(log_ + ".doc"); }
  // Waits (at most 20 s, scaled by the machine) until the log holds `text`.
  bool wait_for_log(const std::string& text) const {
    const auto deadline =
        std::chrono::steady_clock::now() + test_clock::scaled(std::chrono::seconds(20));
    while (log().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      (void)::poll(nullptr, 0, 20);
    }
    return true;
  }

 private:
  std::string port_file_;
  std::string log_;
  ScopedEnv server_{"CUPS_SERVER"};
  pid_t pid_ = -1;
};

}  // namespace talmoren::testing
