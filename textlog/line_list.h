// A list of lines held in memory, for small files (the settings file) and
// tests; the operations stream through their logs with LineReader and
// AtomicFile instead.
//
// A file becomes lines as LineReader splits it; lines are written back with
// CR LF after every line, the last one included. Lines are views into
// storage the list shares: copying lines from one list to another shares
// that storage instead of copying bytes.
#pragma once

#include <cstddef>
#include <memory>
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

  // Appends a copy of `line`.
  void Append(std::string_view line);
  // Appends lines [first, last) of `from`, sharing its storage.
  void AppendFrom(const LineList& from, std::size_t first, std::size_t last);
  void Clear();

  const std::vector<std::string_view>& Lines() const { return lines_; }

  // Internal: bytes the views point into.
  class Storage;

 private:
  void Keep(const std::shared_ptr<Storage>& storage);

  std::vector<std::string_view> lines_;
  std::vector<std::shared_ptr<Storage>> kept_;
  std::shared_ptr<Storage> own_;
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
