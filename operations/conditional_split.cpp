#include "operations/conditional_split.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/atomic_file.h"
#include "files/failure.h"
#include "files/file_system.h"
#include "operations/read_report.h"
#include "textlog/byte_scan.h"
#include "textlog/cp932.h"
#include "textlog/format_failure.h"
#include "textlog/game_reader.h"
#include "textlog/handle_name.h"
#include "textlog/log_scan.h"
#include "textlog/score_log.h"
#include "textlog/start_time.h"
#include "textlog/text.h"

namespace pokunari {

using textlog::DateTime;

const std::array<TableKind, kTableKindCount>& TableKinds() {
  static const std::array<TableKind, kTableKindCount> kinds = {{
      {1, "東風荘", "チャット卓", "東風戦：仲間でワイワイ卓【チャット中心】"},
      {2, "東風荘", "ワイワイ卓", "東風戦：仲間でワイワイ卓【麻雀中心】"},
      {3, "東風荘", "ラン卓（普）", "東風戦：ランキング卓"},
      {4, "東風荘", "ラン卓（上）", "東風戦：上級ランキング卓"},
      {5, "東風荘", "ラン卓（超）", "東風戦ランキング超上級"},
      {6, "第二東風荘", "チャット卓", "東南戦：仲間でワイワイ卓【チャット中心】"},
      {7, "第二東風荘", "ワイワイ卓", "東南戦：仲間でワイワイ卓【麻雀中心】"},
      {8, "第二東風荘", "ラン卓（普）", "東南戦：ランキング卓"},
      {9, "第二東風荘", "ラン卓（上）", "東南戦：上級ランキング卓"},
      {10, "第二東風荘", "ラン卓（超）", "東南戦ランキング超上級"},
      {11, "第三東風荘", "東風戦（赤入り）", "東風戦：仲間でワイワイ卓【麻雀中心】"},
      {12, "第三東風荘", "ワイワイ卓", "三人打ち：仲間でワイワイ卓"},
      {13, "第三東風荘", "ラン卓（R1600）", "三人打ち：Rate1600"},
      {14, "第三東風荘", "ラン卓（R1850）", "三人打ち：Rate1850"},
  }};
  return kinds;
}

const std::string& TableKindHeaderBytes(int index) {
  static const std::array<std::string, kTableKindCount> bytes = [] {
    std::array<std::string, kTableKindCount> b;
    for (int i = 0; i < kTableKindCount; ++i) b[i] = textlog::Cp932Literal(TableKinds()[i].header_text);
    return b;
  }();
  return bytes.at(static_cast<std::size_t>(index));
}

const std::string& UnusedNameText() {
  static const std::string text = textlog::Cp932Literal("/未使用");
  return text;
}

SplitRequest InUse(SplitRequest request) {
  request.input_path = textlog::PathInUse(request.input_path, textlog::PathUse::kRead);
  request.output_path = textlog::PathInUse(request.output_path, textlog::PathUse::kWrite);
  return request;
}

namespace {

bool OutputFolderExists(const SplitRequest& request) {
  const std::string folder(textlog::FolderPart(request.output_path));
  if (folder.empty() && request.bare_output_in_current_folder) return !request.output_path.empty();
  return textlog::FolderExists(folder);
}

}  // namespace

bool CheckSplitInputs(const SplitRequest& request, MessageSink& sink) {
  const char* refusal = nullptr;
  if (request.period_start > request.period_end) {
    refusal = "期間に誤りがあります";
  } else if (!textlog::FileExists(request.input_path)) {
    refusal = "指定されたmjscoreが存在しません";
  } else if (!OutputFolderExists(request)) {
    refusal = "保存先のディレクトリが存在しません";
  } else if (request.input_path == request.output_path ||
             textlog::SameFile(request.input_path, request.output_path)) {
    // Saving over the log it reads would lose the games not selected.
    refusal = "mjscoreと保存先が同じです";
  }
  if (refusal) sink.Show(refusal);
  return refusal == nullptr;
}

bool CheckSplitCriteria(const SplitRequest& request, MessageSink& sink) {
  bool any_kind = false;
  for (bool ticked : request.kinds) any_kind = any_kind || ticked;
  if (!any_kind) {
    sink.Show("対戦・卓種類をチェックしてください");
    return false;
  }
  for (const auto& name : request.names) {
    if (!name || !textlog::HandleNameIsValid(*name)) {
      sink.Show("ＨＮに誤りがあります");
      return false;
    }
  }
  if (!request.keyword || request.keyword->find_first_of("\r\n") != std::string::npos) {
    sink.Show("キーワードに誤りがあります");
    return false;
  }
  return true;
}

namespace {

// Decides, block by block, whether a game is selected. The tests run in a
// fixed order, each to its end, so a block fails at the same step (and with
// the same message) whatever the request asks for; the keyword, which cannot
// fail, is looked for only in a game the other tests select.
class Selector {
 public:
  // `sample`: the log's first bytes, which tell how to search it.
  Selector(const SplitRequest& request, std::string_view sample) : request_(request) {
    if (request.keyword) keyword_.emplace(*request.keyword, sample);
    for (int k = 0; k < kTableKindCount; ++k) {
      if (!request.kinds[static_cast<std::size_t>(k)]) continue;
      const std::string& text = TableKindHeaderBytes(k);
      kinds_by_first_byte_[static_cast<unsigned char>(text.front())].push_back(text);
    }
    for (const auto& name : request.names) {
      // A name CP932 cannot hold stands in no player line.
      if (name) patterns_.push_back("]" + *name + " ");
    }
  }

  bool Selected(const textlog::TextWindow& w, const textlog::BlockSpan& block) {
    const std::string_view header = w.View(block.begin, block.header_end);

    const bool kind = AnyKindIn(header);

    // The player line is read also when any user is ticked: a block of one
    // line fails here.
    if (block.second >= block.end) textlog::ThrowIndexOutOfRange(1);
    const std::string_view players = w.View(block.second, textlog::BreakWithin(w, block.second, block.end));
    // With any user ticked the names decide nothing: they are not searched.
    bool user = request_.any_user;
    for (std::size_t i = 0; !user && i < patterns_.size(); ++i) user = textlog::Find(players, patterns_[i]) != 0;

    // The period, by day: the game's start day lies from the day of the
    // period start to the day of the period end. The header date is parsed
    // also under whole period, so an unreadable date fails either way.
    bool period = InPeriod(textlog::StartDateText(header));
    if (request_.whole_period) period = true;

    bool selected = kind && user && period;
    if (request_.complete_only) {
      // The next-to-last line (for a block of two lines, the header).
      const textlog::LineSpan last = textlog::LineBefore(w, block.begin, block.end);
      const textlog::LineSpan before = textlog::LineBefore(w, block.begin, last.begin);
      if (textlog::Find(w.View(before.begin, before.end), textlog::kEndMarker) == 0) selected = false;
    }
    // The keyword last, and only for a game the rest would copy: it is the
    // one test that may read every byte of the game.
    if (selected && keyword_filter_) {
      const bool contained = keyword_ && textlog::ContainsAtCharacterStart(w.View(block.begin, block.end), *keyword_);
      selected = contained == request_.keyword_contained;
    }
    return selected;
  }

 private:
  // Whether one of the ticked kinds' texts stands anywhere in the header.
  // The header is looked at once; at each byte only the texts that begin
  // with it are tried.
  bool AnyKindIn(std::string_view header) const {
    for (std::size_t i = 0; i < header.size(); ++i) {
      for (std::string_view text : kinds_by_first_byte_[static_cast<unsigned char>(header[i])]) {
        if (text.size() > header.size() - i) continue;
        // Byte by byte: most texts part from the header within a few bytes.
        std::size_t k = 1;
        while (k < text.size() && text[k] == header[i + k]) ++k;
        if (k == text.size()) return true;
      }
    }
    return false;
  }

  // Whether the day lies in the period. Games of one day follow each other,
  // so the answer for the day before is kept.
  bool InPeriod(std::string_view day) {
    if (has_day_ && day == day_) return day_in_period_;
    const DateTime s = PeriodStart();
    const DateTime e1 = textlog::ParseDateTime(std::string(day) + " 23:59:59");
    bool period = false;
    if (s <= e1) {
      const DateTime t = PeriodEnd();
      const DateTime e0 = textlog::ParseDateTime(std::string(day) + " 00:00:00");
      period = t >= e0;
    }
    day_.assign(day);
    day_in_period_ = period;
    has_day_ = true;
    return period;
  }

  // The picker values go through the same text conversions as a header date;
  // they are the same for every block, so each is converted once, when first
  // needed.
  static DateTime PickerValue(DateTime value) {
    return textlog::ParseDateTime(textlog::WidenYear(textlog::ValueText(value)));
  }
  DateTime PeriodStart() {
    if (!has_start_) start_ = PickerValue(request_.period_start);
    has_start_ = true;
    return start_;
  }
  DateTime PeriodEnd() {
    if (!has_end_) end_ = PickerValue(request_.period_end);
    has_end_ = true;
    return end_;
  }

  const SplitRequest& request_;
  // An empty keyword filters nothing; one CP932 cannot hold stands in no game.
  const bool keyword_filter_ = !request_.keyword || !request_.keyword->empty();
  std::optional<textlog::BytesSearch> keyword_;
  std::array<std::vector<std::string_view>, 256> kinds_by_first_byte_;
  std::vector<std::string> patterns_;
  bool has_start_ = false;
  bool has_end_ = false;
  DateTime start_ = 0;
  DateTime end_ = 0;
  bool has_day_ = false;
  std::string day_;
  bool day_in_period_ = false;
};

}  // namespace

void RunConditionalSplit(const SplitRequest& request, MessageSink& sink, Progress* progress) {
  // One pass over the log, one game block in memory at a time; runs of
  // selected blocks are copied as they stand. The output goes to a temporary
  // file that replaces the output path only after the last block: a failure
  // anywhere leaves no output, as if the selected games had been saved in
  // one go at the end.
  textlog::ProgressMeter meter(progress);
  textlog::TextWindow log(request.input_path, &meter, textlog::EndsInOpenGame);
  log.ReportTo(&meter);
  textlog::AtomicFile output(request.output_path);
  output.ReportTo(&meter);
  textlog::RangeWriter writer(output);
  Selector selector(request, log.View(log.Start(), log.Limit()));
  long long copied = 0;

  textlog::GameReader games(log, textlog::MarkerTest::kAnywhereInLine, &writer);
  textlog::ReadingLiveLogs({&log}, [&] {
    if (games.Empty()) return;
    // The lines before the first game are passed over; a log with lines but
    // no marker line fails here, naming its line count.
    if (!games.Next()) textlog::ThrowIndexOutOfRange(textlog::CountLines(request.input_path));
    do {
      if (selector.Selected(log, games.Block())) {
        ++copied;
        games.Write();
      }
    } while (games.Next());
  });
  writer.Flush();
  output.Commit();
  sink.Show(textlog::NumberText(copied) + "試合コピーしました");
  ReportTextCutAtNul(log, sink);
}

}  // namespace pokunari
