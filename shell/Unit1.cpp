#include "shell/Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "operations/conditional_split.h"
#include "operations/merge.h"
#include "operations/replace_handle_name.h"
#include "operations/split_by_count.h"
#include "operations/window_page.h"
#include "shell/DatePicker.h"
#include "shell/DefaultPaths.h"
#include "shell/Dialogs.h"
#include "shell/OperationProgress.h"
#include "shell/PathField.h"
#include "textlog/cp932.h"
#include "textlog/date_time.h"
#include "textlog/failure.h"
#include "textlog/progress.h"

namespace {

using textlog::DateTime;

// Field texts cross into the core here: names and numbers as CP932, paths as
// the file system's bytes.
QString FromCp932(const std::string& bytes) { return QString::fromStdString(textlog::Cp932ToUtf8(bytes)); }
std::optional<std::string> NameBytes(const QLineEdit* field) {
  return textlog::Utf8ToCp932(field->text().toStdString());
}
std::string Cp932Text(const QLineEdit* field) { return textlog::Utf8ToCp932Lossy(field->text().toStdString()); }
std::string PathBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }
std::string PathBytes(const QLineEdit* field) { return PathBytes(field->text()); }

const QDate kDayZero(1899, 12, 30);

DateTime ToValue(const QDateTime& at) {
  return static_cast<DateTime>(kDayZero.daysTo(at.date())) + at.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime FromValue(DateTime value) {
  const double day = std::floor(value);
  long long ms = std::llround((value - day) * 86400000.0);
  long long days = static_cast<long long>(day);
  if (ms >= 86400000) {
    ++days;
    ms -= 86400000;
  }
  return QDateTime(kDayZero.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

// Shows an operation's messages in message boxes, with the normal cursor
// while a box is open.
class WindowSink : public pokunari::MessageSink {
 public:
  explicit WindowSink(QWidget* window) : window_(window) {}
  void Show(const std::string& text) override {
    QApplication::restoreOverrideCursor();
    MessageBoxes::Info(window_, QString::fromStdString(text));
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }

 private:
  QWidget* window_;
};

QString Lines(std::span<const char* const> lines) {
  QStringList list;
  for (const char* line : lines) list << QString::fromUtf8(line);
  return list.join('\n');
}

template <typename T>
T* Named(T* widget, const QString& name, const QRect& geometry) {
  widget->setObjectName(name);
  widget->setGeometry(geometry);
  return widget;
}

}  // namespace

TForm1::TForm1(QWidget* parent, QString settings_file)
    : QWidget(parent), settings_file_(settings_file.isEmpty() ? DefaultSettingsFile() : settings_file) {
  setObjectName("Form1");
  setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
  setWindowTitle(QString::fromUtf8("ぽくなりくん vol.10") + QString(68, ' ') + QString::fromUtf8("もりのおと"));
  QFont font;
  // ＭＳ Ｐゴシック where it exists; IPAPGothic has the same metrics.
  font.setFamilies({QString::fromUtf8("ＭＳ Ｐゴシック"), "MS PGothic", "IPAPGothic", "IPAexGothic", "Noto Sans CJK JP"});
  font.setPixelSize(12);
  setFont(font);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  // The window measures 537 x 396 with its frame; 529 x 369 inside.
  move(187, 128);
  setFixedSize(529, 369);

  OpenDialog1 = new OpenDialog(this);
  OpenDialog1->setObjectName("OpenDialog1");
  OpenDialog2 = new OpenDialog(this);
  OpenDialog2->setObjectName("OpenDialog2");

  const char* const page_captions[] = {"", "条件分割", "試合数分割", "mjscore 結合", "HN 置換"};
  for (int i = 1; i <= 4; ++i) {
    Button[i] = Named(new QPushButton(QString::fromUtf8(page_captions[i]), this), QString("Button%1").arg(i),
                      QRect(88 * (i - 1), 0, 89, 25));
    Panel[i] = Named(new QFrame(this), QString("Panel%1").arg(i), QRect(0, 24, 529, 345));
    Panel[i]->setFrameStyle(i < 4 ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
  }
  BuildPage1();
  BuildPage2();
  BuildPage3();
  BuildPage4();

  // Return on a focused button presses it, as Space does.
  for (QPushButton* button : Button) {
    if (button) button->installEventFilter(this);
  }
  for (int i = 1; i <= 4; ++i) Button[i]->setCheckable(true);

  connect(Button[1], &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button[2], &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button[3], &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Button[4], &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(Button[5], &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(Button[6], &QPushButton::clicked, this, &TForm1::Button6Click);
  connect(Button[7], &QPushButton::clicked, this, &TForm1::Button7Click);
  connect(Button[8], &QPushButton::clicked, this, &TForm1::Button8Click);
  connect(Button[9], &QPushButton::clicked, this, &TForm1::Button9Click);
  connect(Button[10], &QPushButton::clicked, this, &TForm1::Button10Click);
  connect(Button[11], &QPushButton::clicked, this, &TForm1::Button11Click);
  connect(Button[12], &QPushButton::clicked, this, &TForm1::Button12Click);
  connect(Button[13], &QPushButton::clicked, this, &TForm1::Button13Click);
  connect(Button[14], &QPushButton::clicked, this, &TForm1::Button14Click);
  connect(Button[15], &QPushButton::clicked, this, &TForm1::Button15Click);
  connect(Button[16], &QPushButton::clicked, this, &TForm1::Button16Click);
  connect(Button[17], &QPushButton::clicked, this, &TForm1::Button17Click);
  connect(Button[18], &QPushButton::clicked, this, &TForm1::Button18Click);
  connect(Button[19], &QPushButton::clicked, this, &TForm1::Button19Click);
  connect(Button[20], &QPushButton::clicked, this, &TForm1::Button20Click);

  ShowPage(Panel[1]);
  FormCreate();
}

QString TForm1::SettingsFileFor(const QString& executable_folder, const QString& config_folder) {
  // A portable copy (a folder it may write, as the build folder) keeps the
  // file beside the executable; an installed one keeps it in the user's
  // configuration folder.
  const bool installed = QFileInfo(executable_folder).canonicalFilePath() ==
                             QFileInfo(QStringLiteral(POKUNARI_INSTALL_BINDIR)).canonicalFilePath() ||
                         !QFileInfo(executable_folder).isWritable();
  return (installed ? config_folder : executable_folder) + "/" + QString::fromLatin1(pokunari::kSettingsFileName);
}

QString TForm1::DefaultSettingsFile() {
  return SettingsFileFor(QCoreApplication::applicationDirPath(),
                         QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

// Control factories: each control gets its window name as object name.
#define BUTTON(n, parent, caption, x, y, w, h) \
  Button[n] = Named(new QPushButton(QString::fromUtf8(caption), parent), "Button" #n, QRect(x, y, w, h))
#define EDIT(n, type, parent, text, x, y, w, h) \
  Edit[n] = Named(new type(QString::fromUtf8(text), parent), "Edit" #n, QRect(x, y, w, h))
#define PATH(n, parent, text, x, y, w, h) \
  Edit[n] = Named(new PathField(text, parent), "Edit" #n, QRect(x, y, w, h))
#define CHECK(n, parent, caption, x, y, w) \
  CheckBox[n] = Named(new QCheckBox(QString::fromUtf8(caption), parent), "CheckBox" #n, QRect(x, y, w, 17))
#define GROUP(n, parent, caption, x, y, w, h) \
  GroupBox[n] = Named(new QGroupBox(QString::fromUtf8(caption), parent), "GroupBox" #n, QRect(x, y, w, h))
#define LABEL(n, parent, caption, x, y, w) \
  Label[n] = Named(new QLabel(QString::fromUtf8(caption), parent), "Label" #n, QRect(x, y, w, 16))

void TForm1::BuildPage1() {
  QFrame* page = Panel[1];
  GROUP(5, page, "対戦・卓種類", 8, 2, 513, 114);
  GROUP(1, GroupBox[5], "東風荘", 8, 16, 160, 92);
  GROUP(2, GroupBox[5], "第二東風荘", 176, 16, 160, 92);
  GROUP(3, GroupBox[5], "第三東風荘", 344, 16, 161, 92);
  const auto& kinds = pokunari::TableKinds();
  for (int k = 1; k <= pokunari::kTableKindCount; ++k) {
    const int group = k <= 5 ? 1 : k <= 10 ? 2 : 3;
    const int row = k <= 5 ? k - 1 : k <= 10 ? k - 6 : k - 11;
    CheckBox[k] = Named(new QCheckBox(QString::fromUtf8(std::string(kinds[k - 1].caption)), GroupBox[group]),
                        QString("CheckBox%1").arg(k), QRect(10, 16 + 15 * row, 145, 16));
  }

  GROUP(7, page, "ユーザー名", 8, 118, 268, 126);
  for (int i = 0; i < 8; ++i) {
    const int n = 2 + i;
    Edit[n] = Named(new QLineEdit(QString::fromUtf8("/未使用"), GroupBox[7]), QString("Edit%1").arg(n),
                    QRect(i < 4 ? 8 : 136, 18 + 22 * (i % 4), 124, 20));
  }
  CHECK(16, GroupBox[7], "任意のユーザー名", 8, 105, 250);

  GROUP(4, page, "その他", 282, 118, 239, 44);
  EDIT(1, QLineEdit, GroupBox[4], "キーワード", 8, 17, 118, 20);
  Edit[1]->setEnabled(false);
  ComboBox1 = Named(new QComboBox(GroupBox[4]), "ComboBox1", QRect(132, 17, 99, 20));
  ComboBox1->addItems({QString::fromUtf8("含まれない"), QString::fromUtf8("含まれる")});
  ComboBox1->setCurrentIndex(0);
  ComboBox1->setEnabled(false);

  GROUP(6, page, "期間", 282, 164, 239, 80);
  auto picker = [](QWidget* parent, const char* name, int x, const QTime& time) {
    return Named(new DatePicker(time, parent), name, QRect(x, 18, 100, 22));
  };
  DateTimePicker1 = picker(GroupBox[6], "DateTimePicker1", 8, QTime(17, 19, 4));
  LABEL(1, GroupBox[6], "～", 112, 21, 14);
  DateTimePicker2 = picker(GroupBox[6], "DateTimePicker2", 130, QTime(17, 19, 17));
  CHECK(15, GroupBox[6], "全期間", 8, 50, 120);

  GROUP(8, page, "ファイル", 8, 248, 340, 90);
  LABEL(2, GroupBox[8], "mjscore", 8, 24, 48);
  PATH(10, GroupBox[8], defaults_.log, 60, 21, 212, 20);
  BUTTON(5, GroupBox[8], "参照", 278, 20, 54, 22);
  LABEL(3, GroupBox[8], "保存先", 8, 58, 48);
  PATH(11, GroupBox[8], defaults_.output, 60, 55, 212, 20);
  BUTTON(6, GroupBox[8], "参照", 278, 54, 54, 22);

  GROUP(9, page, "オプション", 354, 248, 167, 44);
  CHECK(17, GroupBox[9], "途中終了はコピーしない", 8, 19, 155);
  BUTTON(7, page, "分割", 354, 298, 167, 40);
}

void TForm1::BuildPage2() {
  QFrame* page = Panel[2];
  GROUP(10, page, "mjscore", 8, 4, 513, 74);
  PATH(12, GroupBox[10], defaults_.log, 8, 18, 434, 20);
  BUTTON(8, GroupBox[10], "参照", 450, 17, 55, 22);
  BUTTON(9, GroupBox[10], "上の mjscore の試合数をチェック", 8, 44, 220, 24);
  EDIT(13, QLineEdit, GroupBox[10], "0", 236, 46, 90, 20);

  GROUP(11, page, "保存", 8, 82, 330, 86);
  PATH(14, GroupBox[11], defaults_.output, 8, 20, 250, 20);
  BUTTON(10, GroupBox[11], "参照", 266, 19, 56, 22);
  LABEL(4, GroupBox[11], "１つのファイルに保存される試合数＝", 8, 55, 206);
  EDIT(15, QLineEdit, GroupBox[11], "1000", 216, 52, 70, 20);

  GROUP(12, page, "分割実行", 344, 82, 177, 86);
  LABEL(6, GroupBox[12], "作成されるファイルの数", 8, 18, 160);
  LABEL(7, GroupBox[12], "（＝試合数/分割試合数）", 8, 34, 160);
  BUTTON(11, GroupBox[12], "分割実行", 8, 54, 161, 26);

  Memo[1] = Named(new QPlainTextEdit(Lines(pokunari::SizeTableNote()), page), "Memo1", QRect(8, 174, 513, 163));
  Memo[1]->setReadOnly(true);
  Memo[1]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TForm1::BuildPage3() {
  QFrame* page = Panel[3];
  const struct {
    int group, edit, choose, check;
    const char* caption;
    QString text;
  } inputs[] = {{13, 16, 13, 16, "結合mjscore1", defaults_.log}, {14, 17, 14, 17, "結合mjscore2", QString()}};
  for (int i = 0; i < 2; ++i) {
    const auto& in = inputs[i];
    GroupBox[in.group] = Named(new QGroupBox(QString::fromUtf8(in.caption), page), QString("GroupBox%1").arg(in.group),
                               QRect(8, 4 + 54 * i, 513, 50));
    Edit[in.edit] = Named(new PathField(in.text, GroupBox[in.group]),
                          QString("Edit%1").arg(in.edit), QRect(8, 19, 336, 20));
    Button[in.choose] = Named(new QPushButton(QString::fromUtf8("参照"), GroupBox[in.group]),
                              QString("Button%1").arg(in.choose), QRect(350, 18, 56, 22));
    Button[in.check] = Named(new QPushButton(QString::fromUtf8("正規順チェック"), GroupBox[in.group]),
                             QString("Button%1").arg(in.check), QRect(412, 18, 93, 22));
  }
  GROUP(15, page, "保存先", 8, 112, 513, 50);
  EDIT(18, PathField, GroupBox[15], "", 8, 19, 336, 20);
  BUTTON(15, GroupBox[15], "参照", 350, 18, 56, 22);
  GROUP(16, page, "mjscore結合", 8, 166, 513, 50);
  BUTTON(12, GroupBox[16], "mjscore結合実行", 8, 17, 497, 26);
  Memo[2] = Named(new QPlainTextEdit(Lines(pokunari::MergeNote()), page), "Memo2", QRect(8, 222, 513, 115));
  Memo[2]->setReadOnly(true);
}

void TForm1::BuildPage4() {
  QFrame* page = Panel[4];
  GROUP(17, page, "ロードファイル　＆　置換対象ＨＮ", 8, 4, 513, 76);
  PATH(19, GroupBox[17], defaults_.log, 8, 19, 434, 20);
  BUTTON(18, GroupBox[17], "参照", 450, 18, 55, 22);
  LABEL(5, GroupBox[17], "HN", 8, 50, 20);
  EDIT(21, QLineEdit, GroupBox[17], "", 32, 47, 150, 20);
  GROUP(18, page, "セーブファイル　＆　置換ＨＮ", 8, 84, 513, 76);
  PATH(20, GroupBox[18], defaults_.output, 8, 19, 434, 20);
  BUTTON(19, GroupBox[18], "参照", 450, 18, 55, 22);
  LABEL(8, GroupBox[18], "HN", 8, 50, 20);
  EDIT(22, QLineEdit, GroupBox[18], "", 32, 47, 150, 20);
  GROUP(19, page, "ＨＮ　置換", 8, 164, 513, 50);
  BUTTON(20, GroupBox[19], "ＨＮ 置換", 8, 17, 497, 26);
  Memo[3] = Named(new QPlainTextEdit(Lines(pokunari::RenameNote()), page), "Memo3", QRect(8, 220, 513, 117));
  Memo[3]->setReadOnly(true);
}

#undef BUTTON
#undef EDIT
#undef PATH
#undef CHECK
#undef GROUP
#undef LABEL

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      button->animateClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::FormCreate() {
  pokunari::SplitPageFields fields = SplitPage();
  try {
    pokunari::LoadSplitPage(PathBytes(settings_file_), fields, textlog::Now());
  } catch (const textlog::Failure& failure) {
    SetSplitPage(fields);  // what was read so far stays
    MessageBoxes::Error(this, QString::fromStdString(failure.message()));
    return;
  }
  SetSplitPage(fields);
}

pokunari::SplitPageFields TForm1::SplitPage() const {
  pokunari::SplitPageFields fields;
  fields.input_path = Cp932Text(Edit[10]);
  fields.output_path = Cp932Text(Edit[11]);
  fields.period_start = ToValue(DateTimePicker1->dateTime());
  fields.period_end = ToValue(DateTimePicker2->dateTime());
  for (int i = 0; i < pokunari::kUserNameCount; ++i) fields.names[static_cast<std::size_t>(i)] = Cp932Text(Edit[2 + i]);
  return fields;
}

void TForm1::SetSplitPage(const pokunari::SplitPageFields& fields) {
  Edit[10]->setText(FromCp932(fields.input_path));
  Edit[11]->setText(FromCp932(fields.output_path));
  DateTimePicker1->setDateTime(FromValue(fields.period_start));
  DateTimePicker2->setDateTime(FromValue(fields.period_end));
  for (int i = 0; i < pokunari::kUserNameCount; ++i) Edit[2 + i]->setText(FromCp932(fields.names[static_cast<std::size_t>(i)]));
}

void TForm1::ShowPage(QFrame* page) {
  for (int i = 1; i <= 4; ++i) {
    Panel[i]->setVisible(Panel[i] == page);
    Button[i]->setChecked(Panel[i] == page);  // the shown page's button looks pressed
  }
}

QPoint TForm1::PlaceWithin(const QRect& available, const QSize& frame, const QPoint& wanted) {
  const pokunari::Place at =
      pokunari::PlaceWithin(available.left(), available.top(), available.right() + 1, available.bottom() + 1,
                            frame.width(), frame.height(), wanted.x(), wanted.y());
  return {at.x, at.y};
}

void TForm1::PlaceOnScreen() {
  const QScreen* on = screen();
  if (!on) return;
  // The frame is known only once the window manager has framed the window;
  // until then, the original's frame: 537 x 396 in all.
  const QSize frame = frameGeometry().size().expandedTo(QSize(537, 396));
  move(PlaceWithin(on->availableGeometry(), frame, QPoint(187, 128)));
}

void TForm1::Button1Click() { ShowPage(Panel[1]); }
void TForm1::Button2Click() { ShowPage(Panel[2]); }
void TForm1::Button3Click() { ShowPage(Panel[3]); }
void TForm1::Button4Click() { ShowPage(Panel[4]); }

void TForm1::Choose(OpenDialog* dialog, QLineEdit* field, bool propose_field, OpenDialog::Purpose purpose) {
  if (propose_field) dialog->FileName = field->text();
  if (dialog->Execute(this, purpose)) field->setText(dialog->FileName);
}

// Log fields open a file; output fields save one.
void TForm1::Button5Click() { Choose(OpenDialog1, Edit[10], true, OpenDialog::Purpose::kOpen); }
void TForm1::Button6Click() { Choose(OpenDialog2, Edit[11], true, OpenDialog::Purpose::kSave); }
void TForm1::Button8Click() { Choose(OpenDialog1, Edit[12], false, OpenDialog::Purpose::kOpen); }
void TForm1::Button10Click() { Choose(OpenDialog1, Edit[14], false, OpenDialog::Purpose::kSave); }
void TForm1::Button13Click() { Choose(OpenDialog1, Edit[16], false, OpenDialog::Purpose::kOpen); }
void TForm1::Button14Click() { Choose(OpenDialog1, Edit[17], false, OpenDialog::Purpose::kOpen); }
void TForm1::Button15Click() { Choose(OpenDialog1, Edit[18], false, OpenDialog::Purpose::kSave); }
void TForm1::Button18Click() { Choose(OpenDialog1, Edit[19], false, OpenDialog::Purpose::kOpen); }
void TForm1::Button19Click() { Choose(OpenDialog1, Edit[20], false, OpenDialog::Purpose::kSave); }

void TForm1::Run(const QString& name, const std::function<void(pokunari::Progress*)>& operation) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString failure;
  bool stopped = false;
  try {
    OperationProgress progress(this, name);
    operation(&progress);
  } catch (const textlog::Stopped&) {
    stopped = true;
  } catch (const textlog::Failure& f) {
    failure = QString::fromStdString(f.message());
  } catch (const std::exception& e) {
    failure = QString::fromLocal8Bit(e.what());
  }
  QApplication::restoreOverrideCursor();
  // Stopped by the user: said once, as a message rather than an error.
  if (stopped) MessageBoxes::Info(this, QString::fromStdString(textlog::Stopped().message()));
  if (!failure.isEmpty()) MessageBoxes::Error(this, failure);
}

void TForm1::Button7Click() {
  Run(QString::fromUtf8("条件分割"), [this](pokunari::Progress* progress) {
    pokunari::SplitRequest request;
    request.input_path = PathBytes(Edit[10]);
    request.output_path = PathBytes(Edit[11]);
    for (int k = 1; k <= pokunari::kTableKindCount; ++k) request.kinds[static_cast<std::size_t>(k - 1)] = CheckBox[k]->isChecked();
    for (int i = 0; i < pokunari::kUserNameCount; ++i) request.names[static_cast<std::size_t>(i)] = NameBytes(Edit[2 + i]);
    request.any_user = CheckBox[16]->isChecked();
    request.period_start = ToValue(DateTimePicker1->dateTime());
    request.period_end = ToValue(DateTimePicker2->dateTime());
    request.whole_period = CheckBox[15]->isChecked();
    request.complete_only = CheckBox[17]->isChecked();

    WindowSink sink(this);
    pokunari::RunSplitPage(request, SplitPage(), PathBytes(settings_file_), sink, progress);
  });
}

void TForm1::Button9Click() {
  Run(QString::fromUtf8("試合数チェック"), [this](pokunari::Progress* progress) {
    Edit[13]->setText(QString::number(pokunari::CountGames(PathBytes(Edit[12]), -1, progress)));
  });
}

void TForm1::Button11Click() {
  Run(QString::fromUtf8("試合数分割"), [this](pokunari::Progress* progress) {
    WindowSink sink(this);
    pokunari::SplitByCount(Cp932Text(Edit[13]), Cp932Text(Edit[15]), PathBytes(Edit[14]), PathBytes(Edit[12]), sink,
                           progress);
  });
}

void TForm1::Button12Click() {
  Run(QString::fromUtf8("mjscore結合"), [this](pokunari::Progress* progress) {
    WindowSink sink(this);
    pokunari::MergeScoreLogs(PathBytes(Edit[16]), PathBytes(Edit[17]), PathBytes(Edit[18]), sink, progress);
  });
}

void TForm1::Button16Click() {
  Run(QString::fromUtf8("正規順チェック"), [this](pokunari::Progress* progress) {
    WindowSink sink(this);
    pokunari::CheckOrder(PathBytes(Edit[16]), sink, progress);
  });
}

void TForm1::Button17Click() {
  Run(QString::fromUtf8("正規順チェック"), [this](pokunari::Progress* progress) {
    WindowSink sink(this);
    pokunari::CheckOrder(PathBytes(Edit[17]), sink, progress);
  });
}

void TForm1::Button20Click() {
  Run(QString::fromUtf8("ＨＮ 置換"), [this](pokunari::Progress* progress) {
    WindowSink sink(this);
    pokunari::ReplaceHandleName(NameBytes(Edit[21]), NameBytes(Edit[22]), PathBytes(Edit[19]), PathBytes(Edit[20]), sink,
                                progress);
  });
}
