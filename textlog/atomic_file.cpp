#include "textlog/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "textlog/failure.h"
#include "textlog/file_system.h"

namespace textlog {
namespace {

// Follows symbolic links, so that saving through a link replaces the file it
// points to and not the link. A dangling link resolves to where it points.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n <= 0) return path;
    target.resize(static_cast<std::size_t>(n));
    path = target[0] == '/' ? target : std::string(FolderPart(path)) + target;
  }
  return path;
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

AtomicFile::AtomicFile(const std::string& path) : path_(path), buffer_(new char[kBufferSize]) {
  if (path.empty()) {
    Fail();
    return;
  }
  target_ = FollowLinks(path);
  struct stat st;
  const bool exists = stat(target_.c_str(), &st) == 0;
  if ((exists && S_ISDIR(st.st_mode)) || target_.back() == '/') {
    Fail();
    return;
  }
  std::string temp = std::string(FolderPart(target_)) + ".pokunari-save-XXXXXX";
  fd_ = mkostemp(temp.data(), O_CLOEXEC);
  if (fd_ < 0) {
    Fail();
    return;
  }
  temp_ = temp;
  // mkostemp makes the file 0600; give it the mode the target has, or the one
  // a newly created file would get.
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (fchmod(fd_, mode) != 0) {
    Fail();
    return;
  }
  if (exists && geteuid() == 0) {
    // Best effort: keep the owner when running with the rights to do so.
    [[maybe_unused]] int ignored = fchown(fd_, st.st_uid, st.st_gid);
  }
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
}

void AtomicFile::Fail() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  failed_ = true;
  used_ = 0;
}

void AtomicFile::WriteAll(const char* data, std::size_t size) {
  while (size > 0 && !failed_) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail();
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void AtomicFile::Flush() {
  if (!failed_) WriteAll(buffer_.get(), used_);
  used_ = 0;
}

void AtomicFile::Write(std::string_view bytes) {
  if (failed_ || bytes.empty()) return;
  if (bytes.size() <= kBufferSize - used_ && bytes.size() < kBufferSize / 4) {
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return;
  }
  Flush();
  if (bytes.size() >= kBufferSize / 4) {
    WriteAll(bytes.data(), bytes.size());
  } else {
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
  }
}

void AtomicFile::Commit() {
  Flush();
  if (!failed_ && fsync(fd_) != 0) Fail();
  if (!failed_) {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) Fail();
  }
  if (!failed_ && rename(temp_.c_str(), target_.c_str()) != 0) Fail();
  if (failed_) ThrowCannotCreate(path_);
  temp_.clear();
  // Make the rename itself durable; a failure here loses nothing.
  const std::string folder(FolderPart(target_));
  const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

}  // namespace textlog
