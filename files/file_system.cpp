// What both platforms' file layers share.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "files/file_system.h"

namespace textlog {

std::string TagOfName(std::string_view name) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
  char tag[9];
  std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(hash));
  return tag;
}

bool WaitForBusyFile(int attempt) {
  // Most such holds last a few milliseconds: try again soon, then less
  // often; about 2 seconds in all.
  static constexpr int kWaitMs[] = {10, 20, 30, 50, 90, 150, 250, 400, 500, 500};
  constexpr int kAttempts = static_cast<int>(sizeof kWaitMs / sizeof kWaitMs[0]);
  if (attempt < 1 || attempt > kAttempts) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs[attempt - 1]));
  return true;
}

}  // namespace textlog
