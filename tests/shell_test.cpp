// The window, offscreen: pages, captions, file choosers, the settings file
// and every button's operation, with message boxes and dialogs answered by
// the test.
#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QWindow>
#include <QUrl>
#include <memory>

#include <unistd.h>

#include "files/text_window.h"
#include "shell/DatePicker.h"
#include "shell/DefaultPaths.h"
#include "shell/Dialogs.h"
#include "shell/OperationProgress.h"
#include "shell/Unit1.h"
#include "tests/test_support.h"
#include "textlog/date_time.h"

using testing_support::Crlf;
using testing_support::OutOfOrderGames;
using testing_support::Exists;
using testing_support::RankingGames;
using testing_support::ReadFile;
using testing_support::ShortGame;
using testing_support::Sj;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

struct Shown {
  QString text;
  bool error;
  bool operator==(const Shown& o) const { return text == o.text && error == o.error; }
};

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString Today() { return QString::fromStdString(textlog::DateText(textlog::Now())); }

using namespace pokunari::control_names;

// 東風荘's ラン卓（普）, the table kind of RankingGames and of the games
// here.
constexpr int kRankingTableCheckBox = kFirstTableKindCheckBox + 2;


}  // namespace

class TestWindow : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempDir> dir;
  std::vector<Shown> shown;

  std::string Path(const char* name) const { return *dir / name; }
  QString QPath(const char* name) const { return QString::fromStdString(Path(name)); }
  std::unique_ptr<TForm1> NewForm() { return std::make_unique<TForm1>(nullptr, QPath("pokunari_1.txt")); }
  // Page 1 asks for the ranking table's games of anyone, from mjscore.txt
  // to out.txt in the test's folder, over the whole log or the period shown.
  void AskForRankingGames(TForm1& form, bool whole_period) {
    Type(form, kSplitLogEdit, QPath("mjscore.txt"));
    Type(form, kSplitOutputEdit, QPath("out.txt"));
    CheckBoxOf(form, kRankingTableCheckBox)->setChecked(true);
    CheckBoxOf(form, kAnyUserCheckBox)->setChecked(true);
    CheckBoxOf(form, kWholePeriodCheckBox)->setChecked(whole_period);
  }
  template <typename T>
  static T* Find(TForm1& form, const QString& name) {
    T* widget = form.findChild<T*>(name);
    if (!widget) qFatal("no control %s", qPrintable(name));
    return widget;
  }
  // The control the window names `kind` and `number` ("Edit13", ...).
  template <typename T>
  static T* Find(TForm1& form, const char* kind, int number) {
    return Find<T>(form, kind + QString::number(number));
  }
  static QLineEdit* EditOf(TForm1& form, int edit) { return Find<QLineEdit>(form, "Edit", edit); }
  static QCheckBox* CheckBoxOf(TForm1& form, int box) { return Find<QCheckBox>(form, "CheckBox", box); }
  static QPushButton* ButtonOf(TForm1& form, int button) { return Find<QPushButton>(form, "Button", button); }
  static QFrame* PageOf(TForm1& form, int page) { return Find<QFrame>(form, "Panel", page); }
  static void Click(TForm1& form, int button) { QTest::mouseClick(ButtonOf(form, button), Qt::LeftButton); }
  static void Type(TForm1& form, int edit, const QString& text) { EditOf(form, edit)->setText(text); }
  // Runs `act` on the list box once it shows (the operation before it
  // lets events through too).
  static void WhenListShows(std::function<void(QWidget*)> act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box || box->objectName() != "ListBox") return;
      poll->stop();
      poll->deleteLater();
      act(box);
    });
    poll->start(5);
  }
  QStringList Texts() const {
    QStringList texts;
    for (const Shown& s : shown) texts << (s.error ? "error: " : "") + s.text;
    return texts;
  }

 private slots:
  void init() {
    dir = std::make_unique<TempDir>();
    shown.clear();
    MessageBoxes::SetRecorder([this](const QString& text, bool error) { shown.push_back({text, error}); });
    // A list goes into `shown` after "list:" (or "list offering <caption>:").
    ListBoxes::SetAnswer([this](const QStringList& lines, const QString& offer) {
      shown.push_back({offer.isEmpty() ? QString("list:") : "list offering " + offer + ":", false});
      for (const QString& line : lines) shown.push_back({line, false});
      return false;
    });
  }
  void cleanup() {
    MessageBoxes::SetRecorder({});
    ListBoxes::SetAnswer({});
  }

  // The order check's 10,000 reports and its verdict in the real box, one
  // line each, the verdict last and in view; 並べ替えて保存 opens the save
  // dialog at the log's name with "_sorted", and the sorted log passes.
  void orderCheckListsReportsInOneBox() {
    WriteFile(Path("mjscore.txt"), Crlf(OutOfOrderGames(20000)));
    auto form = NewForm();
    form->show();
    Type(*form, kMergeLog1Edit, QPath("mjscore.txt"));
    ListBoxes::SetAnswer({});
    QStringList seen;
    bool offered = false, selectable = false, at_end = false, named = false;
    WhenListShows([&](QWidget* box) {
      auto* text = box->findChild<QPlainTextEdit*>("ListText");
      seen = text->toPlainText().split('\n');
      selectable = text->isReadOnly() && (text->textInteractionFlags() & Qt::TextSelectableByMouse);
      at_end = text->textCursor().atEnd();
      auto* offer = box->findChild<QPushButton*>("OfferButton");
      auto* close = box->findChild<QPushButton*>("CloseButton");
      offered = offer && offer->text() == U("並べ替えて保存") && close && close->isDefault() && !offer->isDefault();
      named = text->accessibleName() == U("だめっぽい");
      QTest::mouseClick(offer, Qt::LeftButton);
    });
    OpenDialog::SetNextAnswer(QPath("sorted.txt"));
    Click(*form, kCheckOrder1Button);
    QCOMPARE(seen.size(), 10001);
    QCOMPARE(seen.front(), U("正規順にならんでません。2016/01/01 09:00:00の日時があやしいです。"));
    QCOMPARE(seen.back(), U("だめっぽい"));
    QVERIFY(offered);
    QVERIFY(named);
    QVERIFY(selectable);
    QVERIFY(at_end);
    QCOMPARE(OpenDialog::LastProposed(), QPath("mjscore_sorted.txt"));
    QVERIFY(OpenDialog::LastPurpose() == OpenDialog::Purpose::kSave);
    QCOMPARE(Texts(), QStringList{U("並べ替えました（20000 試合）")});

    // The sorted log: its verdict alone, nothing offered; closed with 閉じる.
    shown.clear();
    Type(*form, kMergeLog2Edit, QPath("sorted.txt"));
    WhenListShows([&](QWidget* box) {
      seen = box->findChild<QPlainTextEdit*>("ListText")->toPlainText().split('\n');
      offered = box->findChild<QPushButton*>("OfferButton") != nullptr;
      QTest::mouseClick(box->findChild<QPushButton*>("CloseButton"), Qt::LeftButton);
    });
    Click(*form, kCheckOrder2Button);
    QCOMPARE(seen, QStringList{U("正規順に並んでます。OKです。")});
    QVERIFY(!offered);
    QVERIFY(shown.empty());
  }

  void pageButtonsShowTheirPage() {
    auto form = NewForm();
    form->show();
    QVERIFY(PageOf(*form, kSplitPage)->isVisible());
    QVERIFY(!PageOf(*form, kMergePage)->isVisible());
    Click(*form, kMergePageButton);
    for (int i = 1; i <= pokunari::kPanels; ++i) QCOMPARE(PageOf(*form, i)->isVisible(), i == kMergePage);
    for (int i = 1; i <= pokunari::kPanels; ++i) QCOMPARE(ButtonOf(*form, i)->isChecked(), i == kMergePage);
    Click(*form, kSplitPageButton);
    for (int i = 1; i <= pokunari::kPanels; ++i) QCOMPARE(PageOf(*form, i)->isVisible(), i == kSplitPage);
    // The shown page's button stays pressed when pressed again.
    Click(*form, kSplitPageButton);
    for (int i = 1; i <= pokunari::kPanels; ++i) QCOMPARE(ButtonOf(*form, i)->isChecked(), i == kSplitPage);
    // Return on a focused button presses it.
    QPushButton* button2 = ButtonOf(*form, kByCountPageButton);
    button2->setFocus();
    QTest::keyClick(button2, Qt::Key_Return);
    QTRY_VERIFY(PageOf(*form, kByCountPage)->isVisible());
  }

  void placedWhollyOnTheScreen() {
    const QSize frame(537, 396);
    // Room enough: where the original put it.
    QCOMPARE(TForm1::PlaceWithin(QRect(0, 0, 1280, 900), frame, QPoint(187, 128)), QPoint(187, 128));
    // 1280 x 900 at twice the scale: 640 x 450.
    QCOMPARE(TForm1::PlaceWithin(QRect(0, 0, 640, 450), frame, QPoint(187, 128)), QPoint(103, 54));
    // A panel on the left and on top of the screen.
    QCOMPARE(TForm1::PlaceWithin(QRect(60, 30, 600, 420), frame, QPoint(187, 128)), QPoint(123, 54));
    // Smaller than the window: its top left corner stays on the screen.
    QCOMPARE(TForm1::PlaceWithin(QRect(0, 0, 400, 300), frame, QPoint(187, 128)), QPoint(0, 0));
  }

  void captionsAndDefaults() {
    auto form = NewForm();
    QCOMPARE(form->windowTitle(), U("ぽくなりくん vol.10") + QString(68, ' ') + U("もりのおと"));
    QCOMPARE(form->size(), QSize(529, 369));
    const struct {
      int button;
      const char* caption;
    } buttons[] = {{kSplitPageButton, "条件分割"},
                   {kByCountPageButton, "試合数分割"},
                   {kMergePageButton, "mjscore 結合"},
                   {kRenamePageButton, "HN 置換"},
                   {kSplitButton, "分割"},
                   {kCountGamesButton, "上の mjscore の試合数をチェック"},
                   {kSplitByCountButton, "分割実行"},
                   {kMergeButton, "mjscore結合実行"},
                   {kCheckOrder1Button, "正規順チェック"},
                   {kCheckOrder2Button, "正規順チェック"},
                   {kRenameButton, "ＨＮ 置換"},
                   {kRenameOutputBrowseButton, "参照"}};
    for (const auto& b : buttons) QCOMPARE(ButtonOf(*form, b.button)->text(), U(b.caption));
    QCOMPARE(CheckBoxOf(*form, kFirstTableKindCheckBox)->text(), U("チャット卓"));
    QCOMPARE(CheckBoxOf(*form, kFirstTableKindCheckBox + 10)->text(), U("東風戦（赤入り）"));
    QCOMPARE(CheckBoxOf(*form, kFirstTableKindCheckBox + 12)->text(), U("ラン卓（R1600）"));
    QCOMPARE(CheckBoxOf(*form, kAnyUserCheckBox)->text(), U("任意のユーザー名"));
    QCOMPARE(CheckBoxOf(*form, kCompleteOnlyCheckBox)->text(), U("途中終了はコピーしない"));
    QCOMPARE(Find<QGroupBox>(*form, "GroupBox3")->title(), U("第三東風荘"));
    QCOMPARE(Find<QGroupBox>(*form, "GroupBox17")->title(), U("ロードファイル　＆　置換対象ＨＮ"));
    QCOMPARE(Find<QLabel>(*form, "Label", kGamesPerFileLabel)->text(), U("１つのファイルに保存される試合数＝"));
    QCOMPARE(Find<QLabel>(*form, "Label", kPeriodLabel)->text(), U("～"));
    for (int i = kFirstUserNameEdit; i <= kLastUserNameEdit; ++i) QCOMPARE(EditOf(*form, i)->text(), U("/未使用"));
    QCOMPARE(EditOf(*form, kSplitLogEdit)->text(), DefaultPathsHere().log);
    QCOMPARE(EditOf(*form, kSplitOutputEdit)->text(), DefaultPathsHere().output);
    QCOMPARE(EditOf(*form, kGameCountEdit)->text(), U("0"));
    QCOMPARE(EditOf(*form, kGamesPerFileEdit)->text(), U("1000"));
    QCOMPARE(EditOf(*form, kMergeLog2Edit)->text(), QString());
    QCOMPARE(EditOf(*form, kOldNameEdit)->text(), QString());
    // The keyword starts empty, its caption grey inside it.
    QVERIFY(EditOf(*form, kKeywordEdit)->isEnabled());
    QCOMPARE(EditOf(*form, kKeywordEdit)->text(), QString());
    QCOMPARE(EditOf(*form, kKeywordEdit)->placeholderText(), U("キーワード"));
    QVERIFY(Find<QComboBox>(*form, "ComboBox1")->isEnabled());
    QCOMPARE(Find<QComboBox>(*form, "ComboBox1")->currentText(), U("含まれない"));
    QVERIFY(Find<QPlainTextEdit>(*form, "Memo", kSizeTableMemo)->toPlainText().contains(U("15,20 ＭＢ")));
    QVERIFY(Find<QPlainTextEdit>(*form, "Memo", kSizeTableMemo)->isReadOnly());
    QVERIFY(Find<QPlainTextEdit>(*form, "Memo", kRenameNoteMemo)->toPlainText().contains(U("「半角の\"'.\\<>、半角スペース、全角スペース」")));
    QCOMPARE(Find<QPlainTextEdit>(*form, "Memo", kMergeNoteMemo)->toPlainText().split('\n').size(), 8);
    // No settings file: the period runs from the built-in day to today, at
    // the pickers' built-in times of day.
    QCOMPARE(form->DateTimePicker1->dateTime().toString("yyyy/MM/dd HH:mm:ss"), U("2001/06/14 17:19:04"));
    QCOMPARE(form->DateTimePicker2->dateTime().toString("yyyy/MM/dd HH:mm:ss"), Today() + U(" 17:19:17"));
    QCOMPARE(form->DateTimePicker1->editor()->text(), U("2001/06/14"));
    QVERIFY(shown.empty());
  }

  // The client runs under Wine: the log fields start at the log in the Wine
  // prefix, the output fields on the desktop.
  void linuxDefaultsWithAndWithoutAWinePrefix() {
    const QByteArray home = qgetenv("HOME"), prefix = qgetenv("WINEPREFIX");
    const auto logs_and_outputs = [](TForm1& form) {
      QStringList texts;
      for (int edit : {kSplitLogEdit, kByCountLogEdit, kMergeLog1Edit, kRenameLogEdit, kSplitOutputEdit, kByCountOutputEdit,
                       kRenameOutputEdit}) {
        texts << EditOf(form, edit)->text();
      }
      return texts;
    };
    const auto expect = [&](const QString& log) {
      const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + "/pokunari.txt";
      QVERIFY(desktop.startsWith(QPath("home")));
      auto form = NewForm();
      QCOMPARE(logs_and_outputs(*form), (QStringList{log, log, log, log, desktop, desktop, desktop}));
      QCOMPARE(EditOf(*form, kMergeLog2Edit)->text(), QString());
      QCOMPARE(EditOf(*form, kMergeOutputEdit)->text(), QString());
    };
    // No prefix anywhere: the usual one in the home folder.
    qunsetenv("WINEPREFIX");
    qputenv("HOME", QFile::encodeName(QPath("home")));
    expect(QPath("home") + "/.wine/drive_c/Program Files/MjTonpu/mjscore.txt");
    // A prefix of its own whose client sits under Program Files (x86) only.
    const QString wine = QPath("wine");
    qputenv("WINEPREFIX", QFile::encodeName(wine));
    QDir().mkpath(wine + "/drive_c/Program Files (x86)/MjTonpu");
    WriteFile((wine + "/drive_c/Program Files (x86)/MjTonpu/mjscore.txt").toStdString(), "");
    expect(wine + "/drive_c/Program Files (x86)/MjTonpu/mjscore.txt");
    // Both: Program Files.
    QDir().mkpath(wine + "/drive_c/Program Files/MjTonpu");
    WriteFile((wine + "/drive_c/Program Files/MjTonpu/mjscore.txt").toStdString(), "");
    expect(wine + "/drive_c/Program Files/MjTonpu/mjscore.txt");
    // A settings file still names page 1's files.
    WriteFile(Path("pokunari_1.txt"), Crlf({"/in.txt", "/out.txt", "2003/04/05", "2", "3", "4", "5", "6", "7", "8", "9"}));
    auto form = NewForm();
    QCOMPARE(logs_and_outputs(*form)[0], U("/in.txt"));
    QCOMPARE(logs_and_outputs(*form)[1], wine + "/drive_c/Program Files/MjTonpu/mjscore.txt");
    QCOMPARE(logs_and_outputs(*form)[4], U("/out.txt"));
    qputenv("HOME", home);
    if (prefix.isNull()) qunsetenv("WINEPREFIX"); else qputenv("WINEPREFIX", prefix);
  }

  void typingADay() {
    auto form = NewForm();
    form->show();
    DatePicker* picker = form->DateTimePicker1;
    picker->editor()->setAccessibleDescription("own");
    const QString description = "own";
    // What is typed stays in the field; a text that is no day is marked
    // and reported, and the day held before stays the picker's value.
    struct Case {
      const char* keys;
      const char* day;
      const char* invalid;  // what the split refuses, or ""
    } cases[] = {
        {"20160115", "2016/01/15", ""},
        {"2016/01/16", "2016/01/16", ""},
        {"20161301", "2016/01/16", "2016/13/01"},
        {"20160230", "2016/01/16", "2016/02/30"},
        {"2016", "2016/01/16", "2016/  /  "},  // unfinished
        {"19991231", "1999/12/31", ""},
    };
    for (const Case& c : cases) {
      picker->editor()->setFocus();
      picker->editor()->selectAll();
      QTest::keyClicks(picker->editor(), U(c.keys));
      QTest::keyClick(picker->editor(), Qt::Key_Return);
      QCOMPARE(picker->dateTime().toString("yyyy/MM/dd HH:mm:ss"), U(c.day) + U(" 17:19:04"));
      QCOMPARE(picker->invalidText(), U(c.invalid));
      QCOMPARE(picker->editor()->displayText(), U(*c.invalid ? c.invalid : c.day));
      // A reader hears why, as the split would say it; with a day, the
      // field's own description again.
      QCOMPARE(QAccessible::queryAccessibleInterface(picker->editor())->text(QAccessible::Description),
               *c.invalid ? U("'") + U(c.invalid) + U("' は日付または時刻ではありません") : description);
    }
    // A double click selects the day; what is typed then replaces it.
    QTest::mouseDClick(picker->editor(), Qt::LeftButton, {}, QPoint(30, 8));
    QApplication::processEvents();
    QTest::keyClicks(picker->editor(), U("2016/01/15"));
    QTest::keyClick(picker->editor(), Qt::Key_Return);
    QCOMPARE(picker->date(), QDate(2016, 1, 15));
    // Up and Down step a day.
    QTest::keyClick(picker->editor(), Qt::Key_Up);
    QCOMPARE(picker->date(), QDate(2016, 1, 16));
  }

  void japaneseCalendar() {
    auto form = NewForm();
    QCalendarWidget* calendar = form->DateTimePicker2->calendar();
    QCOMPARE(calendar->locale().language(), QLocale::Japanese);
    QCOMPARE(calendar->firstDayOfWeek(), Qt::Sunday);
    QCOMPARE(calendar->locale().standaloneMonthName(1), U("1月"));
    form->show();
    form->DateTimePicker2->showCalendar();
    QVERIFY(calendar->isVisible());
    QTest::keyClick(calendar, Qt::Key_Escape);
  }

  void pickingADayKeepsTheTimeOfDay() {
    auto form = NewForm();
    form->DateTimePicker1->setDate(QDate(2010, 3, 1));
    QCOMPARE(form->DateTimePicker1->dateTime().toString("yyyy/MM/dd HH:mm:ss"), U("2010/03/01 17:19:04"));
  }

  void fileChoosers() {
    // Before any log was chosen through the shared dialog, a log's 参照
    // opens at its field's path (a quoted one unquoted), with the field
    // empty at the client's log.
    {
      auto fresh = NewForm();
      OpenDialog::SetNextAnswer(std::nullopt);
      Click(*fresh, kMergeLog2BrowseButton);
      QCOMPARE(OpenDialog::LastProposed(), DefaultPathsHere().log);
      fresh = NewForm();
      Type(*fresh, kMergeLog2Edit, U(" \"/logs/pc2/mjscore.txt\" "));
      OpenDialog::SetNextAnswer(std::nullopt);
      Click(*fresh, kMergeLog2BrowseButton);
      QCOMPARE(OpenDialog::LastProposed(), U("/logs/pc2/mjscore.txt"));
    }
    auto form = NewForm();
    const QString before = EditOf(*form, kSplitLogEdit)->text();
    // The first page's log proposes the file in its field; a confirm fills the field.
    OpenDialog::SetNextAnswer(U("/logs/a.txt"));
    Click(*form, kSplitLogBrowseButton);
    QCOMPARE(OpenDialog::LastProposed(), before);
    QCOMPARE(EditOf(*form, kSplitLogEdit)->text(), U("/logs/a.txt"));
    // Cancel leaves the field.
    OpenDialog::SetNextAnswer(std::nullopt);
    Click(*form, kSplitLogBrowseButton);
    QCOMPARE(EditOf(*form, kSplitLogEdit)->text(), U("/logs/a.txt"));
    // Page 2's log sets no name first: OpenDialog1 proposes the file chosen last.
    OpenDialog::SetNextAnswer(U("/logs/b.txt"));
    Click(*form, kByCountLogBrowseButton);
    QCOMPARE(OpenDialog::LastProposed(), U("/logs/a.txt"));
    QCOMPARE(EditOf(*form, kByCountLogEdit)->text(), U("/logs/b.txt"));
    OpenDialog::SetNextAnswer(std::nullopt);
    Click(*form, kMergeLog1BrowseButton);
    QCOMPARE(OpenDialog::LastProposed(), U("/logs/b.txt"));
    // An output's 参照 starts at its own field's path, never at a log's.
    for (int button : {kByCountOutputBrowseButton, kMergeOutputBrowseButton, kRenameOutputBrowseButton}) {
      OpenDialog::SetNextAnswer(std::nullopt);
      Click(*form, button);
      QCOMPARE(OpenDialog::LastPurpose(), OpenDialog::Purpose::kSave);
    }
    QCOMPARE(OpenDialog::LastProposed(), EditOf(*form, kRenameOutputEdit)->text());
    // An output chosen is no log's next proposal.
    OpenDialog::SetNextAnswer(U("/out/parts.txt"));
    Click(*form, kByCountOutputBrowseButton);
    OpenDialog::SetNextAnswer(std::nullopt);
    Click(*form, kMergeLog1BrowseButton);
    QCOMPARE(OpenDialog::LastProposed(), U("/logs/b.txt"));
    // 保存先's 参照 of page 1 has its own dialog, opened on its field's file.
    OpenDialog::SetNextAnswer(U("/out/c.txt"));
    Click(*form, kSplitOutputBrowseButton);
    QCOMPARE(OpenDialog::LastProposed(), DefaultPathsHere().output);
    QCOMPARE(EditOf(*form, kSplitOutputEdit)->text(), U("/out/c.txt"));
    // Every chooser opens its dialog as the pages say (to open a log or to
    // save an output), and a confirm fills its own field.
    for (const pokunari::ButtonAction& action : pokunari::ButtonActions()) {
      if (action.kind != pokunari::ButtonAction::Kind::kChoose) continue;
      const QString chosen = QString("/chosen/Edit%1").arg(action.chooser.edit);
      OpenDialog::SetNextAnswer(chosen);
      Click(*form, action.button);
      const auto purpose = action.chooser.purpose == pokunari::Chooser::Purpose::kSave ? OpenDialog::Purpose::kSave
                                                                                      : OpenDialog::Purpose::kOpen;
      QVERIFY2(OpenDialog::LastPurpose() == purpose, qPrintable(QString::number(action.button)));
      QCOMPARE(EditOf(*form, action.chooser.edit)->text(), chosen);
    }
  }

  void droppingAFileFillsAPathField() {
    auto form = NewForm();
    form->show();
    QLineEdit* field = EditOf(*form, kMergeLog1Edit);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QPath("dropped.txt"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &drop);
    QCOMPARE(field->text(), QPath("dropped.txt"));
  }

  void conditionalSplitRemembersThePage() {
    const auto a = ShortGame("東風戦：ランキング卓", "2016/01/02 10:00", "[1]あなた R1 [2]b R1");
    const auto b = ShortGame("東南戦：ランキング卓", "2016/01/03 10:00", "[1]あなた R1 [2]b R1");
    WriteFile(Path("mjscore.txt"), Crlf(a) + Crlf(b));
    {
      auto form = NewForm();
      Type(*form, kSplitLogEdit, QPath("mjscore.txt"));
      Type(*form, kSplitOutputEdit, QPath("out.txt"));
      Type(*form, kFirstUserNameEdit, U("あなた"));
      Type(*form, kFirstUserNameEdit + 6, U("seven"));
      Type(*form, kFirstUserNameEdit + 7, U("eight"));
      form->DateTimePicker1->setDate(QDate(2016, 1, 1));
      form->DateTimePicker2->setDate(QDate(2016, 12, 31));
      CheckBoxOf(*form, kRankingTableCheckBox)->setChecked(true);
      Click(*form, kSplitButton);
      QCOMPARE(Texts(), QStringList{U("1試合コピーしました")});
      QCOMPARE(ReadFile(Path("out.txt")), Crlf(a));
    }
    auto again = NewForm();
    QCOMPARE(EditOf(*again, kSplitLogEdit)->text(), QPath("mjscore.txt"));
    QCOMPARE(EditOf(*again, kFirstUserNameEdit)->text(), U("あなた"));
    QCOMPARE(EditOf(*again, kFirstUserNameEdit + 6)->text(), U("seven"));
    QCOMPARE(EditOf(*again, kFirstUserNameEdit + 7)->text(), U("eight"));
    QCOMPARE(again->DateTimePicker1->dateTime().toString("yyyy/MM/dd HH:mm:ss"), U("2016/01/01 17:19:04"));
    QCOMPARE(again->DateTimePicker2->dateTime().toString("yyyy/MM/dd HH:mm:ss"),
             QString::fromStdString(textlog::DateText(textlog::Now())) + U(" 17:19:17"));
  }

  // A long operation stopped from its progress dialog: one message, the
  // output path as it was, no temporary file; a split by count keeps the
  // pieces it finished.
  void stoppedOperationsLeaveTheFiles() {
    const std::vector<std::string> log = RankingGames(400);
    WriteFile(Path("mjscore.txt"), Crlf(log));
    WriteFile(Path("out.txt"), "earlier\r\n");
    textlog::TextWindow::SetChunkForTesting(1024);
    auto form = NewForm();
    AskForRankingGames(*form, true);
    OperationProgress::StopAtReportForTesting(20);
    Click(*form, kSplitButton);
    QCOMPARE(Texts(), QStringList{U("中止しました")});
    QCOMPARE(ReadFile(Path("out.txt")), std::string("earlier\r\n"));
    QCOMPARE(QDir(dir->path().c_str()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"mjscore.txt", "out.txt", "pokunari_1.txt"}));

    // Split by count: pieces of 10 games, stopped about halfway.
    shown.clear();
    Type(*form, kByCountLogEdit, QPath("mjscore.txt"));
    Type(*form, kGameCountEdit, "400");
    Type(*form, kByCountOutputEdit, QPath("piece.txt"));
    Type(*form, kGamesPerFileEdit, "10");
    OperationProgress::StopAtReportForTesting(30);
    Click(*form, kSplitByCountButton);
    QCOMPARE(Texts(), QStringList{U("中止しました")});
    int saved = 0;
    while (Exists(Path(qPrintable(QString("piece%1.txt").arg(saved + 1))))) ++saved;
    QVERIFY(saved > 5 && saved < 40);
    for (int p = 1; p <= saved; ++p) {
      const auto first = log.begin() + (p - 1) * 10 * 5;
      QCOMPARE(ReadFile(Path(qPrintable(QString("piece%1.txt").arg(p)))), Crlf(std::vector<std::string>(first, first + 50)));
    }
    QCOMPARE(QDir(dir->path().c_str()).entryList(QDir::Files | QDir::Hidden).size(), 3 + saved);
    textlog::TextWindow::SetChunkForTesting(0);
  }

  // While an operation runs, clicks and keys meant for the window are
  // dropped, not kept for later.
  void inputDuringAnOperationIsDropped() {
    WriteFile(Path("mjscore.txt"), Crlf(RankingGames(200)));
    textlog::TextWindow::SetChunkForTesting(1024);
    auto form = NewForm();
    form->show();
    Type(*form, kByCountLogEdit, QPath("mjscore.txt"));
    int acted = 0;
    OperationProgress::OnReportForTesting([&](int report) {
      if (report != 3) return;
      ++acted;
      Click(*form, kMergePageButton);                                     // a page button
      QTest::keyClick(ButtonOf(*form, kRenamePageButton), Qt::Key_Space);
    });
    Click(*form, kCountGamesButton);
    OperationProgress::OnReportForTesting({});
    textlog::TextWindow::SetChunkForTesting(0);
    QCOMPARE(acted, 1);
    QCOMPARE(EditOf(*form, kGameCountEdit)->text(), U("200"));
    QVERIFY(PageOf(*form, kByCountPage)->isVisible() || PageOf(*form, kSplitPage)->isVisible());
    QVERIFY(!PageOf(*form, kMergePage)->isVisible());
    QVERIFY(!PageOf(*form, kRenamePage)->isVisible());
    QVERIFY(form->isVisible());
    // Afterwards the window takes input again.
    Click(*form, kMergePageButton);
    QVERIFY(PageOf(*form, kMergePage)->isVisible());
  }

  // Closing the window during an operation stops it as キャンセル does, the
  // files as they were, then the window closes; so does a date field that
  // is no day keep 分割 from writing anything.
  void closingDuringAnOperationStopsItThenCloses() {
    WriteFile(Path("mjscore.txt"), Crlf(RankingGames(400)));
    WriteFile(Path("out.txt"), "earlier\r\n");
    textlog::TextWindow::SetChunkForTesting(1024);
    auto form = NewForm();
    form->show();
    AskForRankingGames(*form, true);
    // Closed as the window manager closes it, while the progress dialog
    // shows: a close request for a window that a modal window blocks is
    // dropped before it reaches the window, so no modal window may be open.
    bool closed_at_once = true, dialog_shown = false, blocked = true;
    OperationProgress::OnReportForTesting([&](int report) {
      if (report == 3) QThread::msleep(600);  // the dialog shows from half a second on
      if (report == 6) {
        auto* dialog = form->findChild<QProgressDialog*>("ProgressDialog");
        dialog_shown = dialog && dialog->isVisible();
        blocked = QGuiApplication::modalWindow() != nullptr;
        closed_at_once = form->windowHandle()->close();
      }
    });
    Click(*form, kSplitButton);
    OperationProgress::OnReportForTesting({});
    textlog::TextWindow::SetChunkForTesting(0);
    QVERIFY(dialog_shown);
    QVERIFY(!blocked);
    QVERIFY(!closed_at_once);
    QCOMPARE(Texts(), QStringList{U("中止しました")});
    QCOMPARE(ReadFile(Path("out.txt")), std::string("earlier\r\n"));
    QCOMPARE(QDir(dir->path().c_str()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"mjscore.txt", "out.txt", "pokunari_1.txt"}));
    QVERIFY(!form->isVisible());
  }

  // The progress dialog, once it shows, is the active window with キャンセル
  // focused and its bar called by the operation, so that a screen reader
  // announces it; it has no close box. Closing it as a window (Alt+F4 on
  // it) closes the window as the window's own close box does: the operation
  // stops, its message comes, then the window goes.
  void progressDialogIsAnnouncedAndAltF4OnItClosesTheWindow() {
    WriteFile(Path("mjscore.txt"), Crlf(RankingGames(400)));
    WriteFile(Path("out.txt"), "earlier\r\n");
    textlog::TextWindow::SetChunkForTesting(1024);
    auto form = NewForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    AskForRankingGames(*form, true);
    bool shown = false, active = false, focused = false, close_box = true;
    QString bar_name, bar_label;
    OperationProgress::OnReportForTesting([&](int report) {
      if (report == 3) QThread::msleep(600);  // the dialog shows from half a second on
      if (report != 8) return;
      auto* dialog = form->findChild<QProgressDialog*>("ProgressDialog");
      shown = dialog && dialog->isVisible();
      if (!shown) return;
      active = QApplication::activeWindow() == dialog;
      focused = QApplication::focusWidget() && QApplication::focusWidget() == OperationProgress::CancelButton(dialog);
      close_box = dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint);
      QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(dialog->findChild<QProgressBar*>());
      bar_name = bar->text(QAccessible::Name);
      for (const auto& [label, relation] : bar->relations(QAccessible::Label)) bar_label = label->text(QAccessible::Name);
      dialog->windowHandle()->close();  // as the window manager does for Alt+F4
    });
    Click(*form, kSplitButton);
    OperationProgress::OnReportForTesting({});
    textlog::TextWindow::SetChunkForTesting(0);
    QVERIFY(shown);
    QVERIFY(active);
    QVERIFY(focused);
    QVERIFY(!close_box);
    QCOMPARE(bar_name, U("条件分割"));
    QCOMPARE(bar_label, U("条件分割"));
    QCOMPARE(Texts(), QStringList{U("中止しました")});
    QCOMPARE(ReadFile(Path("out.txt")), std::string("earlier\r\n"));
    QVERIFY(!form->isVisible());
  }

  // Tab and Shift+Tab go round every page and back to its button, passing
  // the notes of pages 2 to 4 once: read-only text keeps no Tab. A focused
  // note shows its focus, and its caret moves line by line with the arrows.
  void tabGoesRoundEveryPageAndTheNotesShowTheirFocus() {
    auto form = NewForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    const int notes[] = {0, 0, kSizeTableMemo, kMergeNoteMemo, kRenameNoteMemo};
    for (int page = 1; page <= pokunari::kPanels; ++page) {
      for (const bool back : {false, true}) {
        Click(*form, page);
        QPushButton* button = ButtonOf(*form, page);
        button->setFocus();
        QCOMPARE(QApplication::focusWidget(), button);
        QMap<QWidget*, int> visits;
        bool round = false;
        for (int step = 0; step < 80 && !round; ++step) {
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
          QWidget* focus = QApplication::focusWidget();
          QVERIFY2(focus && focus->isVisible(), qPrintable(QString("page %1 step %2").arg(page).arg(step)));
          QVERIFY2(++visits[focus] == 1, qPrintable(focus->objectName()));
          round = focus == button;
        }
        QVERIFY2(round, qPrintable(QString("page %1").arg(page)));
        if (notes[page]) QCOMPARE(visits.value(Find<QPlainTextEdit>(*form, "Memo", notes[page])), 1);
      }
    }
    for (int memo = 1; memo <= pokunari::kMemos; ++memo) {
      auto* note = Find<QPlainTextEdit>(*form, "Memo", memo);
      Click(*form, note->parentWidget()->objectName().mid(5).toInt());
      ButtonOf(*form, kSplitPageButton)->setFocus();
      const QImage unfocused = note->grab().toImage();
      note->setFocus();
      QVERIFY(note->hasFocus());
      QVERIFY2(note->grab().toImage() != unfocused, qPrintable(note->objectName()));
      QCOMPARE(note->textCursor().blockNumber(), 0);
      QTest::keyClick(note, Qt::Key_Down);
      QTest::keyClick(note, Qt::Key_Down);
      QCOMPARE(note->textCursor().blockNumber(), 2);
      const QString text = note->toPlainText();
      QTest::keyClicks(note, "x");
      QCOMPARE(note->toPlainText(), text);
    }
  }

  void aDateThatIsNoDayIsRefused() {
    WriteFile(Path("mjscore.txt"), Crlf(RankingGames(3)));
    auto form = NewForm();
    form->show();
    AskForRankingGames(*form, false);
    DatePicker* picker = form->DateTimePicker1;
    picker->editor()->setFocus();
    picker->editor()->selectAll();
    QTest::keyClicks(picker->editor(), U("20160230"));
    Click(*form, kSplitButton);
    QCOMPARE(Texts(), QStringList{U("error: '2016/02/30' は日付または時刻ではありません")});
    QCOMPARE(picker->editor()->text(), U("2016/02/30"));
    QVERIFY(!Exists(Path("out.txt")));
    QVERIFY(!Exists(Path("pokunari_1.txt")));
  }

  // The other pages' buttons reach their operations with the fields as
  // typed, and what an operation changes shows in its field (the pages
  // themselves are tested without a window).
  void everyOperationButtonReachesItsPage() {
    WriteFile(Path("mjscore.txt"), Crlf(RankingGames(15)));
    WriteFile(Path("in.txt"), Crlf({"  [1]abc R1"}));
    auto form = NewForm();
    Type(*form, kByCountLogEdit, QPath("mjscore.txt"));
    Type(*form, kByCountOutputEdit, QPath("piece.txt"));
    Type(*form, kGamesPerFileEdit, "10");
    Click(*form, kCountGamesButton);
    QCOMPARE(EditOf(*form, kGameCountEdit)->text(), U("15"));
    Click(*form, kSplitByCountButton);
    Type(*form, kMergeLog1Edit, QPath("mjscore.txt"));
    Type(*form, kMergeLog2Edit, QPath("piece2.txt"));
    Type(*form, kMergeOutputEdit, QPath("merged.txt"));
    Click(*form, kCheckOrder1Button);
    Click(*form, kCheckOrder2Button);
    Click(*form, kMergeButton);
    Type(*form, kRenameLogEdit, QPath("in.txt"));
    Type(*form, kRenameOutputEdit, QPath("out.txt"));
    Type(*form, kOldNameEdit, "abc");
    Type(*form, kNewNameEdit, U("新名"));
    Click(*form, kRenameButton);
    QCOMPARE(Texts(), (QStringList{U("分割が終了しました。"), "list:", U("正規順に並んでます。OKです。"), "list:",
                                   U("正規順に並んでます。OKです。"), U("ソート終了"), U("HN 置換終了")}));
    QVERIFY(Exists(Path("piece2.txt")));
    QCOMPARE(ReadFile(Path("merged.txt")), ReadFile(Path("mjscore.txt")));
    QCOMPARE(ReadFile(Path("out.txt")), Crlf({"  [1]" + Sj("新名") + " R1"}));
    // A failure goes to the error box.
    shown.clear();
    Type(*form, kByCountLogEdit, QPath("missing.txt"));
    Click(*form, kCountGamesButton);
    QCOMPARE(Texts(), QStringList{"error: " + U("ファイル ") + QPath("missing.txt") + U(" は開けません（ファイルまたはフォルダーがありません）")});
    QCOMPARE(EditOf(*form, kGameCountEdit)->text(), U("15"));
  }

  void settingsFileBesideAPortableCopyElseInTheConfigFolder() {
    const QString config = QPath("config/pokunari");
    // A folder it may write (the build folder): beside the executable.
    QCOMPARE(TForm1::SettingsFileFor(QString::fromStdString(dir->path()), config), QPath("pokunari_1.txt"));
    // The install prefix's bin folder, or one it cannot write: the user's
    // configuration folder.
    QCOMPARE(TForm1::SettingsFileFor(POKUNARI_INSTALL_BINDIR, config), config + "/pokunari_1.txt");
    QCOMPARE(TForm1::SettingsFileFor(QPath("not-there"), config), config + "/pokunari_1.txt");

    // The configuration folder is made when the page is first remembered,
    // and read back at the next start.
    WriteFile(Path("mjscore.txt"), Crlf(ShortGame("東風戦：ランキング卓", "2016/01/02 10:00", "[1]a R1")));
    {
      TForm1 form(nullptr, config + "/pokunari_1.txt");
      Type(form, kSplitLogEdit, QPath("mjscore.txt"));
      Type(form, kSplitOutputEdit, QPath("out.txt"));
      Type(form, kFirstUserNameEdit + 1, "remembered");
      CheckBoxOf(form, kRankingTableCheckBox)->setChecked(true);
      Click(form, kSplitButton);
    }
    TForm1 again(nullptr, config + "/pokunari_1.txt");
    QCOMPARE(EditOf(again, kFirstUserNameEdit + 1)->text(), U("remembered"));
    QVERIFY(Exists(Path("config/pokunari/pokunari_1.txt")));
  }

  void hostileTextInEveryFieldAndEveryButton() {
    QString long_text;
    long_text.fill(QChar(0x3042), 100 * 1024);  // 100 K of あ
    const QString texts[] = {
        QString::fromUtf8("\x01\x02\t\n\r\x7f\x1b[2J"),
        QString::fromUtf8("😀🀄 \xe2\x80\xae\xef\xbf\xbf"),
        QString(QChar(0xD800)) + "x",  // a lone surrogate
        long_text,
        QString("$FFFFFFFF"),
        QString("/"),
    };
    for (const QString& text : texts) {
      auto form = NewForm();
      for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
        if (edit->objectName().startsWith("Edit")) edit->setText(text);
      }
      for (QCheckBox* box : form->findChildren<QCheckBox*>()) box->setChecked(true);
      for (int b = 1; b <= pokunari::kButtons; ++b) {
        OpenDialog::SetNextAnswer(std::nullopt);
        Click(*form, b);
      }
      OpenDialog::SetNextAnswer(std::nullopt);
      // Every button answered with a message or a failure in a box; none
      // wrote anything where the test runs.
      QVERIFY(!shown.empty());
      QVERIFY(testing_support::ListFolder(dir->path()).empty());
      shown.clear();
    }
  }
};

QTEST_MAIN(TestWindow)
#include "shell_test.moc"
