/*
 * Routes each question about a user's file to one current Files object, a SystemFiles unless a
 * UseFiles has swapped the pointer. The free functions look that pointer up on every call, so a
 * swap takes effect at once. SaveFile::Copy stands apart, built on ReadAt and Write alone.
 */
#include "files/files.h"

#include <algorithm>

namespace textlog {
namespace {

// Returns the pointer itself by reference, so that UseFiles can exchange it; nothing here locks
// it.
Files*& Current() {
  static SystemFiles system;
  static Files* current = &system;
  return current;
}

}  // namespace

Files& CurrentFiles() { return *Current(); }

SaveCalls& SystemFiles::Calls() {
  static SystemSaveCalls calls;
  return calls;
}

SaveFile::Copied SaveFile::Copy(FileReader& from, std::uint64_t offset, std::uint64_t size, std::error_code* why) {
  constexpr std::size_t kPiece = 64 << 10;
  const std::unique_ptr<char[]> piece(new char[kPiece]);
  while (size > 0) {
    // The minimum is taken in 64 bits, before the cast could cut a large size short. 150 KiB goes
    // as 64, 64 and 22 KiB when reads come back full.
    const long long n = from.ReadAt(offset, piece.get(), static_cast<std::size_t>(std::min<std::uint64_t>(size, kPiece)));
    if (n < 0) {
      *why = from.Reason();
      // FileReader's default Reason() is empty, which would report a failure without a cause.
      if (!*why) *why = std::make_error_code(std::errc::io_error);
      return Copied::kFailed;
    }
    // Pieces written before the early end stay written.
    if (n == 0) return Copied::kShort;
    if (!Write(piece.get(), static_cast<std::size_t>(n), why)) return Copied::kFailed;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::uint64_t>(n);
  }
  return Copied::kDone;
}

// Nested uses must end in reverse order, since each restores the pointer it found.
UseFiles::UseFiles(Files& files) : before_(std::exchange(Current(), &files)) {}
UseFiles::~UseFiles() { Current() = before_; }

// The questions of file_system.h that the Files in use answer.
std::string PathInUse(const std::string& path, PathUse use) { return CurrentFiles().PathInUse(path, use); }
bool FileExists(const std::string& path) { return CurrentFiles().FileExists(path); }
bool SameFile(const std::string& a, const std::string& b) { return CurrentFiles().SameFile(a, b); }
bool FolderExists(const std::string& path) { return CurrentFiles().FolderExists(path); }
void MakeFolders(const std::string& path) { CurrentFiles().MakeFolders(path); }
bool StampOfPath(const std::string& path, FileStamp* stamp) { return CurrentFiles().StampOfPath(path, stamp); }
std::vector<std::string> FolderEntries(const std::string& folder, std::string_view start) {
  return CurrentFiles().FolderEntries(folder, start);
}

}  // namespace textlog
