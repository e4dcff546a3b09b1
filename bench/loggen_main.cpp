// pokunari-loggen: writes a generated score log to standard output.
//   pokunari-loggen --games N [--seed S] [--preamble]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/loggen.h"

int main(int argc, char** argv) {
  loggen::Options options;
  long long games = 100;
  long long bytes = 0;
  bool preamble = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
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
    } else if (arg == "--preamble") {
      preamble = true;
    } else {
      std::fprintf(stderr,
                   "usage: pokunari-loggen [--games N | --bytes N] [--seed S] [--broken FRACTION] [--preamble]\n");
      return 2;
    }
  }
  loggen::Generator generator(options);
  long long written = 0;
  if (preamble) {
    std::string p = generator.Preamble();
    std::fwrite(p.data(), 1, p.size(), stdout);
    written += static_cast<long long>(p.size());
  }
  for (long long g = 0; bytes > 0 ? written < bytes : g < games; ++g) {
    loggen::Game game = generator.Next();
    std::fwrite(game.text.data(), 1, game.text.size(), stdout);
    written += static_cast<long long>(game.text.size());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
