/*
 * Builds CP932 game logs in memory and handles the files and folders the tests keep them in.
 * ShortGame encodes one game through Sj, RankingGames and OutOfOrderGames string such games
 * together, and Crlf turns the lines into the bytes WriteFile stores. File helpers take UTF-8
 * paths, and a failed open or write throws, so a broken setup ends the test early. TempDir makes
 * the folder in its constructor and removes it in its destructor, so files under it last only as
 * long as the object.
 */
#include "tests/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "textlog/cp932.h"

namespace testing_support {

std::string Sj(std::string_view utf8) { return textlog::Cp932Literal(utf8); }

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<std::string> ShortGame(const std::string& kind, const std::string& start, const std::string& players) {
  return {Sj("===== " + kind + " 1卓 開始 " + start + " ====="), Sj("  持点25000 " + players), "  x",
          Sj("----- 1卓 終了 " + start + " -----"), ""};
}

std::vector<std::string> RankingGames(int count) {
  std::vector<std::string> log;
  for (int g = 1; g <= count; ++g) {
    // The games share one start time and differ only in the number after b's R: game 3 has "[1]a
    // R1 [2]b R3".
    const auto game = ShortGame("東風戦：ランキング卓", "2016/01/02 10:00", "[1]a R1 [2]b R" + std::to_string(g));
    log.insert(log.end(), game.begin(), game.end());
  }
  return log;
}

std::string OutOfOrderStart(int g) {
  // Two games share a day number d, and each month counts 28 days, so every date exists and a year
  // is 336 days. For g = 57, d is 28, which gives month 2, day 1 and, g being odd, "2016/02/01
  // 09:00".
  const int d = g / 2, month = d / 28 % 12 + 1, mday = d % 28 + 1;
  return std::to_string(2016 + d / 336) + (month < 10 ? "/0" : "/") + std::to_string(month) +
         (mday < 10 ? "/0" : "/") + std::to_string(mday) + (g % 2 ? " 09:00" : " 10:00");
}

std::vector<std::string> OutOfOrderGames(int count) {
  std::vector<std::string> log;
  for (int g = 0; g < count; ++g) {
    const auto game = ShortGame("東風戦：ランキング卓", OutOfOrderStart(g), "[1]a R1");
    log.insert(log.end(), game.begin(), game.end());
  }
  return log;
}

std::string PieceName(long long n) {
  // Appended, not "p" + std::string: GCC 12 warns falsely on that (-Wrestrict).
  std::string name = "p";
  name += std::to_string(n);
  name += ".txt";
  return name;
}

pokunari::SplitRequest EveryGame(const std::string& in, const std::string& out) {
  pokunari::SplitRequest request;
  request.input_path = in;
  request.output_path = out;
  request.kinds.fill(true);
  request.names.fill(pokunari::UnusedNameText());
  request.any_user = true;
  request.period_start = textlog::EncodeDate(2001, 6, 14);
  request.period_end = textlog::EncodeDate(2030, 1, 1);
  request.whole_period = true;
  return request;
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  {
    // The inner block closes the stream before the time is set below; a later flush would make the
    // file look new again.
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  // As a log the client wrote a while ago: one written a moment ago whose
  // last game has no end yet may still be being written, and a job reading
  // it would first wait a second for the rest.
  std::error_code ignored;
  std::filesystem::last_write_time(std::filesystem::u8path(path),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1), ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // An empty file sets only the fail bit of s, so the result is still an empty string.
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status does not follow a link, and a status that cannot be read counts as nothing
  // there.
  return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::u8path(path), ignored));
}

void MakeFolder(const std::string& path) { std::filesystem::create_directory(std::filesystem::u8path(path)); }

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(path))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  const std::string root = base && *base ? base : std::filesystem::temp_directory_path().string();
  std::random_device entropy;
  std::mt19937 random(entropy());
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = root + "/pokunari-test-" + std::to_string(random() % 1000000000u);
    // False means the folder already exists, so another number is drawn and no two TempDirs share
    // a folder.
    if (std::filesystem::create_directory(path_)) return;
  }
  throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken write permission from the folder, which would keep its entries from
  // being removed. Errors go to ignored because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testing_support
