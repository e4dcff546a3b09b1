#include "textlog/score_log.h"

#include "textlog/failure.h"

namespace textlog {

std::string_view GameBlock::At(long long i) const {
  if (i < 0 || static_cast<unsigned long long>(i) >= Count()) ThrowIndexOutOfRange(i);
  return (*list_)[first_ + static_cast<std::size_t>(i)];
}

std::size_t SkipToMarker(const LineList& list, std::size_t i) {
  while (!IsMarkerLine(list.At(static_cast<long long>(i)))) ++i;
  return i;
}

GameBlock CollectBlock(const LineList& list, std::size_t marker) {
  list.At(static_cast<long long>(marker));
  std::size_t end = marker + 1;
  const std::size_t n = list.Count();
  while (end < n && !IsMarkerLine(list[end])) ++end;
  return GameBlock(list, marker, end);
}

}  // namespace textlog
