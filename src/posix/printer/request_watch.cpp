/*
 * Bounds a request with one helper thread that sleeps in poll until the deadline passes, a watched
 * signal is pending or it is woken. The caller's methods and the thread share the request's fields
 * under mutex_. arm and the destructor change them and then write to an eventfd, so that the
 * thread looks at them anew. When a bound is hit, the thread shuts the socket down, records the
 * reason and disarms itself; the caller learns the reason from disarm or outcome.
 */
#include "posix/printer/request_watch.hpp"

#include <bits/functexcept.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

#include "posix/process/fatal_signals.hpp"

namespace talmoren {

RequestWatch::RequestWatch() {
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  const sigset_t fatal = fatal_signals_not_ignored();
  signal_fd_ = ::signalfd(-1, &fatal, SFD_CLOEXEC | SFD_NONBLOCK);
  sigset_t all;
  sigset_t before;
  // A new thread inherits its creator's mask, so everything is blocked before pthread_create and
  // put back after it. Blocking inside run would leave a moment in which the thread could take a
  // signal.
  sigfillset(&all);
  (void)::pthread_sigmask(SIG_SETMASK, &all, &before);
  const int failed = ::pthread_create(&thread_, nullptr, &RequestWatch::run_thread, this);
  (void)::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // What std::thread throws when the thread cannot start.
  if (failed != 0) std::__throw_system_error(failed);
}

void* RequestWatch::run_thread(void* watch) noexcept {
  static_cast<RequestWatch*>(watch)->run();
  return nullptr;
}

RequestWatch::~RequestWatch() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    armed_ = false;
  }
  // stop_ is set before the wake, so the woken thread sees it. The descriptors are closed only
  // after the join, as the thread uses them until run returns.
  wake();
  (void)::pthread_join(thread_, nullptr);
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (signal_fd_ >= 0) ::close(signal_fd_);
}

// The eventfd adds up its writes, so several wakes may merge into one; that is enough, as run
// reads the whole state again.
void RequestWatch::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void RequestWatch::arm(int fd, Clock::time_point deadline, bool watch_signals) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    fd_ = fd;
    deadline_ = deadline;
    watch_signals_ = watch_signals;
    if (watch_signals && signal_fd_ >= 0) {
      // Which signals are ignored may have changed since the last request. The mask is replaced in
      // place, so the descriptor's number stays the same.
      const sigset_t fatal = fatal_signals_not_ignored();
      (void)::signalfd(signal_fd_, &fatal, 0);
    }
    outcome_ = Outcome::none;
    armed_ = true;
  }
  wake();
}

void RequestWatch::set_fd(int fd) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // No wake is needed, as the thread uses fd_ only at the moment it fires.
  if (armed_) fd_ = fd;
}

RequestWatch::Outcome RequestWatch::disarm() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // A request that ends past its deadline has overrun it, whether the
  // thread or the library's own wait noticed first.
  if (armed_ && outcome_ == Outcome::none && Clock::now() >= deadline_) {
    outcome_ = Outcome::deadline;
  }
  armed_ = false;
  fd_ = -1;
  return outcome_;
}

RequestWatch::Outcome RequestWatch::outcome() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return outcome_;
}

bool RequestWatch::overdue() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The first half keeps this true after fire has cleared armed_.
  return outcome_ == Outcome::deadline || (armed_ && Clock::now() >= deadline_);
}

void RequestWatch::fire(Outcome why) {
  // Under the mutex: the caller cannot close the socket (and its number be
  // reused) in between.
  if (fd_ >= 0) (void)::shutdown(fd_, SHUT_RDWR);
  outcome_ = why;
  armed_ = false;
}

void RequestWatch::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    int timeout_ms = -1;
    const bool signals = armed_ && watch_signals_ && signal_fd_ >= 0;
    if (armed_) {
      // Rounded up, so that poll does not return early: 0.4 ms left gives 1, where rounding down
      // would give 0 and a busy loop up to the deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
      timeout_ms = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    lock.unlock();
    // The signal descriptor is only looked at: the signal stays pending for
    // the main thread, which ends the program by it.
    pollfd p[2] = {{wake_fd_, POLLIN, 0}, {signals ? signal_fd_ : -1, POLLIN, 0}};
    (void)::poll(p, 2, timeout_ms);
    if ((p[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      // The read sets the counter back to zero; otherwise each later poll would return at once.
      [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &count, sizeof count);
    }
    lock.lock();
    // disarm does not wake the thread, so the timeout of a finished request can end up here and
    // does nothing.
    if (!armed_) continue;
    // The clock decides, not poll's result, as arm may have set a later deadline during the sleep.
    // A deadline that has passed goes before a signal.
    if (Clock::now() >= deadline_) {
      fire(Outcome::deadline);
    } else if (watch_signals_ && (p[1].revents & POLLIN) != 0) {
      fire(Outcome::signal);
    }
  }
}

}  // namespace talmoren
