// The line splitter and the saver on any bytes: the reader, the window's
// scans and a save and a load all agree with the splitting rules.
#include <unistd.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/test_support.h"
#include "textlog/line_list.h"
#include "textlog/line_reader.h"
#include "textlog/log_scan.h"
#include "textlog/score_log.h"

namespace {

const testing_support::TempDir& Dir() {
  static testing_support::TempDir dir;
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = data[0] % 24 + 1;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string> want = reference::Lines(bytes);

  const textlog::LineList list = textlog::SplitLines(bytes);
  FUZZ_CHECK(std::vector<std::string>(list.Lines().begin(), list.Lines().end()) == want);

  // Saved and loaded again: the same lines, each followed by CR LF.
  const std::string path = Dir() / "lines.txt";
  textlog::SaveLines(list, path);
  std::string crlf;
  for (const std::string& line : want) crlf += line + "\r\n";
  FUZZ_CHECK(testing_support::ReadFile(path) == crlf);
  const textlog::LineList again = textlog::LoadLines(path);
  FUZZ_CHECK(std::vector<std::string>(again.Lines().begin(), again.Lines().end()) == want);

  // The window's scans, reading `chunk` bytes at a time, find the same
  // marker lines as testing each line.
  testing_support::WriteFile(path, bytes);
  textlog::TextWindow::SetChunkForTesting(chunk);
  for (bool begins : {false, true}) {
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (begins ? textlog::BeginsWithMarker(want[i]) : textlog::IsMarkerLine(want[i])) expected.push_back(i);
    }
    textlog::TextWindow window(path);
    std::size_t found = 0;
    for (textlog::Pos from = 0;;) {
      const textlog::Pos at = textlog::FindMarkerLine(window, from, from > 0 ? from - 1 : 0, begins);
      if (at >= window.Limit()) break;
      ++found;
      // A marker line by the contains test may hold more markers.
      from = begins ? at + 6 : textlog::AfterBreak(window, textlog::FindBreak(window, at, at), at);
    }
    FUZZ_CHECK(found == expected.size());
  }
  textlog::TextWindow::SetChunkForTesting(0);
  return 0;
}
