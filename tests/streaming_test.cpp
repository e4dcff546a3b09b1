// The streaming operations against the plain in-memory reference, on
// generated logs of several megabytes (more than the read window) made odd
// in the ways real files can be: LF-only and CR-only stretches, markers in
// the middle of lines, very long lines, a NUL, no final line break, a broken
// header.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "bench/loggen.h"
#include "files/atomic_file.h"
#include "files/failure.h"
#include "files/text_window.h"
#include "operations/conditional_split.h"
#include "operations/merge.h"
#include "operations/replace_handle_name.h"
#include "operations/sort.h"
#include "operations/split_by_count.h"
#include "tests/reference_ops.h"
#include "tests/test_support.h"

namespace {

using testing_support::ListFolder;
using testing_support::ReadFile;
using testing_support::RecordingSink;
using testing_support::Sj;
using testing_support::TempDir;
using testing_support::WriteFile;

class Streaming : public testing::Test {
 protected:
  std::string Log(std::uint64_t seed, std::size_t bytes, std::vector<std::string>* players = nullptr) {
    loggen::Options options;
    options.seed = seed;
    options.player_pool = 40;
    options.broken_fraction = 0.1;
    options.same_minute_fraction = 0.05;
    loggen::Generator generator(options);
    std::string log = rng() % 2 ? generator.Preamble() : "";
    while (log.size() < bytes) log += generator.Next().text;
    if (players) *players = generator.Players();
    return log;
  }

  // Line breaks are CR LF in a generated log; change some, and add oddities.
  // `headers_read`: the operation reads every header's date, which a marker
  // put in mid-line makes a header without one: no such markers then, so
  // that most runs get to the end (failures are compared all the same).
  std::string Mutate(std::string log, bool headers_read = false) {
    auto at = [&] { return static_cast<std::size_t>(rng() % log.size()); };
    for (int k = static_cast<int>(rng() % 200); k > 0; --k) {
      const std::size_t crlf = log.find("\r\n", at());
      if (crlf == std::string::npos) continue;
      log.erase(rng() % 2 ? crlf : crlf + 1, 1);  // a lone LF or a lone CR
    }
    if (!headers_read) {
      for (int k = static_cast<int>(rng() % 5); k > 0; --k) log.insert(at(), "  ===== ");
    }
    if (rng() % 3 == 0) log.insert(log.find('\n', at()) + 1, std::string(log.size() / 2, 'x') + "\r\n");
    if (rng() % 4 == 0) log.insert(log.find('\n', at()) + 1, std::string(log.size() / 3, '\n'));
    if (rng() % 3 == 0) log.resize(log.size() - 2);  // no final line break
    if (rng() % 6 == 0) log.insert(log.size() - rng() % (log.size() / 8 + 1), 1, '\0');
    if (rng() % 8 == 0) log.insert(log.find('\n', log.size() - rng() % (log.size() / 8 + 1)) + 1, "===== no start\r\n");
    return log;
  }

  // Up to 30 of the log's games (those whose marker line starts a line)
  // each moved to a later place; the last piece stays last.
  std::string MoveGames(const std::string& log) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t at = log.find("\n=====", 0); at != std::string::npos; at = log.find("\n=====", at + 1)) {
      pieces.push_back(log.substr(from, at + 1 - from));
      from = at + 1;
    }
    pieces.push_back(log.substr(from));
    for (int k = static_cast<int>(rng() % 31); k > 0 && pieces.size() > 3; --k) {
      const std::size_t i = 1 + rng() % (pieces.size() - 3);
      const std::size_t to = i + 1 + rng() % (pieces.size() - i - 2);
      std::string game = std::move(pieces[i]);
      pieces.erase(pieces.begin() + static_cast<long>(i));
      pieces.insert(pieces.begin() + static_cast<long>(to), std::move(game));
    }
    std::string moved;
    for (const std::string& piece : pieces) moved += piece;
    return moved;
  }

  // Compares with the reference; counts the runs that wrote files, so a
  // test can tell that its odd logs did not all end in failures.
  void Expect(const reference::Outcome& want, const std::vector<std::string>& files,
              const std::vector<std::string>& shown, const std::string& failure, const std::string& what) {
    EXPECT_EQ(failure, want.failure) << what;
    EXPECT_EQ(shown, want.messages) << what;
    if (want.failure.empty()) {
      ++completed[what];
      ASSERT_EQ(files.size(), want.files.size()) << what;
      for (std::size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(files[i] == want.files[i]) << what << " file " << i;
    }
  }
  void TearDown() override {
    textlog::TextWindow::SetChunkForTesting(0);
    textlog::AtomicFile::SetCopyAtLeastForTesting(0);
    for (const auto& [what, runs] : completed) EXPECT_GE(runs, min_completed) << what << ": too few runs got to the end";
  }
  int min_completed = 3;
  std::map<std::string, int> completed;

  // The file an operation wrote, if any.
  static std::vector<std::string> Written(const std::string& path) {
    if (!testing_support::Exists(path)) return {};
    return {ReadFile(path)};
  }

  template <typename F>
  static std::string Failure(F body) {
    try {
      body();
    } catch (const textlog::Failure& f) {
      return f.message();
    }
    return "";
  }

  // Odd rounds read the logs a few dozen bytes at a time, so that every
  // marker, line break and block crosses the window's edge somewhere.
  // Those rounds also copy every run of unchanged lines from the log's
  // file (AtomicFile::Copy), however short.
  std::size_t Size(int round, std::size_t big) {
    const bool tiny = round % 2 == 1;
    textlog::TextWindow::SetChunkForTesting(tiny ? 37 + round : 0);
    textlog::AtomicFile::SetCopyAtLeastForTesting(tiny && testing_support::kSystemCopies ? 1 : 0);
    return tiny ? big / 24 : big;
  }

  std::mt19937_64 rng{20261216};
};

TEST_F(Streaming, ConditionalSplitCountAndSplitByCount) {
  for (int round = 0; round < 8; ++round) {
    std::vector<std::string> players;
    const std::string log = Mutate(Log(round + 1, Size(round, 3 << 20), &players), round % 4 < 2);
    TempDir dir;
    WriteFile(dir / "log.txt", log);

    pokunari::SplitRequest request;
    request.input_path = dir / "log.txt";
    request.output_path = dir / "out.txt";
    for (bool& kind : request.kinds) kind = rng() % 3 == 0;
    request.names.fill(Sj("/未使用"));
    for (int i = 0; i < 3; ++i) request.names[rng() % 8] = players[rng() % players.size()];
    request.any_user = rng() % 3 == 0;
    request.period_start = textlog::EncodeDate(2016, 1, 1 + static_cast<int>(rng() % 20)) + 0.7;
    request.period_end = request.period_start + static_cast<double>(rng() % 60);
    request.whole_period = rng() % 4 == 0;
    request.complete_only = rng() % 2 == 0;
    // A keyword: none, one most games hold, a player's name, a byte that is
    // also the second byte of ソ and 表, one that few games hold.
    const std::string keywords[] = {"", Sj("リーチ"), players[rng() % players.size()], "\\", Sj("九蓮宝燈")};
    request.keyword = keywords[rng() % std::size(keywords)];
    request.keyword_contained = rng() % 2 == 0;
    RecordingSink sink;
    const std::string failure = Failure([&] { pokunari::RunConditionalSplit(request, sink); });
    Expect(reference::ConditionalSplit(log, request), {failure.empty() ? ReadFile(dir / "out.txt") : ""}, sink.shown,
           failure, "conditional split");

    EXPECT_EQ(pokunari::CountGames(dir / "log.txt"), reference::CountGames(log));

    const long long per_file = std::vector<long long>{10, 37, 100, 1000}[rng() % 4];
    RecordingSink pieces_sink;
    const std::string pieces_failure = Failure(
        [&] { pokunari::SplitByCount("1", std::to_string(per_file), dir / "p.txt", dir / "log.txt", pieces_sink); });
    std::vector<std::string> pieces;
    for (int p = 1; testing_support::Exists(dir / testing_support::PieceName(p)); ++p) {
      pieces.push_back(ReadFile(dir / testing_support::PieceName(p)));
    }
    Expect(reference::SplitByCount(log, per_file, dir / "log.txt"), pieces, pieces_sink.shown, pieces_failure, "split by count");
  }
}

TEST_F(Streaming, OrderCheckMergeAndReplacement) {
  for (int round = 0; round < 8; ++round) {
    std::vector<std::string> players;
    std::string a = Log(100 + round, Size(round, 2 << 20), &players);
    std::string b = Log(100 + round, Size(round, 1 << 20));  // the same games: ties
    b = b.substr(b.size() / 3) + Log(200 + round, Size(round, 1 << 20));
    if (round % 3 == 2) b = Log(300 + round, Size(round, 4 << 20));  // long leftovers after the other log ends
    if (round % 2) std::swap(a, b);
    a = Mutate(a, true);
    b = Mutate(b, true);
    TempDir dir;
    WriteFile(dir / "a.txt", a);
    WriteFile(dir / "b.txt", b);

    RecordingSink order_sink;
    const std::string order_failure = Failure([&] { pokunari::CheckOrder(dir / "a.txt", order_sink); });
    Expect(reference::CheckOrder(a, dir / "a.txt"), {}, order_sink.shown, order_failure, "order check");

    RecordingSink merge_sink;
    const std::string merge_failure =
        Failure([&] { pokunari::MergeScoreLogs(dir / "a.txt", dir / "b.txt", dir / "m.txt", merge_sink); });
    Expect(reference::Merge(a, b, dir / "a.txt", dir / "b.txt"), {merge_failure.empty() ? ReadFile(dir / "m.txt") : ""}, merge_sink.shown,
           merge_failure, "merge");

    // The sort, of the log with some of its games moved out of place.
    const std::string moved = MoveGames(a);
    WriteFile(dir / "moved.txt", moved);
    RecordingSink sort_sink;
    const std::string sort_failure =
        Failure([&] { pokunari::RunSort({dir / "moved.txt", dir / "s.txt"}, sort_sink); });
    Expect(reference::Sort(moved, dir / "moved.txt"), {sort_failure.empty() ? ReadFile(dir / "s.txt") : ""}, sort_sink.shown,
           sort_failure, "sort");

    const std::string old_name = players[rng() % players.size()];
    const std::string new_name = std::string("NEWNAME_LONGER").substr(0, rng() % 15);
    RecordingSink replace_sink;
    const std::string replace_failure = Failure(
        [&] { pokunari::ReplaceHandleName(old_name, new_name, dir / "a.txt", dir / "r.txt", replace_sink); });
    Expect(reference::Replace(a, old_name, new_name, dir / "a.txt"), Written(dir / "r.txt"), replace_sink.shown,
           replace_failure, "replacement");
  }
}

// Markers, line breaks and headers cut by the first read's end.
TEST_F(Streaming, MarkersOnTheWindowsEdge) {
  constexpr std::size_t kEdge = 4096;
  textlog::TextWindow::SetChunkForTesting(kEdge);
  const std::string game = Sj("===== 東風戦：ランキング卓 1卓 開始 2016/01/02 10:00 =====\r\n  [1]a R1\r\n----- -----\r\n\r\n");
  for (std::size_t shift = 0; shift < 12; ++shift) {
    for (const char* before : {"", "  "}) {
      SCOPED_TRACE(testing::Message() << "shift " << shift << ", indent " << std::string(before).size());
      std::string log = Sj("===== 東風戦：ランキング卓 1卓 開始 2016/01/01 10:00 =====\r\n  [1]a R1\r\n");
      const std::size_t marker_at = kEdge - 8 + shift;  // where the next marker's "=" falls
      const std::size_t filler = marker_at - log.size() - std::string(before).size() - 2;
      log += std::string(filler, 'x') + "\r\n" + before + game + game;
      TempDir dir;
      WriteFile(dir / "log.txt", log);
      EXPECT_EQ(pokunari::CountGames(dir / "log.txt"), reference::CountGames(log)) << shift;
      RecordingSink sink;
      const std::string failure = Failure([&] { pokunari::CheckOrder(dir / "log.txt", sink); });
      Expect(reference::CheckOrder(log, dir / "log.txt"), {}, sink.shown, failure, "order check");

      pokunari::SplitRequest request;
      request.input_path = dir / "log.txt";
      request.output_path = dir / "out.txt";
      request.kinds[2] = true;
      request.any_user = request.whole_period = request.complete_only = true;
      RecordingSink split_sink;
      const std::string split_failure = Failure([&] { pokunari::RunConditionalSplit(request, split_sink); });
      Expect(reference::ConditionalSplit(log, request), {split_failure.empty() ? ReadFile(dir / "out.txt") : ""},
             split_sink.shown, split_failure, "split");
    }
  }
}

// Hostile logs, small enough for every run: each operation gives the
// reference's result or its failure, and nothing else happens.
TEST_F(Streaming, HostileInputs) {
  min_completed = 0;
  std::mt19937 noise(5);
  std::string binary(1 << 16, '\0');
  for (char& c : binary) c = static_cast<char>(noise());
  std::string all_markers;
  for (int i = 0; i < 1000; ++i) all_markers += "===== " + std::to_string(i) + "\r\n";
  const std::string long_name(200, 'N');
  const std::string header = Sj("===== 東風戦：ランキング卓 ") + std::string(10000, 'h') + Sj(" 開始 2016/01/02 10:00 =====");
  const struct {
    const char* what;
    std::string log;
    std::string old_name;
  } cases[] = {
      {"NUL first", std::string(1, '\0') + Log(1, 20000), "a"},
      {"binary noise", binary, "\x83"},
      {"every line a marker line", all_markers, "1"},
      {"a header of 10,000 bytes", header + "\r\n  [1]" + long_name + " R1\r\n", long_name},
      {"names of 200 bytes", Sj("===== 東風戦：ランキング卓 開始 2016/01/02 10:00 =====\r\n  [1]") + long_name +
                                 " R1\r\n" + Sj("  1位 ") + long_name + " +5\r\n",
       long_name},
      {"100,000 empty lines", std::string(100000, '\n') + Log(2, 20000), ""},
      {"a line of 300 KB", Log(3, 20000) + std::string(300000, 'L') + "\r\n" + Log(4, 20000), "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t chunk : {std::size_t{0}, std::size_t{7}}) {
      textlog::TextWindow::SetChunkForTesting(chunk);
      TempDir dir;
      WriteFile(dir / "log.txt", c.log);
      pokunari::SplitRequest request;
      request.input_path = dir / "log.txt";
      request.output_path = dir / "out.txt";
      request.kinds.fill(true);
      request.names.fill(long_name);
      request.whole_period = true;
      RecordingSink sink;
      std::string failure = Failure([&] { pokunari::RunConditionalSplit(request, sink); });
      Expect(reference::ConditionalSplit(c.log, request), {failure.empty() ? ReadFile(dir / "out.txt") : ""}, sink.shown,
             failure, "split");

      EXPECT_EQ(pokunari::CountGames(dir / "log.txt"), reference::CountGames(c.log));
      RecordingSink count_sink;
      failure = Failure([&] { pokunari::SplitByCount("1", "10", dir / "p.txt", dir / "log.txt", count_sink); });
      std::vector<std::string> pieces;
      for (int p = 1; testing_support::Exists(dir / testing_support::PieceName(p)); ++p) {
        pieces.push_back(ReadFile(dir / testing_support::PieceName(p)));
      }
      Expect(reference::SplitByCount(c.log, 10, dir / "log.txt"), pieces, count_sink.shown, failure, "split by count");

      RecordingSink order_sink;
      failure = Failure([&] { pokunari::CheckOrder(dir / "log.txt", order_sink); });
      Expect(reference::CheckOrder(c.log, dir / "log.txt"), {}, order_sink.shown, failure, "order check");

      RecordingSink merge_sink;
      failure = Failure([&] { pokunari::MergeScoreLogs(dir / "log.txt", dir / "log.txt", dir / "m.txt", merge_sink); });
      Expect(reference::Merge(c.log, c.log, dir / "log.txt", dir / "log.txt"), {failure.empty() ? ReadFile(dir / "m.txt") : ""}, merge_sink.shown, failure,
             "merge");

      RecordingSink sort_sink;
      failure = Failure([&] { pokunari::RunSort({dir / "log.txt", dir / "s.txt"}, sort_sink); });
      Expect(reference::Sort(c.log, dir / "log.txt"), {failure.empty() ? ReadFile(dir / "s.txt") : ""}, sort_sink.shown, failure,
             "sort");

      RecordingSink replace_sink;
      const std::string new_name = std::string(200, 'M');
      failure = Failure([&] { pokunari::ReplaceHandleName(c.old_name, new_name, dir / "log.txt", dir / "r.txt", replace_sink); });
      Expect(reference::Replace(c.log, c.old_name, new_name, dir / "log.txt"), Written(dir / "r.txt"),
             replace_sink.shown, failure, "replacement");
    }
  }
}

}  // namespace

namespace {

// Every operation that reads a log says, after its own last message, that
// the log's text ended at a NUL and how many bytes of the file (from the NUL
// to its end) it did not read; a log without one gets no such line. A
// rewrite in place still refuses such a log, with nothing reported.
TEST(NulReport, EveryOperationThatReadsALogSaysWhereItsTextEnded) {
  const std::string game1 = Sj("===== 東風戦：ランキング卓 1卓 開始 2016/01/01 10:00 =====\r\n  [1]abc R1 [2]def R1\r\n\r\n");
  const std::string game2 = Sj("===== 東風戦：ランキング卓 1卓 開始 2016/01/02 10:00 =====\r\n  [1]abc R1 [2]xyz R1\r\n\r\n");
  const auto nul_line = [](const std::string& path, std::size_t bytes) {
    return "ファイル " + path + " は途中の NUL 文字で終わっているので、その後の " + std::to_string(bytes) +
           " バイトは読んでいません";
  };
  const struct {
    const char* what;
    std::string log;
    std::size_t not_read;  // 0: no NUL
    int games;             // before the NUL
  } logs[] = {
      {"no NUL", game1 + game2, 0, 2},
      {"a NUL between the games", game1 + std::string(1, '\0') + game2, game2.size() + 1, 1},
      {"a NUL in a line", game1 + "xy" + std::string(1, '\0') + "z\r\n" + game2, 4 + game2.size(), 1},
      {"a NUL as the last byte", game1 + game2 + std::string(1, '\0'), 1, 2},
      {"a NUL first", std::string(1, '\0') + game1, game1.size() + 1, 0},
      {"NULs after the first", game1 + std::string(3000, '\0') + game2, 3000 + game2.size(), 1},
  };
  for (const auto& l : logs) {
    for (std::size_t chunk : {std::size_t{0}, std::size_t{5}}) {
      SCOPED_TRACE(testing::Message() << l.what << ", chunk " << chunk);
      textlog::TextWindow::SetChunkForTesting(chunk);
      TempDir dir;
      const std::string log = dir / "log.txt", other = dir / "other.txt";
      WriteFile(log, l.log);
      WriteFile(other, game2);
      const auto then = [&](std::vector<std::string> lines) {
        if (l.not_read > 0) lines.push_back(nul_line(log, l.not_read));
        return lines;
      };
      const bool has_game = l.games > 0;

      RecordingSink count;
      EXPECT_EQ(pokunari::CountGames(log, -1, nullptr, &count), l.games);
      EXPECT_EQ(count.shown, then({}));

      pokunari::SplitRequest request;
      request.input_path = log;
      request.output_path = dir / "split.txt";
      request.kinds[2] = true;
      request.any_user = request.whole_period = true;
      RecordingSink split;
      pokunari::RunConditionalSplit(request, split);
      EXPECT_EQ(split.shown, then({std::to_string(l.games) + "試合コピーしました"}));

      if (has_game) {
        RecordingSink pieces;
        ASSERT_TRUE(pokunari::SplitByCount("1", "10", dir / "p.txt", log, pieces));
        EXPECT_EQ(pieces.shown, then({"分割が終了しました。"}));

        RecordingSink order;
        EXPECT_TRUE(pokunari::CheckOrder(log, order));
        EXPECT_EQ(order.shown, then({"正規順に並んでます。OKです。"}));
      }

      // The merge names each log that ended so, the first log first.
      RecordingSink merge;
      pokunari::MergeScoreLogs(log, log, dir / "m.txt", merge);
      std::vector<std::string> want = then(then({"ソート終了"}));
      EXPECT_EQ(merge.shown, want);
      RecordingSink merge_other;
      pokunari::MergeScoreLogs(other, log, dir / "m.txt", merge_other);
      EXPECT_EQ(merge_other.shown, then({"ソート終了"}));

      RecordingSink rename;
      ASSERT_TRUE(pokunari::ReplaceHandleName("abc", "ABC", log, dir / "r.txt", rename));
      EXPECT_EQ(rename.shown, then({"HN 置換終了"}));

      // In place, a log that ends at a NUL is refused as before.
      for (const bool merge_in_place : {false, true}) {
        RecordingSink in_place;
        std::string failure;
        try {
          if (merge_in_place) {
            pokunari::MergeScoreLogs(other, log, log, in_place);
          } else {
            pokunari::ReplaceHandleName("abc", "ABC", log, log, in_place);
          }
        } catch (const textlog::Failure& f) {
          failure = f.message();
        }
        if (l.not_read > 0) {
          EXPECT_EQ(failure, "ファイル " + log + " の途中に NUL 文字があるので置き換えません");
          EXPECT_TRUE(in_place.shown.empty());
          EXPECT_TRUE(ReadFile(log) == l.log);
        } else {
          EXPECT_EQ(failure, "");
          WriteFile(log, l.log);
        }
      }
    }
  }
  textlog::TextWindow::SetChunkForTesting(0);
}

// The reader looks for the NUL many bytes at a time: the first NUL counts
// wherever it lies among them, and in the bytes after the last whole group.
TEST(NulReport, TheFirstNulCountsWhereverItLies) {
  const std::string game = Sj("===== 東風戦：ランキング卓 1卓 開始 2016/01/01 10:00 =====\r\n  [1]abc R1 [2]def R1\r\n\r\n");
  const std::string text = game + game;
  for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                               std::size_t{31}, std::size_t{32}, std::size_t{33}, game.size(), text.size() - 17,
                               text.size() - 16, text.size() - 15, text.size() - 1, text.size()}) {
    SCOPED_TRACE(testing::Message() << "a NUL at " << at);
    TempDir dir;
    const std::string log = dir / "log.txt";
    std::string bytes = text;
    bytes.insert(at, 1, '\0');
    if (at + 40 < bytes.size()) bytes[at + 40] = '\0';  // a later one changes nothing
    WriteFile(log, bytes);
    RecordingSink count;
    const long long markers = (at >= 6 ? 1 : 0) + (at >= game.size() + 6 ? 1 : 0);  // wholly before the NUL
    EXPECT_EQ(pokunari::CountGames(log, -1, nullptr, &count), markers);
    EXPECT_EQ(count.shown, std::vector<std::string>{"ファイル " + log + " は途中の NUL 文字で終わっているので、その後の " +
                                                    std::to_string(bytes.size() - at) + " バイトは読んでいません"});
  }
}

}  // namespace
