// Micro-benchmarks of the hot pieces: line splitting, the marker scans, the
// clean-run check, the keyword search, the name edit and saving.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "bench/loggen.h"
#include "files/atomic_file.h"
#include "operations/replace_handle_name.h"
#include "textlog/byte_scan.h"
#include "textlog/cp932.h"
#include "textlog/line_reader.h"
#include "textlog/log_scan.h"
#include "textlog/score_log.h"

namespace {

// Made before main() runs, so that no benchmark times its making.
const std::string& Log();
[[maybe_unused]] const std::string& kWarmLog = Log();

const std::string& Log() {
  static const std::string log = [] {
    loggen::Generator generator(loggen::Options{});
    std::string text;
    while (text.size() < (8u << 20)) text += generator.Next().text;
    return text;
  }();
  return log;
}

void LineSplitting(benchmark::State& state) {
  for (auto _ : state) {
    textlog::LineReader reader = textlog::LineReader::FromBytes(Log());
    std::string_view line;
    long long markers = 0;
    while (reader.Next(line)) markers += textlog::IsMarkerLine(line);
    benchmark::DoNotOptimize(markers);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Log().size()));
}
BENCHMARK(LineSplitting);

// Second argument 1: the SSE2 loops instead of the widest the processor has.
void MarkerLineScan(benchmark::State& state) {
  const bool begins = state.range(0) != 0;
  textlog::UseNarrowScansForTesting(state.range(1) != 0);
  for (auto _ : state) {
    textlog::TextWindow window = textlog::TextWindow::FromBytes(Log());
    long long games = 0;
    for (textlog::Pos from = 0;;) {
      const textlog::Pos at = textlog::FindMarkerLine(window, from, from, begins);
      if (at >= window.Limit()) break;
      ++games;
      from = at + textlog::kBlockMarker.size();
    }
    benchmark::DoNotOptimize(games);
  }
  textlog::UseNarrowScansForTesting(false);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Log().size()));
}
BENCHMARK(MarkerLineScan)->ArgsProduct({{0, 1}, {0, 1}});

void CleanRunCheck(benchmark::State& state) {
  textlog::UseNarrowScansForTesting(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(textlog::IsCrLfClean(Log()));
  textlog::UseNarrowScansForTesting(false);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Log().size()));
}
BENCHMARK(CleanRunCheck)->Arg(0)->Arg(1);

// A keyword no game holds searched for through the whole log: one of rare
// characters, one that begins as many lines do (the hand lines' 東1局);
// second argument 1: the SSE2 loops.
void KeywordSearch(benchmark::State& state) {
  const std::string word = textlog::Cp932Literal(state.range(0) == 0 ? "九蓮宝燈 天和" : "東1局 9本場");
  textlog::UseNarrowScansForTesting(state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(textlog::ContainsAtCharacterStart(Log(), word));
  textlog::UseNarrowScansForTesting(false);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Log().size()));
}
BENCHMARK(KeywordSearch)->ArgsProduct({{0, 1}, {0, 1}});

void NameEdit(benchmark::State& state) {
  const std::string line = "  1\x88\xca abc           +54";
  for (auto _ : state) benchmark::DoNotOptimize(pokunari::ReplaceNameInLine(line, "abc", "abcdefgh"));
}
BENCHMARK(NameEdit);

void Saving(benchmark::State& state) {
  const std::string path = "/tmp/pokunari-micro-" + std::to_string(getpid()) + ".txt";
  textlog::LineReader reader = textlog::LineReader::FromBytes(Log());
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
  for (auto _ : state) {
    textlog::AtomicFile file(path);
    for (const std::string& l : lines) file.WriteLine(l);
    file.Commit();
  }
  unlink(path.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Log().size()));
}
BENCHMARK(Saving);

// A log file in /dev/shm looked at byte by byte (a NUL search), read as the
// text window reads it (128 KiB at a time, Arg 0) or through mappings of
// 1 MiB laid over it in turn, filled at once (Arg 1): the second spares the
// copy out of the page cache but pays for page tables and their teardown,
// which on a virtual machine cost more than the copy.
void ReadingAFile(benchmark::State& state) {
  const std::string path = "/dev/shm/pokunari-micro-" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 8; ++i) out << Log();
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const std::size_t size = 8 * Log().size();
  std::vector<char> buffer(128 << 10);
  for (auto _ : state) {
    std::size_t found = 0;
    if (state.range(0) == 0) {
      lseek(fd, 0, SEEK_SET);
      for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) found += std::memchr(buffer.data(), 0, n) != nullptr;
    } else {
      for (std::size_t at = 0; at < size; at += 1 << 20) {
        const std::size_t n = std::min<std::size_t>(1 << 20, size - at);
        void* view = mmap(nullptr, n, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, static_cast<off_t>(at));
        if (view == MAP_FAILED) break;
        found += std::memchr(view, 0, n) != nullptr;
        munmap(view, n);
      }
    }
    benchmark::DoNotOptimize(found);
  }
  close(fd);
  unlink(path.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(ReadingAFile)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
