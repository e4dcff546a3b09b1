// A seeded generator of score logs in the real format: CP932 text, CR LF
// line breaks, every table kind, a pool of players, some games broken off,
// a yakuman now and then, start times that grow from game to game.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "textlog/date_time.h"

namespace loggen {

// The thirteen distinct table-kind texts that stand in headers (UTF-8).
// 0-4 east-only, 5-9 east-south, 10-12 three players.
const std::vector<std::string>& HeaderKinds();
inline constexpr int kHeaderKindCount = 13;
bool IsThreePlayer(int kind);

struct Game {
  int kind = 0;                      // index into HeaderKinds()
  std::vector<std::string> players;  // CP932, seat order
  textlog::DateTime start = 0;       // whole minutes
  bool complete = true;              // false: broken off, no closing line
  std::string text;                  // CP932, every line ending in CR LF
};

struct Options {
  std::uint64_t seed = 1;
  int player_pool = 300;
  double broken_fraction = 0.015;
  textlog::DateTime first_start = 0;  // 0: 2016/01/01 00:43
  int min_gap_minutes = 3;            // between two starts
  int max_gap_minutes = 240;
  double same_minute_fraction = 0.0;  // chance a game starts in the minute of the one before
  std::string owner;                  // UTF-8; when set, plays in every game, as a log's owner does
};

class Generator {
 public:
  explicit Generator(const Options& options);

  Game Next();
  // Lines a client writes before the first game in some logs.
  std::string Preamble() const;
  const std::vector<std::string>& Players() const { return players_; }  // CP932

 private:
  int Uniform(int lo, int hi);  // inclusive
  bool Chance(double p);
  std::string Tile();
  std::string PlayerName();

  Options options_;
  std::mt19937_64 rng_;
  // Rare hands draw from a stream of their own: the rest of every game is
  // what it was before they were added.
  std::mt19937_64 rare_;
  std::vector<std::string> players_;       // CP932
  std::vector<std::string> players_utf8_;
  textlog::DateTime next_start_;
  int table_ = 1;
};

// The text of the first `games` games with the default options but `seed`.
std::string GeneratedLog(int games, std::uint64_t seed = 1);

// Header line of a game, without the line break (UTF-8), for tests that build
// odd logs by hand.
std::string HeaderLine(int kind, int table, textlog::DateTime start);

}  // namespace loggen
