/*
 * Tells which of the fatal signals would end the program, and blocks and restores them for the
 * calling thread. Nothing is kept here: dispositions are asked of the system at each call, and the
 * caller holds the old mask between block and restore.
 */
#include "posix/process/fatal_signals.hpp"

#include <pthread.h>

#include <algorithm>

namespace talmoren {

namespace {

bool ignored(int sig) {
  struct sigaction action {};
  // With no new action given, sigaction only reads the current one.
  return ::sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

bool is_fatal_signal(int sig) {
  return std::find(fatal_signals.begin(), fatal_signals.end(), sig) != fatal_signals.end();
}

sigset_t fatal_signals_not_ignored() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : fatal_signals) {
    if (!ignored(sig)) sigaddset(&set, sig);
  }
  return set;
}

bool fatal_signal_pending() {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  return std::any_of(fatal_signals.begin(), fatal_signals.end(),
                     [&](int sig) { return sigismember(&pending, sig) == 1 && !ignored(sig); });
}

bool block_fatal_signals(sigset_t& before) {
  sigset_t fatal;
  sigemptyset(&fatal);
  // Ignored signals are blocked as well, unlike in the set fatal_signals_not_ignored gives.
  for (const int sig : fatal_signals) sigaddset(&fatal, sig);
  return ::pthread_sigmask(SIG_BLOCK, &fatal, &before) == 0;
}

void restore_signal_mask(const sigset_t& before) {
  (void)::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace talmoren
