// The local time of day, as the system's time zone gives it: the one place
// where Linux and Windows differ about it (local_time_posix.cpp,
// local_time_windows.cpp).
#pragma once

#include <ctime>

namespace textlog {

// `t` in the local time zone.
std::tm LocalTime(std::time_t t);

}  // namespace textlog
