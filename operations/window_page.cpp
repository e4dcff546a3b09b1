/*
 * Supplies a window with its fixed notes, its on-screen position, the split page's load and run,
 * and the pacing of progress reports. LoadSplitPage fills the fields from the settings file, and
 * RunSplitPage writes that file once its checks pass, then starts the copying. A window derives
 * from WindowProgress, whose test hooks are shared by all instances.
 */
#include "operations/window_page.h"

#include <algorithm>

#include "textlog/file_system.h"

namespace pokunari {

namespace {

const char* const kSizeTable[] = {
    "　　　　　＝＝＝＝東風戦＝＝＝＝　　　＝＝＝＝東南戦＝＝＝＝",
    "試合数  ファイルサイズ LZH圧縮    ファイルサイズ　LZH圧縮",
    "   100　　 0.51 ＭＢ　 0.16 ＭＢ　　 0.76 ＭＢ　 0.24 ＭＢ",
    "   200　　 1.02 ＭＢ　 0.32 ＭＢ　　 1.52 ＭＢ　 0.48 ＭＢ",
    "   300　　 1.53 ＭＢ　 0.48 ＭＢ　　 2.28 ＭＢ　 0.72 ＭＢ",
    "   400　　 2.04 ＭＢ　 0.64 ＭＢ　　 3.04 ＭＢ　 0.96 ＭＢ",
    "   500　　 2.54 ＭＢ　 0.80 ＭＢ　　 3.80 ＭＢ　 1.20 ＭＢ",
    "   600　　 3.06 ＭＢ　 0.96 ＭＢ　　 4.56 ＭＢ　 1.44 ＭＢ",
    "   700　　 3.57 ＭＢ　 1.12 ＭＢ　　 5.32 ＭＢ　 1.68 ＭＢ",
    "   800　　 4.08 ＭＢ　 1.26 ＭＢ　　 6.08 ＭＢ　 1.92 ＭＢ",
    "   900　　 4.59 ＭＢ　 1.44 ＭＢ　　 6.84 ＭＢ　 2.16 ＭＢ",
    "  1000　　 5.10 ＭＢ　 1.60 ＭＢ　　 7.60 ＭＢ　 2.40 ＭＢ",
    "  2000　　10.20 ＭＢ　 3.20 ＭＢ　　15,20 ＭＢ　 4.80 ＭＢ",
};

const char* const kMergeNote[] = {
    "　=====必読=====",
    "",
    "　・　２つのmjscoreには、なんら改変をしません。",
    "　・　２つのmjscoreが正規順序（日付順）であることが必要です。",
    "　　（正規順チェックは行って下さい。エラーがあった場合は、エラーの出た日時を表示します。）",
    "　・　同一日時に開始された試合は、重複しないようにコピーします。",
    "",
    "　・　ご意見、ご要望、ご質問、不具合（バグ）報告等はＨＰまでお願いします。",
};

const char* const kRenameNote[] = {
    "　=====必読=====",
    "",
    "　東風荘ＨＮに使えないもの",
    "　「半角の\"',\\.<>及び半角カタカナ、半角スペース、全角スペース」",
    "",
    "　入力してきたものに対し完全にチェックしてないので、気おつけてください。",
    "　mjscore.txt そのものを置換するときは、東風荘を閉じてからにしてください。",
};

std::optional<int> stop_at_report;
std::function<void(int)> on_report;

}  // namespace

// The outer max wins: across 0 to 1000, width 300 wanted at 900 goes to 700, while width 1200
// gives -200, raised to 0.
Place PlaceWithin(int left, int top, int right, int bottom, int width, int height, int x, int y) {
  return {std::max(left, std::min(x, right - width)), std::max(top, std::min(y, bottom - height))};
}

std::span<const char* const> SizeTableNote() { return kSizeTable; }
std::span<const char* const> MergeNote() { return kMergeNote; }
std::span<const char* const> RenameNote() { return kRenameNote; }

void LoadSplitPage(const std::string& settings_file, SplitPageFields& fields, textlog::DateTime now) {
  fields.period_end = textlog::WithTimeOfDay(now, fields.period_end);
  LoadSettings(settings_file, fields, now);
}

void RunSplitPage(const SplitRequest& request, const SplitPageFields& page, const std::string& settings_file,
                  MessageSink& sink, Progress* progress) {
  if (!CheckSplitInputs(request, sink)) return;
  if (!CheckSplitCriteria(request, sink)) return;
  textlog::MakeFolders(std::string(textlog::FolderPart(settings_file)));  // a configuration folder may be new
  // Saved before the run, so the page is remembered even when the split then fails or is stopped.
  SaveSettings(settings_file, page);
  RunConditionalSplit(request, sink, progress);
}

void WindowProgress::StopAtReportForTesting(std::optional<int> report) { stop_at_report = report; }

void WindowProgress::OnReportForTesting(std::function<void(int)> act) { on_report = std::move(act); }

bool WindowProgress::Continue(std::uint64_t done, std::uint64_t total) {
  ++reports_;
  // Called before the stop test, so a stop set here for this number takes effect at once.
  if (on_report) on_report(reports_);
  if (stop_at_report && reports_ == *stop_at_report) {
    // Cleared on use, or the next operation would stop at the same report.
    stop_at_report.reset();
    return false;
  }
  // Not at every read: repainting costs more than reading.
  const Clock::time_point now = Clock::now();
  // The first report refreshes at once, since refreshed_ is still empty.
  if (!refreshed_ || now - *refreshed_ >= kRefreshEvery) {
    refreshed_ = now;
    // Time counts from construction: a refresh at 480 ms omits the dialog, one at 510 ms shows it.
    Refresh(done, total, now - started_ >= kShowAfter);
  }
  return !Cancelled();
}

}  // namespace pokunari
