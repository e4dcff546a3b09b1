/*
 * Returns one line of a block out of its joined bytes, using a table of line starts.
 */
#include "textlog/score_log.h"

#include "textlog/failure.h"

namespace textlog {

std::string_view BlockBuffer::At(long long i) const {
  if (i < 0 || static_cast<unsigned long long>(i) >= starts_.size()) ThrowIndexOutOfRange(i);
  const std::size_t begin = starts_[static_cast<std::size_t>(i)];
  const std::size_t end = static_cast<std::size_t>(i) + 1 < starts_.size() ? starts_[static_cast<std::size_t>(i) + 1]
                                                                            : bytes_.size();
  // The two bytes left off are the line's ending, so each stored line must carry them.
  return std::string_view(bytes_).substr(begin, end - begin - 2);
}

}  // namespace textlog
