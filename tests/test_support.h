// Small helpers shared by the tests: a temporary folder, whole-file reads and
// writes, CP932 literals and a message sink that records what it is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "operations/conditional_split.h"
#include "operations/message_sink.h"

namespace testing_support {

// Whether the system copies a range of one file into another itself (Linux
// copy_file_range), so that tests may ask saves to copy the runs they keep
// (AtomicFile::SetCopyAtLeastForTesting). Windows has no such call.
#ifdef _WIN32
inline constexpr bool kSystemCopies = false;
#else
inline constexpr bool kSystemCopies = true;
#endif

// CP932 bytes of a UTF-8 literal.
std::string Sj(std::string_view utf8);

// The lists one after the other.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts);

// A small game played to its end, five CP932 lines: the header of `kind`
// (UTF-8) starting at `start`, the player line with `players`, one line of
// play, the closing line and an empty line.
std::vector<std::string> ShortGame(const std::string& kind, const std::string& start, const std::string& players);

// `count` short ranking-table games of two players (a and b), one after the
// other.
std::vector<std::string> RankingGames(int count);

// Game `g` of OutOfOrderGames: days one after another from 2016/01/01, two
// games a day, 10:00 then 09:00.
std::string OutOfOrderStart(int g);
// `count` short ranking-table games starting at OutOfOrderStart(0), (1), ...:
// every second game (the 09:00 one) is out of order, count / 2 reports of
// the order check.
std::vector<std::string> OutOfOrderGames(int count);

// "p<n>.txt", the name of a piece of a split by count into "p.txt".
std::string PieceName(long long n);

// Joins lines, each followed by CR LF.
std::string Crlf(const std::vector<std::string>& lines);

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
// Anything at `path`, a dangling symbolic link included.
bool Exists(const std::string& path);
void MakeFolder(const std::string& path);
// Names in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& path);

// A conditional split of every game of `in` (every kind, any user, the
// whole period) into `out`.
pokunari::SplitRequest EveryGame(const std::string& in, const std::string& out);

// A fresh folder removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Runs `act` at the `at`-th report of an operation's reading, as another
// program acting meanwhile would.
class ActingProgress : public pokunari::Progress {
 public:
  ActingProgress(int at, std::function<void()> act) : at_(at), act_(std::move(act)) {}
  bool Continue(std::uint64_t, std::uint64_t) override {
    if (++reports_ == at_) act_();
    return true;
  }

 private:
  int at_;
  std::function<void()> act_;
  int reports_ = 0;
};

class RecordingSink : public pokunari::MessageSink {
 public:
  void Show(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

}  // namespace testing_support
