// pokunari-loggen: writes generated score logs in the real format.
//
//   pokunari-loggen [--games N | --bytes N] [--seed S] [--broken F] [--preamble] [--owner NAME]
//       one log to standard output; NAME (UTF-8) plays in every game
//   pokunari-loggen --pair A B [--games N | --bytes N] [--seed S] ...
//       two logs that overlap in time, as a player's logs from two PCs do:
//       each game goes to A only, to B only, or to both; N is per log
//   --out-of-place F
//       a fraction F of the games is held back and written 1 to 100 games
//       later than its place, as in a log copied together by hand (one log)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <utility>
#include <string>

#include "bench/loggen.h"

namespace {

bool Put(std::FILE* out, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  loggen::Options options;
  long long games = 100;
  long long bytes = 0;
  bool preamble = false;
  double out_of_place = 0;
  const char* pair_a = nullptr;
  const char* pair_b = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--games") {
      games = std::atoll(value());
    } else if (arg == "--bytes") {
      bytes = std::atoll(value());
    } else if (arg == "--seed") {
      options.seed = std::strtoull(value(), nullptr, 10);
    } else if (arg == "--broken") {
      options.broken_fraction = std::atof(value());
    } else if (arg == "--owner") {
      options.owner = value();
    } else if (arg == "--out-of-place") {
      out_of_place = std::atof(value());
      if (!(out_of_place >= 0 && out_of_place <= 1)) {
        std::fprintf(stderr, "pokunari-loggen: --out-of-place takes a fraction from 0 to 1 (0.1: a tenth)\n");
        return 2;
      }
    } else if (arg == "--preamble") {
      preamble = true;
    } else if (arg == "--pair") {
      pair_a = value();
      pair_b = value();
    } else {
      std::fprintf(stderr,
                   "usage: pokunari-loggen [--games N | --bytes N] [--seed S] [--broken F] [--preamble] "
                   "[--owner NAME] [--pair A B] [--out-of-place F (0..1)]\n");
      return 2;
    }
  }
  loggen::Generator generator(options);
  std::FILE* a = pair_a ? std::fopen(pair_a, "wb") : stdout;
  std::FILE* b = pair_b ? std::fopen(pair_b, "wb") : nullptr;
  if (!a || (pair_b && !b)) {
    std::perror("pokunari-loggen");
    return 1;
  }
  // Games held back (each with the number of games still to come before
  // it), from a stream of their own: the games themselves stay the same.
  std::mt19937_64 shuffle(options.seed * 7919 + 1);
  std::deque<std::pair<int, std::string>> held;
  auto put_a = [&](const std::string& text) {
    if (out_of_place > 0 && std::uniform_real_distribution<double>(0, 1)(shuffle) < out_of_place) {
      held.emplace_back(std::uniform_int_distribution<int>(1, 100)(shuffle), text);
      return;
    }
    Put(a, text);
    for (auto it = held.begin(); it != held.end();) {
      if (--it->first == 0) {
        Put(a, it->second);
        it = held.erase(it);
      } else {
        ++it;
      }
    }
  };
  long long written_a = 0, written_b = 0;
  if (preamble) {
    const std::string p = generator.Preamble();
    Put(a, p);
    if (b) Put(b, p);
    written_a = written_b = static_cast<long long>(p.size());
  }
  auto more = [&](long long written, long long g) { return bytes > 0 ? written < bytes : g < games; };
  for (long long ga = 0, gb = 0; more(written_a, ga) || (b && more(written_b, gb));) {
    const loggen::Game game = generator.Next();
    // In a pair, a third of the games stand in both logs.
    const int where = b ? static_cast<int>(game.start * 1440) % 3 : 0;
    if (where != 2 && more(written_a, ga)) {
      put_a(game.text);
      written_a += static_cast<long long>(game.text.size());
      ++ga;
    }
    if (b && where != 0 && more(written_b, gb)) {
      Put(b, game.text);
      written_b += static_cast<long long>(game.text.size());
      ++gb;
    }
  }
  for (const auto& [later, text] : held) Put(a, text);
  bool ok = std::fflush(a) == 0;
  if (b) ok = std::fclose(b) == 0 && ok;
  if (pair_a) ok = std::fclose(a) == 0 && ok;
  return ok ? 0 : 1;
}
