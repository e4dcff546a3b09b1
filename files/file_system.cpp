// What both platforms' file layers share.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "files/file_system.h"

namespace textlog {

std::string TagOfName(std::string_view name) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  // The loop takes unsigned bytes, so one past 0x7F is not sign-extended, and the product wraps at
  // 32 bits. An empty name gives 811c9dc5.
  for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
  char tag[9];
  std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(hash));
  return tag;
}

std::string SaveFileName(const std::string& target, std::uint64_t identity) {
  // Each thread has its own generator, so no lock is needed.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char middle[64];
  // At the longest 31 characters: three dashes, 16 digits of identity and 12 of the random number,
  // masked to 48 bits.
  std::snprintf(middle, sizeof middle, "-%llx-%012llx-", static_cast<unsigned long long>(identity),
                static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
  const std::string_view folder = FolderPart(target);
  std::string name = target.substr(folder.size());
  const std::string start = std::string(kTempPrefix) + MachineTag() + middle;
  // A folder entry holds 255 bytes at the most.
  constexpr std::size_t kLongest = 250;
  if (start.size() + name.size() > kLongest) {
    // With a 15-byte prefix, an 8-digit tag and the longest middle, 196 bytes of the name stay.
    // The loop moves the cut back off UTF-8 continuation bytes: if byte 196 is the third of a
    // character, 194 stay.
    std::size_t cut = kLongest > start.size() ? kLongest - start.size() : 0;
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(std::min(cut, name.size()));
  }
  return std::string(folder) + start + name;
}

// Only the first two dashes after the tag's own divide the name, so the target's may hold more:
// "1f-0123456789ab-my-log.txt" gives identity 31 and "my-log.txt". The outputs are set on success
// alone, and a name SaveFileName cut comes back cut.
bool ParseSaveFileName(std::string_view name, std::uint64_t* identity, std::string* target_name) {
  const std::string start = std::string(kTempPrefix) + MachineTag() + "-";
  if (!name.starts_with(start)) return false;
  name.remove_prefix(start.size());
  const std::size_t id_end = name.find('-');
  // Sixteen hex digits at the most, so the value below fits 64 bits.
  if (id_end == 0 || id_end == std::string_view::npos || id_end > 16) return false;
  const std::size_t random_end = name.find('-', id_end + 1);
  if (random_end == std::string_view::npos || random_end + 1 >= name.size()) return false;
  std::uint64_t value = 0;
  for (const char c : name.substr(0, id_end)) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  *identity = value;
  *target_name = std::string(name.substr(random_end + 1));
  return true;
}

bool ParseOldSaveFileName(std::string_view name, unsigned long* process, bool* backup) {
  const std::string start = std::string(kTempPrefix) + MachineTag() + "-";
  if (!name.starts_with(start)) return false;
  name.remove_prefix(start.size());
  *backup = name.ends_with(".old");
  // The suffix goes first, since the random part must be exactly 6 or 12 characters. `*backup` may
  // be set even when a later check returns false.
  if (*backup) name.remove_suffix(4);
  const std::size_t id_end = name.find('-');
  if (id_end == 0 || id_end == std::string_view::npos || id_end > 10) return false;
  const std::string_view id = name.substr(0, id_end), random = name.substr(id_end + 1);
  const auto all = [](std::string_view text, auto is) { return std::all_of(text.begin(), text.end(), is); };
  if (!all(id, [](char c) { return c >= '0' && c <= '9'; })) return false;
  const bool six = random.size() == 6 && all(random, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  const bool twelve = random.size() == 12 && all(random, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  // A name from SaveFileName fails here: the dash before its target's name is in neither set of
  // characters.
  if (!six && !twelve) return false;
  *process = std::stoul(std::string(id));
  return true;
}

bool WaitForBusyFile(int attempt) {
  // Most such holds last a few milliseconds: try again soon, then less
  // often; about 2 seconds in all.
  static constexpr int kWaitMs[] = {10, 20, 30, 50, 90, 150, 250, 400, 500, 500};
  constexpr int kAttempts = static_cast<int>(sizeof kWaitMs / sizeof kWaitMs[0]);
  // Attempt 1 sleeps 10 ms, attempt 10 sleeps 500; the check also keeps the index inside the
  // table.
  if (attempt < 1 || attempt > kAttempts) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs[attempt - 1]));
  return true;
}

}  // namespace textlog
