/*
 * Fills a LineList from a file or from bytes through one shared loop, and saves it through an
 * AtomicFile.
 */
#include "textlog/line_list.h"

#include "files/atomic_file.h"
#include "files/failure.h"
#include "textlog/format_failure.h"
#include "textlog/line_reader.h"

namespace textlog {

std::string_view LineList::At(long long i) const {
  // With 3 lines, 0 to 2 pass; -1 and 3 throw.
  if (i < 0 || static_cast<unsigned long long>(i) >= lines_.size()) ThrowIndexOutOfRange(i);
  return lines_[static_cast<std::size_t>(i)];
}

namespace {

LineList ReadAllLines(LineReader& reader) {
  LineList list;
  // Valid only until the next Next(), so Append copies it.
  std::string_view line;
  while (reader.Next(line)) list.Append(line);
  return list;
}

}  // namespace

LineList LoadLines(const std::string& path) {
  LineReader reader(path);
  return ReadAllLines(reader);
}

LineList SplitLines(std::string_view bytes) {
  LineReader reader = LineReader::FromBytes(bytes);
  return ReadAllLines(reader);
}

void SaveLines(const LineList& list, const std::string& path) {
  AtomicFile file(path);
  for (std::string_view line : list.Lines()) file.WriteLine(line);
  // Not reached when a WriteLine throws, so a partial list is never committed.
  file.Commit();
}

}  // namespace textlog
