// How long each kind of wait of a printer may last, in one place. The
// program adds no waiting of its own; these bound the waits the system and
// the print service make it do, so that a printer that takes nothing ends
// in a fault and never hangs the program.
#pragma once

#include <chrono>

namespace talmoren {

struct WaitBounds {
  // A device or a file that takes no byte (a stalled printer, a serial
  // line whose output is stopped): "Device timeout".
  std::chrono::milliseconds stalled_device{30000};
  // One request to the print service, from its first byte to the last of
  // its answer, however the service sends them: "Device timeout".
  std::chrono::milliseconds print_service_request{30000};
  // A file standing for the printer that another program's page holds:
  // "Permission denied".
  std::chrono::milliseconds file_lock{30000};
  // The cancel of a job, or the read-back of a job whose answer was lost
  // (never longer than a request).
  std::chrono::milliseconds job_cancel{5000};

  // Every bound `bound` (the cancel's no longer than it): for tests.
  static constexpr WaitBounds all(std::chrono::milliseconds bound) {
    return {bound, bound, bound,
            bound < std::chrono::milliseconds{5000} ? bound : std::chrono::milliseconds{5000}};
  }
};

}  // namespace talmoren
