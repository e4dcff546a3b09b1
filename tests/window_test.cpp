// The window's pages without any toolkit: what each button does with the
// fields (checks, operations, messages, the settings file), answered by a
// front end that records what it is told. Each toolkit's own tests cover
// only what it draws and how its controls reach these pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "files/failure.h"
#include "files/notices.h"
#include "files/progress.h"
#include "files/text_window.h"
#include "operations/conditional_split.h"
#include "tests/test_support.h"
#include "textlog/date_time.h"
#include "window/layout.h"
#include "window/pages.h"

namespace {

// What a failure to read `path` shows after its message: the system's
// reason, in brackets (its text differs between systems).
std::string ReasonReading(const std::string& path) {
  try {
    textlog::TextWindow window(path);
  } catch (const textlog::Failure& f) {
    return f.Shown().substr(f.message().size());
  }
  return "";
}

using pokunari::Form;
using testing_support::Crlf;
using testing_support::OutOfOrderGames;
using testing_support::OutOfOrderStart;
using testing_support::Exists;
using testing_support::ListFolder;
using testing_support::MakeFolder;
using testing_support::RankingGames;
using testing_support::ReadFile;
using testing_support::ShortGame;
using testing_support::Sj;
using testing_support::TempDir;
using testing_support::WriteFile;
using Texts = std::vector<std::string>;
using namespace pokunari::control_names;

// 東風荘's ラン卓（普）, the table kind of RankingGames and of the games
// here.
constexpr int kRankingTableCheckBox = kFirstTableKindCheckBox + 2;

std::string Today() { return textlog::DateText(textlog::Now()); }
std::string At(textlog::DateTime value) { return textlog::DateText(value) + " " + textlog::TimeText(value); }

// Stops at its `stop_at`-th report, as キャンセル would; `on_report` acts
// at every report, as a user meanwhile would.
class TestProgress : public pokunari::Progress {
 public:
  TestProgress(std::optional<int> stop_at, std::function<void()> on_report, int& alive)
      : stop_at_(stop_at), on_report_(std::move(on_report)), alive_(alive) {
    ++alive_;
  }
  ~TestProgress() override { --alive_; }
  bool Continue(std::uint64_t, std::uint64_t) override {
    ++reports_;
    if (on_report_) on_report_();
    return !(stop_at_ && reports_ == *stop_at_);
  }

 private:
  std::optional<int> stop_at_;
  std::function<void()> on_report_;
  int reports_ = 0;
  int& alive_;
};

class RecordingFrontEnd : public pokunari::FrontEnd {
 public:
  // A box shown while the progress still shows would sit in front of it.
  void Tell(const std::string& text) override { shown.push_back(progress_alive ? "over progress: " + text : text); }
  void Fail(const std::string& text) override {
    shown.push_back((progress_alive ? "over progress: error: " : "error: ") + text);
  }
  // A list goes into `shown` as its lines, after "list:" (with the offered
  // button: "list offering <caption>:"), and is answered by `press_offer`.
  bool List(const Texts& lines, const std::string& offer) override {
    shown.push_back(offer.empty() ? "list:" : "list offering " + offer + ":");
    shown.insert(shown.end(), lines.begin(), lines.end());
    return press_offer && !offer.empty();
  }
  bool ChooseOutput(const std::string& proposed, std::string* chosen) override {
    this->proposed.push_back(proposed);
    if (!output) return false;
    *chosen = *output;
    return true;
  }
  void Announce(const std::string& text) override { announced.push_back(text); }
  std::unique_ptr<pokunari::Progress> Busy(const std::string& name) override {
    busy.push_back(name);
    auto progress = std::make_unique<TestProgress>(stop_at, on_report, progress_alive);
    stop_at.reset();
    return progress;
  }

  Texts shown;
  Texts busy;                  // the operations' names, as the progress dialog shows them
  bool press_offer = false;
  Texts proposed;                     // what the save dialogs proposed
  std::optional<std::string> output;  // chosen in the save dialog (nullopt: cancelled)
  Texts announced;             // what a screen reader was given to say
  std::optional<int> stop_at;  // for the next operation
  std::function<void()> on_report;
  int progress_alive = 0;
};

class Pages : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir / name; }
  // A window's pages as they are when it opens: the default texts, then
  // the settings file read.
  Form Open(const std::string& settings_file = "") {
    pages = std::make_unique<pokunari::Pages>(front_end, settings_file.empty() ? Path("pokunari_1.txt") : settings_file);
    Form form = pokunari::DefaultForm("C:\\log.txt", "C:\\out.txt");
    pages->FormCreate(form);
    return form;
  }

  TempDir dir;
  RecordingFrontEnd front_end;
  std::unique_ptr<pokunari::Pages> pages;
};

TEST_F(Pages, OpenWithoutASettingsFile) {
  const Form form = Open();
  EXPECT_TRUE(front_end.shown.empty());
  EXPECT_EQ(form.Edit[kKeywordEdit], "");  // the keyword: none
  EXPECT_EQ(form.ComboBox1, 0);  // 含まれない
  for (int n : {kSplitLogEdit, kByCountLogEdit, kMergeLog1Edit, kRenameLogEdit}) {
    EXPECT_EQ(form.Edit[n], "C:\\log.txt") << n;
  }
  for (int n : {kSplitOutputEdit, kByCountOutputEdit, kRenameOutputEdit}) {
    EXPECT_EQ(form.Edit[n], "C:\\out.txt") << n;
  }
  for (int n = kFirstUserNameEdit; n <= kLastUserNameEdit; ++n) EXPECT_EQ(form.Edit[n], "/未使用") << n;
  EXPECT_EQ(form.Edit[kGameCountEdit], "0");
  EXPECT_EQ(form.Edit[kGamesPerFileEdit], "1000");
  EXPECT_EQ(form.Edit[kMergeLog2Edit], "");
  EXPECT_EQ(form.Edit[kMergeOutputEdit], "");
  EXPECT_EQ(At(form.DateTimePicker1), "2001/06/14 17:19:04");
  EXPECT_EQ(At(form.DateTimePicker2), Today() + " 17:19:17");  // today, at every start
  EXPECT_FALSE(Exists(Path("pokunari_1.txt")));
}

// A conditional split with Japanese names and folders; the page comes back
// at the next start, in CP932 in the settings file.
TEST_F(Pages, ConditionalSplitRemembersThePage) {
  const auto a = ShortGame("東風戦：ランキング卓", "2016/01/02 10:00", "[1]あなた R1 [2]b R1");
  const auto b = ShortGame("東南戦：ランキング卓", "2016/01/03 10:00", "[1]あなた R1 [2]b R1");
  MakeFolder(Path("ログ"));
  WriteFile(Path("ログ/東風.txt"), Crlf(a) + Crlf(b));
  Form form = Open();
  form.Edit[kSplitLogEdit] = Path("ログ/東風.txt");
  form.Edit[kSplitOutputEdit] = Path("ログ/出力.txt");
  form.Edit[kFirstUserNameEdit] = "あなた";
  form.Edit[kFirstUserNameEdit + 6] = "seven";
  form.Edit[kFirstUserNameEdit + 7] = "eight";
  form.DateTimePicker1 = textlog::WithTimeOfDay(textlog::EncodeDate(2016, 1, 1), form.DateTimePicker1);
  form.DateTimePicker2 = textlog::WithTimeOfDay(textlog::EncodeDate(2016, 12, 31), form.DateTimePicker2);
  form.CheckBox[kRankingTableCheckBox] = true;
  pages->Button7Click(form);
  EXPECT_EQ(front_end.shown, Texts{"1試合コピーしました"});
  EXPECT_EQ(front_end.busy, Texts{"条件分割"});
  EXPECT_EQ(ReadFile(Path("ログ/出力.txt")), Crlf(a));
  const std::string settings = ReadFile(Path("pokunari_1.txt"));
  EXPECT_NE(settings.find(Sj(Path("ログ/東風.txt")) + "\r\n"), std::string::npos);
  EXPECT_NE(settings.find("\r\n2016/01/01\r\n" + Sj("あなた") + "\r\n"), std::string::npos);

  const Form again = Open();
  EXPECT_EQ(again.Edit[kSplitLogEdit], Path("ログ/東風.txt"));
  EXPECT_EQ(again.Edit[kSplitOutputEdit], Path("ログ/出力.txt"));
  EXPECT_EQ(again.Edit[kFirstUserNameEdit], "あなた");
  EXPECT_EQ(again.Edit[kFirstUserNameEdit + 6], "seven");
  EXPECT_EQ(again.Edit[kFirstUserNameEdit + 7], "eight");
  EXPECT_EQ(At(again.DateTimePicker1), "2016/01/01 17:19:04");
  EXPECT_EQ(At(again.DateTimePicker2), Today() + " 17:19:17");
}

// A request its checks refuse writes nothing, the settings file included;
// so does the log under any other name of its path.
TEST_F(Pages, RefusedSplitWritesNoSettings) {
  Form form = Open();
  form.Edit[kSplitLogEdit] = Path("missing.txt");
  pages->Button7Click(form);
  EXPECT_EQ(front_end.shown, Texts{"指定されたmjscoreが存在しません"});

  const std::string log = Crlf(ShortGame("東風戦：ランキング卓", "2016/01/02 10:00", "[1]あなた R1"));
  WriteFile(Path("a.txt"), log);
  MakeFolder(Path("out"));
  std::filesystem::create_hard_link(std::filesystem::u8path(Path("a.txt")), std::filesystem::u8path(Path("hard.txt")));
  form.Edit[kSplitLogEdit] = Path("a.txt");
  form.CheckBox[kRankingTableCheckBox] = form.CheckBox[kAnyUserCheckBox] = true;
  Texts others = {"out/../a.txt", "./a.txt", "hard.txt"};
  WriteFile(Path("case.txt"), "");
  if (Exists(Path("CASE.TXT"))) others.push_back("A.TXT");  // where names ignore case
  for (const std::string& other : others) {
    front_end.shown.clear();
    form.Edit[kSplitOutputEdit] = Path(other);
    pages->Button7Click(form);
    EXPECT_EQ(front_end.shown, Texts{"mjscoreと保存先が同じです"}) << other;
    EXPECT_TRUE(ReadFile(Path("a.txt")) == log);
  }
  EXPECT_FALSE(Exists(Path("pokunari_1.txt")));
}

// A date field that does not hold a day (as typed: 2016/02/30, or digits
// typed over part of a day) is refused before any other check; nothing is
// written, the settings file included.
TEST_F(Pages, DateThatIsNoDayIsRefusedFirst) {
  const struct {
    int picker;
    std::string shown;
  } cases[] = {{kPeriodStartPicker, "2016/02/30"},
               {kPeriodEndPicker, "2017/20/16"},
               {kPeriodStartPicker, "2016/01/__"}};
  for (const auto& c : cases) {
    Form form = Open();
    front_end.shown.clear();
    form.Edit[kSplitLogEdit] = Path("missing.txt");  // would be refused next
    form.Edit[kSplitOutputEdit] = Path("out.txt");
    form.InvalidDate[static_cast<std::size_t>(c.picker)] = c.shown;
    pages->Button7Click(form);
    EXPECT_EQ(front_end.shown, Texts{"error: '" + c.shown + "' は日付または時刻ではありません"}) << c.shown;
    EXPECT_TRUE(ListFolder(dir.path()).empty()) << c.shown;
  }
}

// The keyword and its choice are remembered with the rest of the page; a
// keyword the code page cannot hold is refused before anything is written.
TEST_F(Pages, KeywordIsRememberedAndCheckedWithThePage) {
  WriteFile(Path("mjscore.txt"), Crlf(RankingGames(2)));
  Form form = Open();
  form.Edit[kSplitLogEdit] = Path("mjscore.txt");
  form.Edit[kSplitOutputEdit] = Path("out.txt");
  form.CheckBox[kRankingTableCheckBox] = form.CheckBox[kAnyUserCheckBox] = form.CheckBox[kWholePeriodCheckBox] = true;
  form.Edit[kKeywordEdit] = "한글";
  pages->Button7Click(form);
  EXPECT_EQ(front_end.shown, Texts{"キーワードに誤りがあります"});
  EXPECT_EQ(ListFolder(dir.path()), Texts{"mjscore.txt"});

  front_end.shown.clear();
  form.Edit[kKeywordEdit] = "九蓮宝燈";
  form.ComboBox1 = 1;  // 含まれる
  pages->Button7Click(form);
  EXPECT_EQ(front_end.shown, Texts{"0試合コピーしました"});
  const Form again = Open();
  EXPECT_EQ(again.Edit[kKeywordEdit], "九蓮宝燈");
  EXPECT_EQ(again.ComboBox1, 1);
}

// What a 参照 button opens.
pokunari::Chooser ChooserOf(int button) {
  const pokunari::ButtonAction& action = pokunari::ActionOf(button);
  EXPECT_EQ(action.kind, pokunari::ButtonAction::Kind::kChoose) << button;
  return action.chooser;
}

// Every output's 参照 starts at its own field's path, through a dialog the
// logs do not share; the logs' 参照 of pages 2-4 share one dialog that keeps
// the last log chosen.
TEST(Choosers, OutputsStartAtTheirOwnField) {
  for (int button : {kSplitOutputBrowseButton, kByCountOutputBrowseButton, kMergeOutputBrowseButton,
                     kRenameOutputBrowseButton}) {
    const pokunari::Chooser chooser = ChooserOf(button);
    EXPECT_EQ(chooser.purpose, pokunari::Chooser::Purpose::kSave) << button;
    EXPECT_TRUE(chooser.propose_field) << button;
    EXPECT_EQ(chooser.dialog, pokunari::kOutputsDialog) << button;
  }
  for (int button : {kByCountLogBrowseButton, kMergeLog1BrowseButton, kMergeLog2BrowseButton, kRenameLogBrowseButton}) {
    const pokunari::Chooser chooser = ChooserOf(button);
    EXPECT_EQ(chooser.purpose, pokunari::Chooser::Purpose::kOpen) << button;
    EXPECT_FALSE(chooser.propose_field) << button;
    EXPECT_EQ(chooser.dialog, pokunari::kLogsDialog) << button;
  }
}

// A path in a path field as the user pastes it: Explorer's "Copy as path"
// and file managers wrap it in double quotes.
TEST(TypedPath, OnePairOfQuotesAndTheBlanksAroundThemComeOff) {
  const struct {
    const char* typed;
    const char* path;
  } cases[] = {
      {"\"C:\\Users\\me\\Desktop\\mjscore.txt\"", "C:\\Users\\me\\Desktop\\mjscore.txt"},
      {"  \"/home/me/ログ/a b.txt\" \t", "/home/me/ログ/a b.txt"},  // blanks around the quotes
      {"\"/a.txt\"\r\n", "/a.txt"},                               // a copied line's end
      {"\"C:\\a b\\\"", "C:\\a b\\"},
      {"\"\"", ""},
      // Anything else stays as typed, blanks too.
      {"C:\\a.txt", "C:\\a.txt"},
      {" /a b.txt ", " /a b.txt "},
      {"\"/a.txt", "\"/a.txt"},          // one quote
      {"/a.txt\"", "/a.txt\""},
      {"\"", "\""},
      {"\"/a\" \"/b\"", "\"/a\" \"/b\""},  // two quoted paths, not one
      {"\"\"/a.txt\"\"", "\"\"/a.txt\"\""},
      {"  ", "  "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pokunari::TypedPath(c.typed), c.path) << c.typed;
}

// Every button reads its paths unquoted, and the fields show them so
// afterwards; other fields keep their quotes.
TEST_F(Pages, QuotedPathsInEveryPathField) {
  const auto game = ShortGame("東風戦：ランキング卓", "2016/01/02 10:00", "[1]abc R1");
  WriteFile(Path("in.txt"), Crlf(game));
  const auto quoted = [&](const char* name) { return " \"" + Path(name) + "\" "; };
  Form form = Open();
  form.Edit[kSplitLogEdit] = quoted("in.txt");
  form.Edit[kSplitOutputEdit] = quoted("split.txt");
  form.CheckBox[kRankingTableCheckBox] = form.CheckBox[kAnyUserCheckBox] = form.CheckBox[kWholePeriodCheckBox] = true;
  form.Edit[kKeywordEdit] = "\"abc\"";  // a keyword no game holds
  pages->Button7Click(form);
  EXPECT_EQ(front_end.shown, Texts{"1試合コピーしました"});
  EXPECT_EQ(form.Edit[kSplitLogEdit], Path("in.txt"));
  EXPECT_EQ(form.Edit[kSplitOutputEdit], Path("split.txt"));
  EXPECT_EQ(form.Edit[kKeywordEdit], "\"abc\"");
  EXPECT_EQ(Open().Edit[kSplitLogEdit], Path("in.txt"));  // remembered unquoted

  form.Edit[kByCountLogEdit] = quoted("in.txt");
  form.Edit[kByCountOutputEdit] = quoted("piece.txt");
  form.Edit[kGamesPerFileEdit] = "10";
  form.Edit[kMergeLog1Edit] = quoted("in.txt");
  form.Edit[kMergeLog2Edit] = quoted("in.txt");
  form.Edit[kMergeOutputEdit] = quoted("merged.txt");
  form.Edit[kRenameLogEdit] = quoted("in.txt");
  form.Edit[kRenameOutputEdit] = quoted("renamed.txt");
  form.Edit[kOldNameEdit] = "abc";
  form.Edit[kNewNameEdit] = "xyz";
  front_end.shown.clear();
  for (auto click : {&pokunari::Pages::Button9Click, &pokunari::Pages::Button11Click, &pokunari::Pages::Button16Click,
                     &pokunari::Pages::Button17Click, &pokunari::Pages::Button12Click, &pokunari::Pages::Button20Click}) {
    ((*pages).*click)(form);
  }
  EXPECT_EQ(front_end.shown, (Texts{"分割が終了しました。", "list:", "正規順に並んでます。OKです。", "list:",
                                    "正規順に並んでます。OKです。", "ソート終了", "HN 置換終了"}));
  EXPECT_EQ(form.Edit[kGameCountEdit], "1");
  EXPECT_TRUE(Exists(Path("piece1.txt")));
  EXPECT_EQ(ReadFile(Path("merged.txt")), Crlf(game));
  EXPECT_TRUE(Exists(Path("renamed.txt")));
  for (int n : {kByCountLogEdit, kByCountOutputEdit, kMergeLog1Edit, kMergeLog2Edit,
                kMergeOutputEdit, kRenameLogEdit, kRenameOutputEdit}) {
    EXPECT_EQ(form.Edit[static_cast<std::size_t>(n)].find('"'), std::string::npos) << n;
  }
}

// Where a 参照 button's dialog opens: an output at its field; a log of pages
// 2-4 at the file chosen last through the shared dialog, and before any was
// chosen, at its field's path, then at the default log.
TEST(Choosers, WhereEachDialogOpens) {
  const struct {
    int button;
    const char* last_chosen;
    const char* field;
    const char* proposed;
  } cases[] = {
      {kMergeLog2BrowseButton, "/chosen.txt", "/field.txt", "/chosen.txt"},
      {kMergeLog2BrowseButton, "", "/field.txt", "/field.txt"},
      {kMergeLog2BrowseButton, "", " \"/field.txt\"", "/field.txt"},
      {kMergeLog2BrowseButton, "", "", "/log.txt"},  // 結合mjscore2 starts empty
      {kByCountLogBrowseButton, "", "/field.txt", "/field.txt"},
      {kSplitLogBrowseButton, "/chosen.txt", "/field.txt", "/field.txt"},  // the first page's log: its own field
      {kSplitLogBrowseButton, "", "\"/field.txt\"", "/field.txt"},
      {kMergeOutputBrowseButton, "/chosen.txt", "/field.txt", "/field.txt"},
      {kMergeOutputBrowseButton, "", "", "/out.txt"},  // the merge's 保存先 starts empty
      {kSplitOutputBrowseButton, "", "\"/out/x.txt\"", "/out/x.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pokunari::ProposedPath(ChooserOf(c.button), c.last_chosen, c.field, "/log.txt", "/out.txt"),
              c.proposed)
        << c.button << " " << c.last_chosen << " " << c.field;
  }
}

TEST_F(Pages, BrokenSettingsFileShowsTheErrorAndKeepsWhatWasRead) {
  WriteFile(Path("pokunari_1.txt"), Crlf({"/in.txt", "/out.txt", "2003/04/05", Sj("名前")}));
  Form form = Open();
  EXPECT_EQ(front_end.shown, Texts{"error: リストのインデックスが範囲を超えています (4)"});
  EXPECT_EQ(form.Edit[kSplitOutputEdit], "/out.txt");
  EXPECT_EQ(form.Edit[kFirstUserNameEdit], "名前");
  EXPECT_EQ(form.Edit[kFirstUserNameEdit + 1], "/未使用");
  EXPECT_EQ(At(form.DateTimePicker1), "2003/04/05 17:19:04");

  front_end.shown.clear();
  WriteFile(Path("pokunari_1.txt"), Crlf({"/in.txt", "/out.txt", "not a date", "n2", "n3", "n4", "n5", "n6", "n7", "n8"}));
  form = Open();
  EXPECT_EQ(front_end.shown, Texts{"error: 'not a date' は日付または時刻ではありません"});
  EXPECT_EQ(form.Edit[kFirstUserNameEdit], "/未使用");
  // The read failed before the period's end: it is today all the same.
  EXPECT_EQ(At(form.DateTimePicker2), Today() + " 17:19:17");
  EXPECT_EQ(At(form.DateTimePicker1), "2001/06/14 17:19:04");
}

// A settings file in a configuration folder not made yet.
TEST_F(Pages, TheSettingsFolderIsMadeWhenThePageIsFirstRemembered) {
  WriteFile(Path("mjscore.txt"), Crlf(RankingGames(1)));
  Form form = Open(Path("config/pokunari/pokunari_1.txt"));
  form.Edit[kSplitLogEdit] = Path("mjscore.txt");
  form.Edit[kSplitOutputEdit] = Path("out.txt");
  form.Edit[kFirstUserNameEdit + 1] = "remembered";
  form.CheckBox[kRankingTableCheckBox] = form.CheckBox[kAnyUserCheckBox] = true;
  pages->Button7Click(form);
  EXPECT_EQ(front_end.shown, Texts{"1試合コピーしました"});
  EXPECT_EQ(Open(Path("config/pokunari/pokunari_1.txt")).Edit[kFirstUserNameEdit + 1], "remembered");
}

TEST_F(Pages, SplitByCountPage) {
  std::vector<std::string> log;
  for (int g = 1; g <= 15; ++g) {
    log.push_back("===== game " + std::to_string(g));
    log.push_back("  x");
  }
  WriteFile(Path("mjscore.txt"), Crlf(log));
  Form form = Open();
  form.Edit[kByCountLogEdit] = Path("mjscore.txt");
  form.Edit[kByCountOutputEdit] = Path("piece.txt");
  form.Edit[kGamesPerFileEdit] = "10";
  pages->Button11Click(form);  // the count field still shows 0
  EXPECT_EQ(front_end.shown, Texts{"0試合です。試合数をチェックしてください。"});
  front_end.shown.clear();
  pages->Button9Click(form);
  EXPECT_EQ(form.Edit[kGameCountEdit], "15");
  EXPECT_EQ(front_end.announced, Texts{"試合数 15"});  // heard as well as shown
  pages->Button11Click(form);
  EXPECT_EQ(front_end.shown, Texts{"分割が終了しました。"});
  EXPECT_EQ(front_end.busy, (Texts{"試合数分割", "試合数チェック", "試合数分割"}));
  EXPECT_EQ(ReadFile(Path("piece1.txt")), Crlf(std::vector<std::string>(log.begin(), log.begin() + 20)));
  EXPECT_EQ(ReadFile(Path("piece2.txt")), Crlf(std::vector<std::string>(log.begin() + 20, log.end())));

  // A failure shows the error box and leaves the field as it was.
  front_end.shown.clear();
  form.Edit[kByCountLogEdit] = Path("missing.txt");
  pages->Button9Click(form);
  // The system's reason after the message.
  EXPECT_NE(ReasonReading(Path("missing.txt")), "");
  EXPECT_EQ(front_end.shown, Texts{"error: ファイル " + Path("missing.txt") + " は開けません" + ReasonReading(Path("missing.txt"))});
  EXPECT_EQ(form.Edit[kGameCountEdit], "15");
  EXPECT_EQ(front_end.announced, Texts{"試合数 15"});
}

TEST_F(Pages, MergePage) {
  const auto a = ShortGame("東風戦：ランキング卓", "2016/01/02 10:00", "[1]a R1");
  const auto b = ShortGame("東風戦：ランキング卓", "2016/01/02 09:00", "[1]b R1");
  WriteFile(Path("a.txt"), Crlf(a));
  WriteFile(Path("b.txt"), Crlf(b) + Crlf(a));
  Form form = Open();
  form.Edit[kMergeLog1Edit] = Path("a.txt");
  form.Edit[kMergeLog2Edit] = Path("b.txt");
  form.Edit[kMergeOutputEdit] = Path("merged.txt");
  pages->Button16Click(form);
  pages->Button17Click(form);
  pages->Button12Click(form);
  EXPECT_EQ(front_end.shown,
            (Texts{"list:", "正規順に並んでます。OKです。", "list:", "正規順に並んでます。OKです。", "ソート終了"}));
  EXPECT_EQ(front_end.busy, (Texts{"正規順チェック", "正規順チェック", "mjscore結合"}));
  EXPECT_EQ(ReadFile(Path("merged.txt")), Crlf(b) + Crlf(a));
  front_end.shown.clear();
  WriteFile(Path("b.txt"), Crlf(a) + Crlf(b));
  pages->Button17Click(form);
  EXPECT_EQ(front_end.shown, (Texts{"list offering 並べ替えて保存:",
                                    "正規順にならんでません。2016/01/02 09:00:00の日時があやしいです。", "だめっぽい"}));
  EXPECT_TRUE(front_end.proposed.empty());  // closed: nothing more
}

// The order check's reports and verdict in one list, however many; after
// だめっぽい the list offers the sort, whose save dialog proposes the log's
// name with "_sorted" in its folder; the log itself may be chosen.
TEST_F(Pages, OrderCheckListsItsReportsAndOffersTheSort) {
  // 10:00, 09:00 (reported), ... day after day: 10,000 reports.
  const std::vector<std::string> log = OutOfOrderGames(20000);
  Texts reports{"list offering 並べ替えて保存:"};
  for (int g = 1; g < 20000; g += 2) {
    reports.push_back("正規順にならんでません。" + OutOfOrderStart(g) + ":00の日時があやしいです。");
  }
  reports.push_back("だめっぽい");
  WriteFile(Path("mjscore.txt"), Crlf(log));
  Form form = Open();
  form.Edit[kMergeLog2Edit] = "\"" + Path("mjscore.txt") + "\"";

  // Closed, or the save dialog cancelled: nothing is written.
  pages->Button17Click(form);
  EXPECT_EQ(front_end.shown, reports);
  front_end.press_offer = true;
  front_end.shown.clear();
  pages->Button17Click(form);
  EXPECT_EQ(front_end.proposed, Texts{Path("mjscore_sorted.txt")});
  EXPECT_EQ(testing_support::ListFolder(dir.path()), (Texts{"mjscore.txt"}));

  // Into a new file.
  front_end.output = Path("sorted.txt");
  front_end.shown.clear();
  pages->Button17Click(form);
  EXPECT_EQ(front_end.shown.back(), "並べ替えました（20000 試合）");
  EXPECT_EQ(front_end.busy.back(), "並べ替え");
  form.Edit[kMergeLog2Edit] = Path("sorted.txt");
  front_end.shown.clear();
  pages->Button17Click(form);
  EXPECT_EQ(front_end.shown, (Texts{"list:", "正規順に並んでます。OKです。"}));
  const std::string sorted = ReadFile(Path("sorted.txt"));
  EXPECT_EQ(sorted.size(), Crlf(log).size());

  // Over the log itself (its old self in the trash).
  front_end.output = Path("mjscore.txt");
  form.Edit[kMergeLog2Edit] = Path("mjscore.txt");
  pages->Button17Click(form);
  EXPECT_EQ(front_end.shown.back(), "並べ替えました（20000 試合）");
  EXPECT_TRUE(ReadFile(Path("mjscore.txt")) == sorted);

  // A failure after some reports: the reports, then the error box.
  front_end.shown.clear();
  WriteFile(Path("bad.txt"), Crlf(ShortGame("東風戦：ランキング卓", "2016/01/02 10:00", "[1]a R1")) +
                                 Crlf(ShortGame("東風戦：ランキング卓", "2016/01/02 09:00", "[1]a R1")) + "===== x\r\n");
  form.Edit[kMergeLog2Edit] = Path("bad.txt");
  pages->Button17Click(form);
  ASSERT_EQ(front_end.shown.size(), 3u) << testing::PrintToString(front_end.shown);
  EXPECT_EQ(front_end.shown[0], "list:");
  EXPECT_EQ(front_end.shown[2].substr(0, 7), "error: ");
  EXPECT_EQ(front_end.proposed.size(), 3u);  // no sort offered this time
}

TEST_F(Pages, HandleNamePage) {
  WriteFile(Path("in.txt"), Crlf({"  [1]abc R1", Sj("  1位 ") + "abc           +54"}));
  Form form = Open();
  form.Edit[kRenameLogEdit] = Path("in.txt");
  form.Edit[kRenameOutputEdit] = Path("out.txt");
  form.Edit[kOldNameEdit] = "abc";
  form.Edit[kNewNameEdit] = "a.b";
  pages->Button20Click(form);
  EXPECT_EQ(front_end.shown, (Texts{"ＨＮに誤りがあります", "HN 置換終了"}));
  EXPECT_EQ(front_end.busy, Texts{"ＨＮ 置換"});
  EXPECT_EQ(ReadFile(Path("out.txt")), Crlf({"  [1]a.b R1", Sj("  1位 ") + "a.b           +54"}));
  EXPECT_EQ(form.Edit[kOldNameEdit], "abc");

  // A name the code page cannot hold is no handle name, and nothing is
  // written with it.
  front_end.shown.clear();
  form.Edit[kNewNameEdit] = "한글";
  form.Edit[kRenameOutputEdit] = Path("other.txt");
  pages->Button20Click(form);
  EXPECT_EQ(front_end.shown, Texts{"ＨＮに誤りがあります"});
  EXPECT_FALSE(Exists(Path("other.txt")));

  // The fields start empty: 置換後 alone filled is refused, in place too,
  // and nothing is read or written; both empty copy the log.
  const std::string log = ReadFile(Path("in.txt"));
  for (const std::string& output : {Path("other.txt"), Path("in.txt")}) {
    for (const std::string& new_name : {std::string("ぽく"), std::string("한글"), std::string(" ")}) {
      front_end.shown.clear();
      form.Edit[kOldNameEdit].clear();
      form.Edit[kNewNameEdit] = new_name;
      form.Edit[kRenameOutputEdit] = output;
      pages->Button20Click(form);
      EXPECT_EQ(front_end.shown, Texts{"置換前のＨＮを入れてください"}) << new_name;
      EXPECT_FALSE(Exists(Path("other.txt")));
      EXPECT_TRUE(ReadFile(Path("in.txt")) == log);
    }
  }
  form.Edit[kRenameLogEdit] = Path("missing.txt");
  front_end.shown.clear();
  pages->Button20Click(form);
  EXPECT_EQ(front_end.shown, Texts{"置換前のＨＮを入れてください"});
  form.Edit[kRenameLogEdit] = Path("in.txt");
  form.Edit[kRenameOutputEdit] = Path("other.txt");
  form.Edit[kNewNameEdit].clear();
  front_end.shown.clear();
  pages->Button20Click(form);
  EXPECT_EQ(front_end.shown, Texts{"HN 置換終了"});
  EXPECT_TRUE(ReadFile(Path("other.txt")) == log);
}

// A log whose text ends at a NUL: each button that reads it shows its own
// message, then a second box that says so (for the count, the only one).
TEST_F(Pages, ANulThatEndsALogIsToldInASecondBox) {
  const auto a = ShortGame("東風戦：ランキング卓", "2016/01/02 10:00", "[1]a R1");
  const std::string tail = "\r\n" + Crlf(ShortGame("東風戦：ランキング卓", "2016/01/03 10:00", "[1]a R1"));
  WriteFile(Path("cut.txt"), Crlf(a) + std::string(1, '\0') + tail);
  const std::string nul =
      "ファイル " + Path("cut.txt") + " は途中の NUL 文字で終わっているので、その後の " + std::to_string(tail.size() + 1) +
      " バイトは読んでいません";
  Form form = Open();
  for (int edit : {kSplitLogEdit, kByCountLogEdit, kMergeLog1Edit, kMergeLog2Edit, kRenameLogEdit}) {
    form.Edit[static_cast<std::size_t>(edit)] = Path("cut.txt");
  }
  form.Edit[kSplitOutputEdit] = Path("split.txt");
  form.Edit[kByCountOutputEdit] = Path("piece.txt");
  form.Edit[kMergeOutputEdit] = Path("merged.txt");
  form.Edit[kRenameOutputEdit] = Path("renamed.txt");
  form.Edit[kOldNameEdit] = "a";
  form.Edit[kNewNameEdit] = "b";
  form.CheckBox[kFirstTableKindCheckBox + 2] = true;
  form.CheckBox[kAnyUserCheckBox] = form.CheckBox[kWholePeriodCheckBox] = true;
  form.Edit[kGamesPerFileEdit] = "10";
  const struct {
    void (pokunari::Pages::*click)(Form&);
    Texts shown;
  } buttons[] = {
      {&pokunari::Pages::Button7Click, {"1試合コピーしました", nul}},
      {&pokunari::Pages::Button9Click, {nul}},
      {&pokunari::Pages::Button11Click, {"分割が終了しました。", nul}},
      // The order check's list, then the box.
      {&pokunari::Pages::Button16Click, {"list:", "正規順に並んでます。OKです。", nul}},
      {&pokunari::Pages::Button17Click, {"list:", "正規順に並んでます。OKです。", nul}},
      {&pokunari::Pages::Button12Click, {"ソート終了", nul, nul}},
      {&pokunari::Pages::Button20Click, {"HN 置換終了", nul}},
  };
  for (const auto& b : buttons) {
    front_end.shown.clear();
    (pages.get()->*b.click)(form);
    EXPECT_EQ(front_end.shown, b.shown) << b.shown.front();
  }
  EXPECT_EQ(form.Edit[kGameCountEdit], "1");
}

// Where a file an operation replaced was kept beside its target because no
// trash took it, the lines saying so follow the operation's last message
// in its box (the failure's, when it failed).
TEST_F(Pages, KeptFilesAreSaidAfterTheLastMessage) {
  WriteFile(Path("in.txt"), Crlf({"  [1]abc R1", Sj("  1位 ") + "abc           +54"}));
  const std::string note =
      "ファイル x.txt の置き換えた前の版はごみ箱に移せなかったので x (pokunari 2026-12-17 214625).txt として残しました";
  const struct {
    const char* what;
    const char* log;
    const char* new_name;
    Texts shown;
  } cases[] = {
      {"done", "in.txt", "def", {"HN 置換終了\n" + note}},
      {"done after a warning", "in.txt", "a.b", {"ＨＮに誤りがあります", "HN 置換終了\n" + note}},
      {"failed", "none.txt", "def", {"error: ファイル " + Path("none.txt") + " は開けません" + ReasonReading(Path("none.txt")) + "\n" + note}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Form form = Open();
    front_end.shown.clear();
    form.Edit[kRenameLogEdit] = Path(c.log);
    form.Edit[kRenameOutputEdit] = Path("out.txt");
    form.Edit[kOldNameEdit] = "abc";
    form.Edit[kNewNameEdit] = c.new_name;
    textlog::NoteKeptFile("x.txt", "x (pokunari 2026-12-17 214625).txt", "");
    pages->Button20Click(form);
    EXPECT_EQ(front_end.shown, c.shown);
    EXPECT_EQ(textlog::TakeKeptNotes(), Texts{});
  }
}

// A long operation stopped from its progress: one message, the output path
// as it was, no temporary file; a split by count keeps the pieces it
// finished.
TEST_F(Pages, StoppedOperationsLeaveTheFiles) {
  const std::vector<std::string> log = RankingGames(400);
  WriteFile(Path("mjscore.txt"), Crlf(log));
  WriteFile(Path("out.txt"), "earlier\r\n");
  textlog::TextWindow::SetChunkForTesting(1024);
  Form form = Open();
  form.Edit[kSplitLogEdit] = Path("mjscore.txt");
  form.Edit[kSplitOutputEdit] = Path("out.txt");
  form.CheckBox[kRankingTableCheckBox] = form.CheckBox[kAnyUserCheckBox] = form.CheckBox[kWholePeriodCheckBox] = true;
  front_end.stop_at = 20;
  pages->Button7Click(form);
  EXPECT_EQ(front_end.shown, Texts{"中止しました"});
  EXPECT_TRUE(ReadFile(Path("out.txt")) == "earlier\r\n");
  EXPECT_EQ(ListFolder(dir.path()), (Texts{"mjscore.txt", "out.txt", "pokunari_1.txt"}));

  // Split by count: pieces of 10 games, stopped about halfway.
  front_end.shown.clear();
  form.Edit[kByCountLogEdit] = Path("mjscore.txt");
  form.Edit[kGameCountEdit] = "400";
  form.Edit[kByCountOutputEdit] = Path("piece.txt");
  form.Edit[kGamesPerFileEdit] = "10";
  front_end.stop_at = 30;
  pages->Button11Click(form);
  EXPECT_EQ(front_end.shown, Texts{"中止しました"});
  int saved = 0;
  while (Exists(Path("piece" + std::to_string(saved + 1) + ".txt"))) ++saved;
  EXPECT_GT(saved, 5);
  EXPECT_LT(saved, 40);
  for (int p = 1; p <= saved; ++p) {
    const auto first = log.begin() + (p - 1) * 10 * 5;
    EXPECT_TRUE(ReadFile(Path("piece" + std::to_string(p) + ".txt")) == Crlf(std::vector<std::string>(first, first + 50)));
  }
  EXPECT_EQ(ListFolder(dir.path()).size(), 3u + static_cast<unsigned>(saved));
  textlog::TextWindow::SetChunkForTesting(0);
}

// One operation at a time: a button pressed while one runs does nothing.
TEST_F(Pages, OneOperationAtATime) {
  WriteFile(Path("mjscore.txt"), Crlf(RankingGames(200)));
  textlog::TextWindow::SetChunkForTesting(1024);
  Form form = Open();
  form.Edit[kByCountLogEdit] = Path("mjscore.txt");
  Form other = form;
  front_end.on_report = [&] { pages->Button9Click(other); };
  pages->Button9Click(form);
  front_end.on_report = nullptr;
  EXPECT_EQ(form.Edit[kGameCountEdit], "200");
  EXPECT_EQ(other.Edit[kGameCountEdit], "0");
  EXPECT_EQ(front_end.busy, Texts{"試合数チェック"});
  textlog::TextWindow::SetChunkForTesting(0);
}

// Whatever the fields hold, every button ends in a message or a failure
// and writes nothing where it was not asked to.
TEST_F(Pages, HostileTextInEveryFieldAndEveryButton) {
  const std::string texts[] = {"\x01\x02\t\n\r\x7f\x1b[2J", "😀🀄 \xe2\x80\xae\xef\xbf\xbf", "\xed\xa0\x80x",
                               std::string(100 * 1024, 'a'), "$FFFFFFFF", "/", ""};
  for (const std::string& text : texts) {
    Form form = Open();
    for (std::string& field : form.Edit) field = text;
    form.CheckBox.fill(true);
    for (const pokunari::ButtonAction& action : pokunari::ButtonActions()) {
      if (action.kind != pokunari::ButtonAction::Kind::kRun) continue;
      front_end.shown.clear();
      ((*pages).*action.run)(form);
      EXPECT_FALSE(front_end.shown.empty()) << action.button;
    }
    EXPECT_TRUE(ListFolder(dir.path()).empty());
  }
}

// The layout: every control a field of the form or a button stands for is
// there once, inside its parent.
TEST(Layout, EveryControlOnceAndInsideItsParent) {
  using K = pokunari::ControlKind;
  std::map<std::pair<K, int>, pokunari::ControlSpec> by_name;
  for (const pokunari::ControlSpec& c : pokunari::Layout()) {
    EXPECT_TRUE(by_name.emplace(std::pair{c.kind == K::kPathEdit ? K::kEdit : c.kind, c.number}, c).second)
        << "twice: " << static_cast<int>(c.kind) << " " << c.number;
    pokunari::Box parent{0, 0, pokunari::kFormWidth, pokunari::kFormHeight};
    if (c.group > 0) {
      ASSERT_TRUE(by_name.count({K::kGroupBox, c.group})) << c.number;
      const auto& group = by_name.at({K::kGroupBox, c.group});
      EXPECT_EQ(group.page, c.page);
      parent = group.box;
    } else if (c.page > 0) {
      parent = by_name.at({K::kPanel, c.page}).box;
    }
    EXPECT_TRUE(c.box.x >= 0 && c.box.y >= 0 && c.box.x + c.box.w <= parent.w && c.box.y + c.box.h <= parent.h)
        << static_cast<int>(c.kind) << " " << c.number;
  }
  // Every number of every kind, and no more than the windows have room for.
  const std::pair<K, int> counts[] = {{K::kButton, pokunari::kButtons},     {K::kEdit, pokunari::kEdits},
                                      {K::kCheckBox, pokunari::kCheckBoxes}, {K::kPanel, pokunari::kPanels},
                                      {K::kGroupBox, pokunari::kGroupBoxes}, {K::kMemo, pokunari::kMemos},
                                      {K::kLabel, pokunari::kLabels}};
  for (const auto& [kind, count] : counts) {
    for (int n = 1; n <= count; ++n) EXPECT_TRUE(by_name.count({kind, n})) << static_cast<int>(kind) << " " << n;
    EXPECT_FALSE(by_name.count({kind, count + 1})) << static_cast<int>(kind);
  }
}

// What the buttons do: a page button shows its own page; every 参照 and
// nothing else opens a dialog, for the path field it stands beside (in its
// group, on its row, to its left), and every path field has one; every
// other button runs an operation of its page, each a different one.
TEST(Layout, EveryButtonDoesWhatItShows) {
  using K = pokunari::ControlKind;
  using Kind = pokunari::ButtonAction::Kind;
  std::map<std::pair<K, int>, pokunari::ControlSpec> by_name;
  for (const pokunari::ControlSpec& c : pokunari::Layout()) by_name.emplace(std::pair{c.kind, c.number}, c);
  std::map<int, int> choosers_of_field;
  std::vector<void (pokunari::Pages::*)(Form&)> runs;
  ASSERT_EQ(pokunari::ButtonActions().size(), static_cast<std::size_t>(pokunari::kButtons));
  for (const pokunari::ButtonAction& action : pokunari::ButtonActions()) {
    SCOPED_TRACE(action.button);
    EXPECT_EQ(&pokunari::ActionOf(action.button), &action);
    ASSERT_TRUE(by_name.count({K::kButton, action.button}));
    const pokunari::ControlSpec& button = by_name.at({K::kButton, action.button});
    EXPECT_EQ(action.kind == Kind::kShowPage, button.page == 0);
    EXPECT_EQ(action.kind == Kind::kChoose, std::string(button.caption) == "参照");
    switch (action.kind) {
      case Kind::kShowPage:
        EXPECT_EQ(action.page, action.button);
        EXPECT_TRUE(by_name.count({K::kPanel, action.page}));
        break;
      case Kind::kChoose: {
        ASSERT_TRUE(by_name.count({K::kPathEdit, action.chooser.edit}));
        const pokunari::ControlSpec& field = by_name.at({K::kPathEdit, action.chooser.edit});
        EXPECT_EQ(field.page, button.page);
        EXPECT_EQ(field.group, button.group);
        EXPECT_TRUE(field.box.y < button.box.y + button.box.h && button.box.y < field.box.y + field.box.h);
        EXPECT_LE(field.box.x + field.box.w, button.box.x);
        EXPECT_TRUE(action.chooser.dialog == pokunari::kLogsDialog || action.chooser.dialog == pokunari::kOutputsDialog);
        ++choosers_of_field[action.chooser.edit];
        break;
      }
      case Kind::kRun:
        ASSERT_NE(action.run, nullptr);
        EXPECT_EQ(std::count(runs.begin(), runs.end(), action.run), 0);
        runs.push_back(action.run);
        break;
    }
  }
  for (const pokunari::ControlSpec& c : pokunari::Layout()) {
    if (c.kind == K::kPathEdit) {
      EXPECT_EQ(choosers_of_field[c.number], 1) << c.number;
    }
  }
  EXPECT_THROW(pokunari::ActionOf(0), std::out_of_range);
  EXPECT_THROW(pokunari::ActionOf(pokunari::kButtons + 1), std::out_of_range);
}

}  // namespace
