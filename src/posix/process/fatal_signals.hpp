// The signals that end the program (a kill, a hang-up, the terminal's
// interrupt and quit): the one definition of the set that the terminal's
// handlers, the print service's job and its request watch all use, and the
// blocking of it around a region.
#pragma once

#include <array>
#include <csignal>

namespace talmoren {

inline constexpr std::array<int, 4> fatal_signals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

bool is_fatal_signal(int sig);

// The fatal signals that would end the program now: one the program was
// started with ignored (nohup, a background job's SIGINT) ends nothing.
sigset_t fatal_signals_not_ignored();

// A fatal signal is pending that will end the program once let through.
bool fatal_signal_pending();

// Blocks every fatal signal for the calling thread; `before` keeps the
// mask to put back. False when the mask could not be changed.
bool block_fatal_signals(sigset_t& before);
// Puts back a mask kept by block_fatal_signals.
void restore_signal_mask(const sigset_t& before);

}  // namespace talmoren
