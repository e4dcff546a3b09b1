// The line splitter and the saver on any bytes: the reader, the window's
// scans and a save and a load all agree with the splitting rules.
#include <algorithm>

#include "files/memory_files.h"
#include "tests/fuzz/fuzz_support.h"
#include "textlog/game_reader.h"
#include "textlog/line_list.h"
#include "textlog/line_reader.h"
#include "textlog/score_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // One input in 32 reads a few bytes at a time (every byte crosses a
  // window's edge, at the cost of a read per byte or two, which costs most),
  // the others 25 bytes to 4 KiB; none more than 256 reads a window (the
  // fuzzer favours the small reads, whose loops reach more counts).
  const std::size_t chunk = std::max<std::size_t>(data[0] < 8 ? data[0] * 3 + 1 : 25 + (data[0] - 8) * 16, size / 256);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Every window reads `chunk` bytes at a time, so that lines, breaks and
  // markers cross its edge.
  textlog::TextWindow::SetChunkForTesting(chunk);
  const std::vector<std::string> want = reference::Lines(bytes);

  const textlog::LineList list = textlog::SplitLines(bytes);
  const auto same_lines = [&want](const textlog::LineList& l) {
    return std::equal(l.Lines().begin(), l.Lines().end(), want.begin(), want.end());
  };
  FUZZ_CHECK(same_lines(list));

  // Saved and loaded again (files in memory): the same lines, each
  // followed by CR LF.
  textlog::MemoryFiles files;
  textlog::UseFiles use(files);
  const std::string path = "lines.txt";
  textlog::SaveLines(list, path);
  std::string crlf;
  for (const std::string& line : want) crlf += line + "\r\n";
  FUZZ_CHECK(files.Bytes(path) == crlf);
  const textlog::LineList again = textlog::LoadLines(path);
  FUZZ_CHECK(same_lines(again));

  // The game reader finds the same marker lines as testing each line.
  files.Put(path, bytes);
  for (bool begins : {false, true}) {
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (begins ? textlog::BeginsWithMarker(want[i]) : textlog::IsMarkerLine(want[i])) expected.push_back(i);
    }
    textlog::TextWindow window(path);
    textlog::GameReader games(window, begins ? textlog::MarkerTest::kAtLineStart : textlog::MarkerTest::kAnywhereInLine);
    std::size_t found = 0;
    // A marker line by the contains test may hold more markers.
    while (games.Next()) ++found;
    FUZZ_CHECK(found == expected.size());
  }
  textlog::TextWindow::SetChunkForTesting(0);
  return 0;
}
