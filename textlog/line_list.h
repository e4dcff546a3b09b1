// A list of lines and its file format.
//
// A file becomes lines by splitting at CR, LF or CR LF; a NUL byte ends the
// text. Lines are written back with CR LF after every line, the last one
// included. Lines are views into storage the list shares: loading a file
// keeps its bytes in one buffer, and copying lines from one list to another
// shares that buffer instead of copying bytes.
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
  friend LineList LoadLines(const std::string& path);
  friend LineList SplitLines(std::string bytes);
  void Keep(const std::shared_ptr<Storage>& storage);

  std::vector<std::string_view> lines_;
  std::vector<std::shared_ptr<Storage>> kept_;
  std::shared_ptr<Storage> own_;
};

// Reads the file whole and splits it into lines. A file that cannot be opened
// or read, or a folder, throws "ファイル %s は開けません" with `path`.
LineList LoadLines(const std::string& path);

// Splits bytes already in memory exactly as LoadLines splits a file.
LineList SplitLines(std::string bytes);

// Writes every line followed by CR LF, replacing the file as a whole: the
// lines go to a temporary file in the same folder, which is flushed to disk
// and then renamed over the target, so a failure at any point leaves an
// earlier file at `path` as it was. An existing target keeps its permission
// bits; a symbolic link is followed to its target. Any failure throws
// "ファイル %s を作成できません" with `path`.
void SaveLines(const LineList& list, const std::string& path);

// Saves lines [first, last) of `list` the same way.
void SaveLineRange(const LineList& list, std::size_t first, std::size_t last, const std::string& path);

}  // namespace textlog
