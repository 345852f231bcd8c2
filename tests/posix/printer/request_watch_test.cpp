// The watch of one request: a socket whose reader waits is shut down at the
// deadline, or at once when a held-back fatal signal is waiting; a request
// that ends in time keeps its socket.
#include "posix/printer/request_watch.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "support/test_clock.hpp"

namespace talmoren {
namespace {

using namespace std::chrono_literals;
using Outcome = RequestWatch::Outcome;

class Watch : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // Reads one byte from the watched side; 0 once the socket is shut down.
  ssize_t read_one() {
    char byte = 0;
    return ::recv(fds_[0], &byte, 1, 0);
  }
  int fds_[2] = {-1, -1};
};

TEST_F(Watch, AWaitPastTheDeadlineEndsThere) {
  RequestWatch watch;
  const auto start = RequestWatch::Clock::now();
  watch.arm(fds_[0], start + 200ms, false);
  EXPECT_EQ(read_one(), 0) << "the waiting read returns";
  const auto waited = RequestWatch::Clock::now() - start;
  EXPECT_GE(waited, 200ms);
  EXPECT_LT(waited, test_clock::scaled(10s));
  EXPECT_EQ(watch.outcome(), Outcome::deadline);
  EXPECT_TRUE(watch.overdue());
  EXPECT_EQ(watch.disarm(), Outcome::deadline);
}

TEST_F(Watch, ARequestThatEndsInTimeKeepsItsSocket) {
  RequestWatch watch;
  watch.arm(fds_[0], RequestWatch::Clock::now() + 300ms, true);
  EXPECT_FALSE(watch.overdue());
  EXPECT_EQ(watch.disarm(), Outcome::none);
  ::usleep(500000);  // past the old deadline: nothing may happen now
  ASSERT_EQ(::send(fds_[1], "x", 1, 0), 1);
  EXPECT_EQ(read_one(), 1) << "the socket still works";
  EXPECT_EQ(watch.outcome(), Outcome::none);
}

// Whoever notices first (the thread, or the library's own wait giving up),
// a request that ends past its deadline has overrun it.
TEST_F(Watch, ARequestEndingPastItsDeadlineHasOverrunIt) {
  RequestWatch watch;
  watch.arm(fds_[0], RequestWatch::Clock::now() - 1ms, false);
  EXPECT_EQ(watch.disarm(), Outcome::deadline);
}

// SIGTERM held back by this thread (as a job holds it): the watch sees it
// waiting and ends the request at once; without watching for signals only
// the deadline counts. The signal stays pending for the caller.
TEST_F(Watch, AHeldBackSignalEndsTheRequestAtOnce) {
  sigset_t term;
  sigset_t before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &before), 0);
  RequestWatch watch;
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);

  const auto start = RequestWatch::Clock::now();
  watch.arm(fds_[0], start + 400ms, false);
  EXPECT_EQ(read_one(), 0);
  EXPECT_EQ(watch.disarm(), Outcome::deadline) << "not watching signals";
  EXPECT_GE(RequestWatch::Clock::now() - start, 400ms);

  int fresh[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fresh), 0);
  const auto again = RequestWatch::Clock::now();
  watch.arm(fresh[0], again + 20s, true);
  char byte = 0;
  EXPECT_EQ(::recv(fresh[0], &byte, 1, 0), 0);
  EXPECT_LT(RequestWatch::Clock::now() - again, test_clock::scaled(10s))
      << "long before the deadline";
  EXPECT_EQ(watch.disarm(), Outcome::signal);
  ::close(fresh[0]);
  ::close(fresh[1]);

  sigset_t pending;
  ASSERT_EQ(::sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGTERM), 1) << "the signal is left for the caller";
  const timespec none{0, 0};
  EXPECT_EQ(::sigtimedwait(&term, nullptr, &none), SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
}

}  // namespace
}  // namespace talmoren
