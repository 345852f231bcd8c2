#include "runtime/startup.hpp"

#include <cstring>

namespace talmoren {

std::string no87_text(const char* const* environment) {
  if (environment == nullptr) return {};
  for (const char* const* entry = environment; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "NO87=", 5) != 0) continue;
    const char* value = *entry + 5;
    while (*value == ' ') ++value;
    if (*value == '\0') return {};
    return std::string(value) + "\r\n";
  }
  return {};
}

}  // namespace talmoren
