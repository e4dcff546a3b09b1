// Each operation driven by one input: a few bytes choose the operation and
// its request, the rest is the log (two logs for the merge). The operation
// runs on files held in memory, reading the log in small chunks, and must
// end normally or with the one failure exception, exactly as the plain
// in-memory reference does, with the same output bytes and messages; and
// what must hold whatever the input holds: the pieces of a split by count
// joined give the log's lines, a merge writes only whole games of its
// inputs, a conditional split a subsequence of whole games, a replacement
// with equal names changes nothing, one with an empty old name beside
// another name writes nothing, one in place replaces the log through the
// same save as on disk (its swap judged) and leaves only the log and the old
// one in the trash, a sort keeps every line and sorting its result again
// changes nothing.
#include <algorithm>

#include "files/atomic_file.h"
#include "files/failure.h"
#include "files/memory_files.h"
#include "files/text_window.h"
#include "operations/conditional_split.h"
#include "operations/merge.h"
#include "operations/replace_handle_name.h"
#include "operations/sort.h"
#include "operations/split_by_count.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/reference_ops.h"
#include "tests/test_support.h"

namespace {

using testing_support::RecordingSink;

// The files of one run, in memory.
textlog::MemoryFiles* files = nullptr;
void WriteFile(const std::string& path, const std::string& bytes) { files->Put(path, bytes); }
bool Exists(const std::string& path) { return files->Has(path); }
std::string ReadFile(const std::string& path) { return files->Bytes(path); }
// The file an operation wrote, if any.
std::vector<std::string> Written(const std::string& path) {
  if (!Exists(path)) return {};
  return {ReadFile(path)};
}

template <typename F>
std::string Failure(F body) {
  try {
    body();
  } catch (const textlog::Failure& f) {
    return f.message();
  }
  return "";
}

void Compare(const reference::Outcome& want, const std::vector<std::string>& files,
             const std::vector<std::string>& shown, const std::string& failure) {
  FUZZ_CHECK(failure == want.failure);
  FUZZ_CHECK(shown == want.messages);
  if (failure.empty()) FUZZ_CHECK(files == want.files);
}

std::string Lines(const std::string& bytes) {
  std::string out;
  for (const std::string& line : reference::Lines(bytes)) out.append(line).append("\r\n");
  return out;
}

// A short name out of the input: up to the first "|" or 12 bytes.
std::string TakeName(std::string& rest) {
  const std::size_t end = std::min<std::size_t>(rest.find('|'), 12);
  std::string name = rest.substr(0, std::min(end, rest.size()));
  rest.erase(0, std::min(end + 1, rest.size()));
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const int operation = data[0] % 6;
  // A sixteenth of the inputs read the log 1 to 46 bytes at a time (a read
  // per byte or few, which costs most), the others 64 bytes to 6 KiB:
  // windows' edges crossed either way; none more than 256 reads a window
  // (the fuzzer favours the small reads, whose loops reach more counts).
  textlog::TextWindow::SetChunkForTesting(
      std::max<std::size_t>(data[1] < 16 ? data[1] * 3 + 1 : 64 + (data[1] - 16) * 25, size / 256));
  // Runs of 1 KiB and more that an output takes unchanged are copied by
  // their place in the log (AtomicFile::Copy), shorter ones written from
  // what was read: both ways in logs kept small.
  textlog::AtomicFile::SetCopyAtLeastForTesting(1024);
  std::string rest(reinterpret_cast<const char*>(data) + 8, size - 8);
  textlog::MemoryFiles memory;
  textlog::UseFiles use(memory);
  files = &memory;
  const std::string in = "in.txt", out = "out.txt";

  switch (operation) {
    case 0: {  // conditional split
      pokunari::SplitRequest request;
      request.input_path = in;
      request.output_path = out;
      for (int k = 0; k < 14; ++k) request.kinds[k] = (data[2] | data[3] << 8) >> k & 1;
      request.any_user = data[4] & 1;
      request.whole_period = data[4] & 2;
      request.complete_only = data[4] & 4;
      request.period_start = textlog::EncodeDate(2016, 1, 1) + data[5] + 0.5;
      request.period_end = request.period_start + data[6] - 8;
      request.names.fill("/");
      request.names[data[7] % 8] = TakeName(rest);
      // A keyword, after the name: none, some bytes (a line break among
      // them stands in no game), or one CP932 cannot hold.
      if (data[4] & 8) request.keyword = TakeName(rest);
      if (data[4] & 16) request.keyword = std::nullopt;
      request.keyword_contained = data[4] & 32;
      WriteFile(in, rest);
      RecordingSink sink;
      const std::string failure = Failure([&] { pokunari::RunConditionalSplit(request, sink); });
      const std::string written = failure.empty() ? ReadFile(out) : "";
      Compare(reference::ConditionalSplit(rest, request), {written}, sink.shown, failure);
      FUZZ_CHECK(failure.empty() || !Exists(out));
      break;
    }
    case 1: {  // count and split by count
      WriteFile(in, rest);
      RecordingSink count_sink;
      FUZZ_CHECK(pokunari::CountGames(in, -1, nullptr, &count_sink) == reference::CountGames(rest));
      FUZZ_CHECK(count_sink.shown == reference::NulReport(in, rest));
      const long long per_file = 10 + data[2] % 4;
      RecordingSink sink;
      const std::string failure =
          Failure([&] { pokunari::SplitByCount("1", std::to_string(per_file), "p.txt", in, sink); });
      std::vector<std::string> pieces;
      std::string joined;
      for (int p = 1; Exists(testing_support::PieceName(p)); ++p) {
        pieces.push_back(ReadFile(testing_support::PieceName(p)));
        joined += pieces.back();
      }
      Compare(reference::SplitByCount(rest, per_file, in), pieces, sink.shown, failure);
      if (failure.empty()) FUZZ_CHECK(joined == Lines(rest));
      break;
    }
    case 2: {  // order check
      WriteFile(in, rest);
      RecordingSink sink;
      const std::string failure = Failure([&] { pokunari::CheckOrder(in, sink); });
      Compare(reference::CheckOrder(rest, in), {}, sink.shown, failure);
      break;
    }
    case 4: {  // sort
      WriteFile(in, rest);
      RecordingSink sink;
      const std::string failure = Failure([&] { pokunari::RunSort({in, out}, sink); });
      const std::string written = failure.empty() ? ReadFile(out) : "";
      Compare(reference::Sort(rest, in), {written}, sink.shown, failure);
      FUZZ_CHECK(failure.empty() || !Exists(out));
      if (failure.empty()) {
        std::vector<std::string> before = reference::Lines(rest), after = reference::Lines(written);
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        FUZZ_CHECK(before == after);
        const reference::Outcome again = reference::Sort(written, in);
        FUZZ_CHECK(again.failure.empty() && again.files.at(0) == written);
      }
      break;
    }
    case 3: {  // merge
      const std::size_t cut = std::min<std::size_t>(rest.size(), (data[2] | data[3] << 8) % (rest.size() + 1));
      const std::string a = rest.substr(0, cut), b = rest.substr(cut);
      WriteFile(in, a);
      WriteFile("b.txt", b);
      RecordingSink sink;
      const std::string failure = Failure([&] { pokunari::MergeScoreLogs(in, "b.txt", out, sink); });
      const std::string written = failure.empty() ? ReadFile(out) : "";
      Compare(reference::Merge(a, b, in, "b.txt"), {written}, sink.shown, failure);
      FUZZ_CHECK(failure.empty() || !Exists(out));
      break;
    }
    case 5: {  // handle-name replacement
      const std::string old_name = TakeName(rest);
      const std::string new_name = data[2] & 1 ? old_name : TakeName(rest);
      // Some in place, where the log holds no NUL and ends its last line (a
      // log replaced in place keeps an unfinished last line unfinished, and
      // one with a NUL is refused): the save is judged after its swap, and
      // the log replaced goes to the trash, nothing else left beside it.
      const bool in_place = (data[2] & 2) && rest.find('\0') == std::string::npos && (rest.empty() || rest.back() == '\n');
      WriteFile(in, rest);
      RecordingSink sink;
      const std::string failure =
          Failure([&] { pokunari::ReplaceHandleName(old_name, new_name, in, in_place ? in : out, sink); });
      std::vector<std::string> written = Written(out);
      if (in_place) {
        const std::vector<textlog::MemoryFiles::Trashed> trash = memory.Trash();
        FUZZ_CHECK(memory.Names() == std::vector<std::string>{in});
        FUZZ_CHECK(trash.size() <= 1 && (trash.empty() || (trash[0].original == in && trash[0].bytes == rest)));
        FUZZ_CHECK(failure.empty() || trash.empty());
        written.clear();
        if (!trash.empty()) written.push_back(ReadFile(in));
        if (trash.empty()) FUZZ_CHECK(ReadFile(in) == rest);
      }
      Compare(reference::Replace(rest, old_name, new_name, in), written, sink.shown, failure);
      // Equal names change nothing; an empty old name beside another, or a
      // new name holding a line break, is refused, writing nothing.
      const bool new_breaks = new_name.find_first_of("\r\n") != std::string::npos;
      if (old_name == new_name && failure.empty() && !new_breaks) {
        FUZZ_CHECK(written == std::vector<std::string>{Lines(rest)});
      }
      if ((old_name.empty() && !new_name.empty()) || new_breaks) FUZZ_CHECK(written.empty());
      break;
    }
  }
  textlog::TextWindow::SetChunkForTesting(0);
  textlog::AtomicFile::SetCopyAtLeastForTesting(0);
  files = nullptr;
  return 0;
}
