#include "textlog/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "textlog/failure.h"
#include "textlog/file_system.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textlog {
namespace {

constexpr std::size_t kChunk = 1 << 20;

// The first CR, LF or NUL byte in [p, end), or end.
inline const char* FindBreak(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, nul));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '\r' && *p != '\n' && *p != '\0') ++p;
  return p;
}

}  // namespace

LineReader::LineReader(const std::string& path) : path_(path) {
  std::size_t file_size = 0;
  fd_ = OpenForReading(path, &file_size);
  // A small file gets a small buffer: fresh memory is slow to touch.
  capacity_ = std::min(kChunk, std::max<std::size_t>(4096, file_size + 1));
  buffer_.reset(new char[capacity_]);
}

LineReader LineReader::FromBytes(std::string_view bytes) {
  LineReader reader;
  reader.capacity_ = bytes.size() + 1;
  reader.buffer_.reset(new char[reader.capacity_]);
  std::memcpy(reader.buffer_.get(), bytes.data(), bytes.size());
  reader.end_ = bytes.size();
  reader.eof_ = true;
  return reader;
}

LineReader::LineReader(LineReader&& o) noexcept
    : fd_(o.fd_),
      path_(std::move(o.path_)),
      buffer_(std::move(o.buffer_)),
      capacity_(o.capacity_),
      pos_(o.pos_),
      end_(o.end_),
      eof_(o.eof_),
      ended_(o.ended_),
      scanned_(o.scanned_),
      count_(o.count_) {
  o.fd_ = -1;
}

LineReader::~LineReader() {
  if (fd_ >= 0) close(fd_);
}

void LineReader::Fill() {
  if (pos_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (capacity_ - end_ < std::min(kChunk, capacity_) / 2) {
    // One line fills most of the buffer: it needs a bigger one.
    const std::size_t bigger_capacity = std::max(capacity_ * 2, end_ + std::min(kChunk, capacity_));
    std::unique_ptr<char[]> bigger(new char[bigger_capacity]);
    std::memcpy(bigger.get(), buffer_.get(), end_);
    buffer_ = std::move(bigger);
    capacity_ = bigger_capacity;
  }
  for (;;) {
    const ssize_t n = read(fd_, buffer_.get() + end_, capacity_ - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowCannotOpen(path_);
    if (n == 0) eof_ = true;
    end_ += static_cast<std::size_t>(n);
    return;
  }
}

bool LineReader::Next(std::string_view& line) {
  for (;;) {
    if (ended_) return false;
    const char* p = buffer_.get() + pos_;
    const char* end = buffer_.get() + end_;
    const char* brk = FindBreak(p + scanned_, end);
    if (brk < end) {
      if (*brk == '\0') {
        // The text ends here; what stands before the NUL is a last line.
        ended_ = true;
        if (brk == p) return false;
        line = std::string_view(p, static_cast<std::size_t>(brk - p));
        pos_ = end_;
        ++count_;
        return true;
      }
      if (*brk == '\r' && brk + 1 == end && !eof_) {
        scanned_ = static_cast<std::size_t>(brk - p);
        Fill();  // is the CR followed by an LF?
        continue;
      }
      line = std::string_view(p, static_cast<std::size_t>(brk - p));
      const bool crlf = *brk == '\r' && brk + 1 < end && brk[1] == '\n';
      pos_ = static_cast<std::size_t>(brk - buffer_.get()) + (crlf ? 2 : 1);
      scanned_ = 0;
      ++count_;
      return true;
    }
    if (!eof_) {
      scanned_ = static_cast<std::size_t>(end - p);
      Fill();
      continue;
    }
    ended_ = true;
    if (p == end) return false;
    line = std::string_view(p, static_cast<std::size_t>(end - p));  // no line break at the end
    pos_ = end_;
    ++count_;
    return true;
  }
}

}  // namespace textlog
