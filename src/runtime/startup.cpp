/*
 * Sets memory aside for a failing end and finds the NO87 text in the environment, two steps that
 * share nothing.
 */
#include "runtime/startup.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

namespace talmoren {

namespace {

constexpr std::size_t reserve_size = 16 * 1024;
void* g_reserve = nullptr;

void give_back_reserve() {
  std::free(g_reserve);
  g_reserve = nullptr;
  // With no handler set, a later failed allocation throws by itself instead of coming back here.
  std::set_new_handler(nullptr);
  // Returning would make new try again and perhaps use up the freed block.
  throw std::bad_alloc();
}

}  // namespace

bool keep_memory_for_reports() {
  if (g_reserve == nullptr) g_reserve = std::malloc(reserve_size);
  if (g_reserve == nullptr) return false;
  std::set_new_handler(give_back_reserve);
  return true;
}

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
