#include "posix/process/posix_streams.hpp"

#include <poll.h>

#include <chrono>

namespace talmoren {

// The whole time, also when a signal cuts a sleep short.
void PosixStreams::pause_ms(int milliseconds) {
  using namespace std::chrono;
  const auto end = steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (auto left = duration_cast<std::chrono::milliseconds>(end - steady_clock::now());
       left.count() > 0;
       left = duration_cast<std::chrono::milliseconds>(end - steady_clock::now())) {
    ::poll(nullptr, 0, static_cast<int>(left.count()));
  }
}

}  // namespace talmoren
