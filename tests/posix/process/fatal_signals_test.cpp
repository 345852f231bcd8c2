// The one set of fatal signals: which they are, the ones ignored since the
// start left out, a pending one seen only while it would end the program,
// and the block around a region put back as it was.
#include "posix/process/fatal_signals.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>

namespace talmoren {
namespace {

void note_signal(int) {}

// Sets one signal's action for the length of a test, then puts it back.
class ActionFor {
 public:
  ActionFor(int sig, void (*handler)(int)) : sig_(sig) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig_, &action, &old_);
  }
  ~ActionFor() { ::sigaction(sig_, &old_, nullptr); }
  ActionFor(const ActionFor&) = delete;
  ActionFor& operator=(const ActionFor&) = delete;

 private:
  int sig_;
  struct sigaction old_ {};
};

sigset_t current_mask() {
  sigset_t mask;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return mask;
}

TEST(FatalSignals, AreTheKillTheHangUpTheInterruptAndTheQuit) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) EXPECT_TRUE(is_fatal_signal(sig)) << sig;
  for (const int sig : {SIGTSTP, SIGCONT, SIGWINCH, SIGPIPE, SIGKILL, SIGSEGV, 0}) {
    EXPECT_FALSE(is_fatal_signal(sig)) << sig;
  }
}

TEST(FatalSignals, OneIgnoredSinceTheStartIsLeftOut) {
  const ActionFor hang_up(SIGHUP, SIG_IGN);
  const ActionFor interrupt(SIGINT, SIG_DFL);
  const sigset_t set = fatal_signals_not_ignored();
  EXPECT_EQ(sigismember(&set, SIGHUP), 0);
  for (const int sig : {SIGTERM, SIGINT, SIGQUIT}) EXPECT_EQ(sigismember(&set, sig), 1) << sig;
  EXPECT_EQ(sigismember(&set, SIGTSTP), 0);
}

TEST(FatalSignals, TheBlockHoldsThemBackAndIsPutBackAsItWas) {
  const ActionFor quit(SIGQUIT, note_signal);
  const sigset_t outside = current_mask();
  sigset_t before;
  ASSERT_TRUE(block_fatal_signals(before));
  const sigset_t inside = current_mask();
  for (const int sig : fatal_signals) EXPECT_EQ(sigismember(&inside, sig), 1) << sig;
  EXPECT_EQ(sigismember(&inside, SIGWINCH), sigismember(&outside, SIGWINCH));
  EXPECT_FALSE(fatal_signal_pending());
  ::raise(SIGQUIT);
  EXPECT_TRUE(fatal_signal_pending()) << "a blocked quit with a handler ends the program";
  restore_signal_mask(before);
  const sigset_t after = current_mask();
  for (const int sig : fatal_signals) {
    EXPECT_EQ(sigismember(&after, sig), sigismember(&outside, sig)) << sig;
  }
}

// A blocked signal stays pending even when ignored; it would end nothing.
TEST(FatalSignals, OnePendingButIgnoredIsNotSeen) {
  const ActionFor quit(SIGQUIT, SIG_IGN);
  sigset_t before;
  ASSERT_TRUE(block_fatal_signals(before));
  ::raise(SIGQUIT);
  sigset_t pending;
  ::sigpending(&pending);
  ASSERT_EQ(sigismember(&pending, SIGQUIT), 1) << "the premise: the quit waits, blocked";
  EXPECT_FALSE(fatal_signal_pending());
  restore_signal_mask(before);  // let through, it is dropped
}

}  // namespace
}  // namespace talmoren
