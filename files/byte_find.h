// The one byte search every read of a file is made of: the reader looks for
// a NUL in every byte it reads, and the log format's scans (textlog/) look
// for markers and handle names with it.
#pragma once

namespace textlog {

// The first byte `c` in [p, end), or `end`: memchr, with the same vector
// loop on every system (the memchr of msvcrt, the C runtime of MinGW's
// Windows programs, goes a byte at a time, at least Wine's).
const char* FindByte(const char* p, const char* end, char c);

// Whether the processor runs the wide vector loops (AVX2); the narrower
// ones (SSE2) run where it does not, or while a test asks for them.
bool HaveWideVectors();

// Tests: run the narrower vector loops (SSE2) even where wider ones would
// run, so that both kinds are tested on one machine.
void UseNarrowScansForTesting(bool narrow);

}  // namespace textlog
