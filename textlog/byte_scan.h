// The byte searches every scan of a log is made of, each run over the whole
// text: they use the widest vector instructions the processor has.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "files/byte_find.h"

namespace textlog {

// The first CR or LF in [p, end), or `end`.
const char* FindCrOrLf(const char* p, const char* end);

// The first marker "===== " that starts in [p, end) and lies wholly in it,
// or `end`.
const char* FindMarker(const char* p, const char* end);

// The search for a pattern (a keyword, a handle name) in text like
// `sample`: the pattern's byte that is rarest in the sample is looked for
// with FindByte's vector loop, and the pattern compared around each one
// found. A log is mostly double-byte text, whose common lead bytes would
// stop a search for the pattern's first byte at every other character.
class BytesSearch {
 public:
  BytesSearch(std::string_view pattern, std::string_view sample);
  // The first pattern that starts in [p, end) and lies wholly in it, or
  // `end` (also for an empty pattern). Bytes only: it may start on the
  // second byte of a character.
  const char* In(const char* p, const char* end) const;
  std::string_view pattern() const { return pattern_; }

 private:
  std::string pattern_;
  std::size_t anchor_ = 0;  // the rarest byte's place in the pattern
};

// Whether `pattern` stands in one of the lines of `lines` (text that begins
// at a line start) beginning at a character boundary of its line. In CP932
// a byte 0x81-0x9F or 0xE0-0xFC and the byte after it in its line make one
// character; a match may not begin on that second byte (so ソ, 0x83 0x5C,
// holds no "\\"). A pattern never spans lines: an empty pattern, or one that
// holds a CR or LF, stands nowhere.
bool ContainsAtCharacterStart(std::string_view lines, std::string_view pattern);
bool ContainsAtCharacterStart(std::string_view lines, const BytesSearch& search);

// Every line break in `bytes` is CR LF and the bytes end with one.
bool IsCrLfClean(std::string_view bytes);

}  // namespace textlog
