// A list of lines held in memory, for small files (the settings file) and
// tests; the operations stream through their logs with LineReader and
// AtomicFile instead.
//
// A file becomes lines as LineReader splits it; lines are written back with
// CR LF after every line, the last one included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace textlog {

class LineList {
 public:
  std::size_t Count() const { return lines_.size(); }

  // Line i; throws the list-index failure naming i when it is outside.
  std::string_view At(long long i) const;
  // Line i, unchecked.
  std::string_view operator[](std::size_t i) const { return lines_[i]; }

  void Append(std::string_view line) { lines_.emplace_back(line); }
  // Appends lines [first, last) of `from`.
  void AppendFrom(const LineList& from, std::size_t first, std::size_t last) {
    if (first < last) lines_.insert(lines_.end(), from.lines_.begin() + first, from.lines_.begin() + last);
  }
  void Clear() { lines_.clear(); }

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// Reads the file whole and splits it into lines. A file that cannot be opened
// or read, or a folder, throws "ファイル %s は開けません" with `path`.
LineList LoadLines(const std::string& path);

// Splits bytes already in memory exactly as LoadLines splits a file.
LineList SplitLines(std::string_view bytes);

// Writes every line followed by CR LF, replacing the file as a whole through
// an AtomicFile: a failure at any point leaves an earlier file at `path` as
// it was, and throws "ファイル %s を作成できません" with `path`.
void SaveLines(const LineList& list, const std::string& path);

}  // namespace textlog
