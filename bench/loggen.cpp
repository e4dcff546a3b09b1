/*
 * Builds fake mahjong score logs game by game from a seed. The constructor fills a pool of
 * distinct names, and each later call to Next seats players from it, moves the clock and table
 * number on, and writes one game as text. Text is assembled in UTF-8 and turned into CP932 in one
 * go at the end, so names are kept in both encodings. Games depend on the calls before them, since
 * they share the random streams, the clock and the table number.
 */
#include "bench/loggen.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "textlog/cp932.h"

namespace loggen {
namespace {

const char* const kWinds[] = {"東", "南", "西", "北"};
const char* const kHonors[] = {"東", "南", "西", "北", "白", "発", "中"};
const char* const kYaku[] = {"断ヤオ", "リーチ", "一発", "門前清模和", "平和", "ドラ1", "ドラ2", "役牌", "一盃口", "混一色"};
// Hands of a yakuman: about one hand in 2000, each of these alike.
const char* const kYakuman[] = {"国士無双", "四暗刻", "大三元", "字一色", "緑一色",
                                "清老頭", "小四喜", "大四喜", "九蓮宝燈", "四槓子"};
// Next picks from this table with fixed bounds 0 to 5, so a change in its length needs a change
// there.
const char* const kHanText[] = {"一飜", "二飜", "三飜", "四飜", "満貫", "ハネ満貫"};
const char* const kPlaceholders[] = {"あなた", "下家", "対面", "上家"};

// Pieces handle names are built from. Real logs hold names with a 0x5C trail
// byte (ソ, 表, 能), which cannot be typed into a name field; so does the pool.
const char* const kNameParts[] = {
    "a",  "b",  "k",  "m",  "r",  "s",  "t",  "z",  "x",  "Q",  "K",  "N",  "7",  "3",  "_",
    "-",  "ｱ",  "ｶ",  "ﾀ",  "ﾏ",  "ﾗ",  "あ",  "か",  "さ",  "た",  "な",  "は",  "ま",  "や",  "ら",
    "わ", "ア", "カ", "サ", "タ", "ナ", "ハ", "マ", "ヤ", "ラ", "ワ", "ン", "ソ", "表", "能", "雀",
    "鬼", "猫", "龍", "風", "東", "白", "中", "竜", "星", "空", "海", "山", ",",  "!",  "@"};

std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// A start counts days, with the time of day as the fraction. Rounding to minutes matters because
// 0:43 is stored as 43/1440, which may come back as 42.999 and would be cut to 42.
std::string StartText(textlog::DateTime start) {
  double whole = std::floor(start);
  int minutes = static_cast<int>(std::llround((start - whole) * 1440));
  return textlog::DateText(whole) + " " + TwoDigits(minutes / 60) + ":" + TwoDigits(minutes % 60);
}

std::string Cp932(const std::string& utf8) { return textlog::Cp932Literal(utf8); }

}  // namespace

// Positions carry meaning: IsThreePlayer and the east-south test in Next go by index, and the
// length must equal kHeaderKindCount.
const std::vector<std::string>& HeaderKinds() {
  static const std::vector<std::string> kinds = {
      "東風戦：ランキング卓",
      "東風戦：上級ランキング卓",
      "東風戦ランキング超上級",
      "東風戦：仲間でワイワイ卓【麻雀中心】",
      "東風戦：仲間でワイワイ卓【チャット中心】",
      "東南戦：ランキング卓",
      "東南戦：上級ランキング卓",
      "東南戦ランキング超上級",
      "東南戦：仲間でワイワイ卓【麻雀中心】",
      "東南戦：仲間でワイワイ卓【チャット中心】",
      "三人打ち：仲間でワイワイ卓",
      "三人打ち：Rate1600",
      "三人打ち：Rate1850",
  };
  return kinds;
}

bool IsThreePlayer(int kind) { return kind >= 10; }

// The kind is used as an index unchecked, so it must be 0 to 12.
std::string HeaderLine(int kind, int table, textlog::DateTime start) {
  return "===== " + HeaderKinds()[static_cast<std::size_t>(kind)] + " " + std::to_string(table) + "卓 開始 " +
         StartText(start) + " =====";
}

Generator::Generator(const Options& options)
    : options_(options), rng_(options.seed), rare_(options.seed ^ 0x9E3779B97F4A7C15ull), next_start_(options.first_start) {
  if (next_start_ == 0) next_start_ = textlog::EncodeDate(2016, 1, 1) + textlog::EncodeTime(0, 43, 0);
  std::set<std::string> seen;
  if (!options_.owner.empty()) {
    // Player 0 of the pool.
    players_.push_back(Cp932(options_.owner));
    // Both name lists are filled in step, so one index finds the same player in either encoding.
    players_utf8_.push_back(options_.owner);
    seen.insert(players_.back());
  }
  int attempts = 0;
  // The cap on attempts, 30000 for a pool of 300, ends the loop with a smaller pool if new names
  // run out.
  while (static_cast<int>(players_.size()) < options_.player_pool && attempts++ < options_.player_pool * 100) {
    std::string utf8;
    int parts = Uniform(1, 6);
    for (int i = 0; i < parts; ++i) utf8 += kNameParts[Uniform(0, std::size(kNameParts) - 1)];
    std::string bytes = Cp932(utf8);
    // The limit counts CP932 bytes, and keeps drawn names short enough for the 14-byte name column
    // of the results.
    if (bytes.size() > 12 || !seen.insert(bytes).second) continue;
    players_.push_back(bytes);
    players_utf8_.push_back(utf8);
  }
}

int Generator::Uniform(int lo, int hi) {
  // Needs hi >= lo. Uniform(2, 7) takes the remainder by 6, 0 to 5, and adds 2.
  return lo + static_cast<int>(rng_() % static_cast<std::uint64_t>(hi - lo + 1));
}

// Works in millionths: 0.015 is true for 15000 of the 1000000 remainders, 0 never and 1 always.
bool Generator::Chance(double p) { return static_cast<double>(rng_() % 1000000) < p * 1000000.0; }

std::string Generator::Tile() {
  int t = Uniform(0, 33);
  // Numbers 0 to 26 are suited tiles: 13 gives 13 % 9 + 1 = 5 and suit 13 / 9 = 1, so "5p". 27 to
  // 33 are the honors.
  if (t < 27) return std::to_string(t % 9 + 1) + "mps"[t / 9];
  return kHonors[t - 27];
}

Game Generator::Next() {
  Game game;
  game.kind = Uniform(0, kHeaderKindCount - 1);
  const int seats = IsThreePlayer(game.kind) ? 3 : 4;
  const bool east_south = game.kind >= 5 && game.kind <= 9;
  std::vector<int> who;
  if (!options_.owner.empty()) who.push_back(0);
  // Redraws until every seat has a different player, so the pool must hold at least as many
  // players as there are seats.
  while (static_cast<int>(who.size()) < seats) {
    int p = Uniform(0, static_cast<int>(players_.size()) - 1);
    bool taken = false;
    for (int w : who) taken = taken || w == p;
    if (!taken) who.push_back(p);
  }
  // The owner was seated first to be sure of a place; this moves him to a random seat.
  if (!options_.owner.empty()) std::swap(who[0], who[static_cast<std::size_t>(Uniform(0, seats - 1))]);
  for (int w : who) game.players.push_back(players_[static_cast<std::size_t>(w)]);

  // The gap is added before the first game too: with the defaults it starts 3 to 240 minutes after
  // 00:43.
  if (!Chance(options_.same_minute_fraction)) {
    next_start_ += Uniform(options_.min_gap_minutes, options_.max_gap_minutes) / 1440.0;
    // Snaps back to a whole minute, so that rounding errors don't add up over many games.
    next_start_ = std::round(next_start_ * 1440) / 1440;
  }
  game.start = next_start_;
  game.complete = !Chance(options_.broken_fraction);
  // Runs from 1 to 120 and round again; the first game gets table 2.
  const int table = table_ = table_ % 120 + 1;

  std::string t;  // UTF-8, turned into CP932 at the end
  auto line = [&t](const std::string& s) { t += s + "\r\n"; };
  line(HeaderLine(game.kind, table, game.start));
  std::string players = seats == 3 ? "  持点35000" : "  持点25000";
  for (int s = 0; s < seats; ++s) {
    players += " [" + std::to_string(s + 1) + "]" + players_utf8_[static_cast<std::size_t>(who[s])] + " R" +
               std::to_string(Uniform(1300, 2300));
  }
  line(players);

  const int hands = Uniform(east_south ? 7 : 4, east_south ? 10 : 6);
  // A broken game may still have all its hands; it then lacks just the results and the closing
  // line.
  const int played = game.complete ? hands : Uniform(1, hands);
  for (int h = 0; h < played; ++h) {
    // The offset of 1 to seats - 1 keeps the loser apart from the winner: winner 2 plus 3 at four
    // seats gives 1.
    int winner = Uniform(0, seats - 1), loser = (winner + Uniform(1, seats - 1)) % seats;
    int points = Uniform(10, 120) * 100;
    // Hand 5 is 南2局; hand 8 wraps round to 東1局.
    line("  " + std::string(kWinds[h / 4 % 2]) + std::to_string(h % 4 + 1) + "局 " + std::to_string(Uniform(0, 2)) +
         "本場(リーチ" + std::to_string(Uniform(0, 2)) + ") " + kPlaceholders[winner] + " " + std::to_string(points) +
         " " + kPlaceholders[loser] + " -" + std::to_string(points) + " ");
    std::string yaku = "    " + std::to_string(Uniform(2, 7) * 10) + "符 " + kHanText[Uniform(0, 5)] +
                       (Chance(0.5) ? "ロン" : "ツモ");
    for (int y = Uniform(1, 3); y > 0; --y) yaku += std::string(" ") + kYaku[Uniform(0, std::size(kYaku) - 1)];
    // The ordinary line is built first even when it is replaced here, so rng_ makes the same draws
    // either way.
    if (rare_() % 2000 == 0) {
      yaku = std::string("    役満") + (rare_() % 2 ? "ロン " : "ツモ ") + kYakuman[rare_() % std::size(kYakuman)];
    }
    line(yaku);
    for (int s = 0; s < seats; ++s) {
      std::string hand = "    [";
      hand += std::to_string(s + 1);
      hand += kWinds[s];
      hand += ']';
      // Tiles are drawn independently, so one may turn up more than four times.
      for (int k = 0; k < 13; ++k) hand += Tile();
      line(hand);
    }
    line("    [表ドラ]" + Tile() + " [裏ドラ]" + Tile());
    for (int a = Uniform(5, 10); a > 0; --a) {
      std::string action = "    *";
      for (int k = 0; k < 14; ++k) {
        // Appended piece by piece: a literal + std::string makes GCC 12
        // warn falsely (-Wrestrict) in an optimised build.
        action += ' ';
        action += std::to_string(Uniform(1, seats));
        action += "GdDNA"[Uniform(0, 4)];
        action += Tile();
      }
      line(action);
    }
    line("");
  }
  if (game.complete) {
    line("  ---- 試合結果 ----");
    for (int s = 0; s < seats; ++s) {
      std::string result = "  " + std::to_string(s + 1) + "位 ";
      std::string name_utf8 = players_utf8_[static_cast<std::size_t>(who[s])];
      // Padding goes by CP932 length: あ takes three bytes in UTF-8 but two here, and so gets 12
      // spaces.
      std::size_t name_bytes = players_[static_cast<std::size_t>(who[s])].size();
      result += name_utf8 + std::string(14 - name_bytes, ' ');
      int score = Uniform(-60, 60);
      // Zero is written "+0"; a negative score brings its own sign.
      if (score >= 0) result += '+';
      result += std::to_string(score);
      line(result);
    }
    line("----- " + std::to_string(table) + "卓 終了 " + StartText(game.start + Uniform(3, 40) / 1440.0) + " -----");
    line("");
  }
  game.text = Cp932(t);
  return game;
}

std::string Generator::Preamble() const {
  return Cp932("東風荘 成績ファイル\r\n\r\n");
}

// For one seed, a longer log begins with the whole text of a shorter one. The preamble is not
// included.
std::string GeneratedLog(int games, std::uint64_t seed) {
  Options options;
  options.seed = seed;
  Generator generator(options);
  std::string log;
  for (int g = 0; g < games; ++g) log += generator.Next().text;
  return log;
}

}  // namespace loggen
