#include "textlog/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace textlog {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      std::fprintf(stderr, "iconv cannot convert %s to %s\n", from, to);
      std::abort();
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in`. On a sequence that does not convert, on_bad(out, rest)
  // says how many bytes of the rest to skip before going on; 0 stops.
  template <typename OnBad>
  void Run(std::string_view in, std::string& out, OnBad on_bad) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // from the initial state
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char buf[4096];
    while (src_left > 0) {
      char* dst = buf;
      size_t dst_left = sizeof buf;
      size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
      out.append(buf, dst - buf);
      if (r != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      const std::size_t skip = std::min(on_bad(out, std::string_view(src, src_left)), src_left);
      if (skip == 0) return;
      src += skip;
      src_left -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
  }

 private:
  iconv_t cd_;
};

// Each thread opens each converter once: an open loads the conversion's
// tables, which costs more than most texts' conversion.
Converter& CodeToUtf8() {
  static thread_local Converter c("UTF-8", "CP932");
  return c;
}
Converter& Utf8ToCode() {
  static thread_local Converter c("CP932", "UTF-8");
  return c;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
  std::string out;
  out.reserve(cp932.size() * 3 / 2);
  CodeToUtf8().Run(cp932, out, [](std::string& o, std::string_view) {
    o += kReplacement;
    return std::size_t{1};
  });
  return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  bool ok = true;
  Utf8ToCode().Run(utf8, out, [&ok](std::string&, std::string_view) {
    ok = false;
    return std::size_t{0};
  });
  if (!ok) return std::nullopt;
  return out;
}

std::string Utf8ToCp932Lossy(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  Utf8ToCode().Run(utf8, out, [](std::string& o, std::string_view rest) {
    // One "?" for the whole character, its continuation bytes included.
    o += '?';
    std::size_t length = 1;
    while (length < rest.size() && length < 4 && (static_cast<unsigned char>(rest[length]) & 0xC0) == 0x80) ++length;
    return length;
  });
  return out;
}

}  // namespace textlog
