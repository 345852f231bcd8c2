// The bound of one request to the print service, whatever the service does:
// a thread of its own watches the request's deadline and, while a job holds
// the fatal signals back, whether one of them is waiting; either way it
// shuts the connection's socket down, so that whatever the client library
// waits for (a byte of the answer, room to send, one more "100 Continue")
// returns at once.
#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace talmoren {

class RequestWatch {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Outcome { none, deadline, signal };

  // The thread starts here, with every signal blocked, so that a signal for
  // the process is never handled on it.
  RequestWatch();
  ~RequestWatch();
  RequestWatch(const RequestWatch&) = delete;
  RequestWatch& operator=(const RequestWatch&) = delete;

  // Watches the socket `fd` until `deadline`; with `watch_signals`, also
  // for a pending SIGTERM, SIGHUP, SIGINT or SIGQUIT (blocked by the
  // caller), unless it is ignored. The outcome starts again at none.
  void arm(int fd, Clock::time_point deadline, bool watch_signals);
  // The socket the request now uses (the library may have connected anew).
  void set_fd(int fd);
  // Ends the watch; the socket is left alone from here on. A request that
  // ends past its deadline counts as overrun.
  Outcome disarm();
  // What ended the request, if anything did.
  Outcome outcome() const;
  // True once the deadline of the armed request has passed.
  bool overdue() const;

 private:
  void run();
  static void* run_thread(void* watch) noexcept;
  void fire(Outcome why);  // with the mutex held
  void wake();

  mutable std::mutex mutex_;
  bool armed_ = false;
  bool stop_ = false;
  bool watch_signals_ = false;
  int fd_ = -1;
  Clock::time_point deadline_{};
  Outcome outcome_ = Outcome::none;
  int wake_fd_ = -1;    // an eventfd: the armed request changed
  int signal_fd_ = -1;  // a signalfd of the fatal signals
  // A thread of the C library's own, not a std::thread: the program then
  // takes no thread symbols of the C++ run-time, which each cost the
  // loader a look-up at every start.
  pthread_t thread_{};
};

}  // namespace talmoren
