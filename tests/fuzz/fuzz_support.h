// What the fuzz targets share: a check that aborts (libFuzzer reports it as
// a finding) and the splitting rules written plainly.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/reference_ops.h"

#define FUZZ_CHECK(condition)                                                   \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)

inline std::vector<std::string> ReferenceLines(const std::string& bytes) { return reference::Lines(bytes); }
