#include "textlog/line_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "textlog/atomic_file.h"
#include "textlog/failure.h"
#include "textlog/line_reader.h"

namespace textlog {

// Blocks of bytes that views point into. A block never moves once made, so
// views stay valid while more bytes are added.
class LineList::Storage {
 public:
  std::string_view Copy(std::string_view line) {
    if (line.empty()) return {};
    if (line.size() > left_) {
      const std::size_t size = std::max<std::size_t>(line.size(), 64 * 1024);
      blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
      cursor_ = blocks_.back().get();
      left_ = size;
    }
    std::memcpy(cursor_, line.data(), line.size());
    std::string_view copy(cursor_, line.size());
    cursor_ += line.size();
    left_ -= line.size();
    return copy;
  }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* cursor_ = nullptr;
  std::size_t left_ = 0;
};

std::string_view LineList::At(long long i) const {
  if (i < 0 || static_cast<unsigned long long>(i) >= lines_.size()) ThrowIndexOutOfRange(i);
  return lines_[static_cast<std::size_t>(i)];
}

void LineList::Keep(const std::shared_ptr<Storage>& storage) {
  if (std::find(kept_.begin(), kept_.end(), storage) == kept_.end()) kept_.push_back(storage);
}

void LineList::Append(std::string_view line) {
  if (!own_) {
    own_ = std::make_shared<Storage>();
    Keep(own_);
  }
  lines_.push_back(own_->Copy(line));
}

void LineList::AppendFrom(const LineList& from, std::size_t first, std::size_t last) {
  if (first >= last) return;
  for (const auto& storage : from.kept_) Keep(storage);
  lines_.insert(lines_.end(), from.lines_.begin() + static_cast<std::ptrdiff_t>(first),
                from.lines_.begin() + static_cast<std::ptrdiff_t>(last));
}

void LineList::Clear() {
  lines_.clear();
  kept_.clear();
  own_.reset();
}

namespace {

LineList ReadAllLines(LineReader& reader) {
  LineList list;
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
  file.Commit();
}

}  // namespace textlog
