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

#include "shell/Accessibility.h"
#include "shell/DatePicker.h"
#include "shell/DefaultPaths.h"
#include "shell/Dialogs.h"
#include "shell/OperationProgress.h"
#include "shell/PathField.h"
#include "operations/settings.h"
#include "textlog/date_time.h"
#include "window/accessible_names.h"
#include "window/layout.h"

namespace {

using textlog::DateTime;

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

QString Lines(std::span<const char* const> lines) {
  QStringList list;
  for (const char* line : lines) list << QString::fromUtf8(line);
  return list.join('\n');
}

// The busy cursor, from before the progress is made until after it is gone.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

class BusyProgress : public pokunari::Progress {
 public:
  BusyProgress(QWidget* window, const QString& name, std::function<void()> on_close)
      : progress_(window, name, std::move(on_close)) {}
  bool Continue(std::uint64_t done, std::uint64_t total) override { return progress_.Continue(done, total); }

 private:
  BusyCursor cursor_;
  OperationProgress progress_;
};

}  // namespace

// The window's side of the pages: message boxes (with the normal cursor
// while one is open) and the progress of a long operation.
class TForm1::FrontEnd : public pokunari::FrontEnd {
 public:
  explicit FrontEnd(TForm1* window) : window_(window) {}
  void Tell(const std::string& text) override {
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy) QApplication::restoreOverrideCursor();
    MessageBoxes::Info(window_, QString::fromStdString(text));
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  void Fail(const std::string& text) override { MessageBoxes::Error(window_, QString::fromStdString(text)); }
  bool List(const std::vector<std::string>& lines, const std::string& offer) override {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines) texts << QString::fromStdString(line);
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy) QApplication::restoreOverrideCursor();
    const bool pressed = ListBoxes::Show(window_, texts, QString::fromStdString(offer));
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    return pressed;
  }
  bool ChooseOutput(const std::string& proposed, std::string* chosen) override {
    // A dialog of its own: the page's dialogs keep what they proposed.
    OpenDialog dialog;
    dialog.FileName = QFile::decodeName(QByteArray::fromStdString(proposed));
    if (!dialog.Execute(window_, OpenDialog::Purpose::kSave)) return false;
    *chosen = QFile::encodeName(dialog.FileName).toStdString();
    return true;
  }
  void Announce(const std::string& text) override { ::Announce(window_, QString::fromStdString(text)); }
  std::unique_ptr<pokunari::Progress> Busy(const std::string& name) override {
    return std::make_unique<BusyProgress>(window_, QString::fromStdString(name),
                                          [window = window_] { window->close_when_done_ = true; });
  }

 private:
  TForm1* window_;
};

TForm1::TForm1(QWidget* parent, QString settings_file) : QWidget(parent), front_end_(std::make_unique<FrontEnd>(this)) {
  UseAccessibleRoles();
  pages_ = std::make_unique<pokunari::Pages>(
      *front_end_, QFile::encodeName(settings_file.isEmpty() ? DefaultSettingsFile() : settings_file).toStdString());
  setObjectName("Form1");
  setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
  setWindowTitle(QString::fromUtf8(pokunari::kWindowTitle));
  setAccessibleName(QString::fromStdString(pokunari::AccessibleWindowName()));
  QFont font;
  // ＭＳ Ｐゴシック where it exists; IPAPGothic has the same metrics.
  font.setFamilies({QString::fromUtf8("ＭＳ Ｐゴシック"), "MS PGothic", "IPAPGothic", "IPAexGothic", "Noto Sans CJK JP"});
  font.setPixelSize(12);
  setFont(font);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  // The window measures 537 x 396 with its frame; 529 x 369 inside.
  move(pokunari::kFormLeft, pokunari::kFormTop);
  setFixedSize(pokunari::kFormWidth, pokunari::kFormHeight);

  OpenDialog1 = new OpenDialog(this);
  OpenDialog1->setObjectName("OpenDialog1");
  OpenDialog2 = new OpenDialog(this);
  OpenDialog2->setObjectName("OpenDialog2");

  Build();
  NameControls(*this);
  WriteForm(pokunari::DefaultForm(QFile::encodeName(defaults_.log).toStdString(),
                                  QFile::encodeName(defaults_.output).toStdString()));

  // Return on a focused button presses it, as Space does.
  for (QPushButton* button : Button) {
    if (button) button->installEventFilter(this);
  }
  // The page buttons are one choice of four: a screen reader hears them as
  // such, and its action on one shows that page as a click does (the
  // shown page's button cannot be unticked).
  for (int i = 1; i <= pokunari::kPanels; ++i) {
    QPushButton* page = Button[static_cast<std::size_t>(i)];
    page->setCheckable(true);
    page->setAutoExclusive(true);
    connect(page, &QPushButton::toggled, this, [this, i](bool checked) {
      if (checked) ShowPage(i);
    });
  }

  for (const pokunari::ButtonAction& action : pokunari::ButtonActions()) {
    connect(Button[static_cast<std::size_t>(action.button)], &QPushButton::clicked, this,
            [this, button = action.button] { Click(button); });
  }

  ShowPage(pokunari::kSplitPage);
  FormCreate();
}

TForm1::~TForm1() = default;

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

void TForm1::Build() {
  using K = pokunari::ControlKind;
  const pokunari::Form defaults = pokunari::DefaultForm("", "");
  for (const pokunari::ControlSpec& c : pokunari::Layout()) {
    QWidget* parent = c.page == 0 ? static_cast<QWidget*>(this)
                      : c.group == 0 ? static_cast<QWidget*>(Panel[static_cast<std::size_t>(c.page)])
                                     : static_cast<QWidget*>(GroupBox[static_cast<std::size_t>(c.group)]);
    const QString caption = QString::fromUtf8(c.caption);
    const std::size_t n = static_cast<std::size_t>(c.number);
    QWidget* made = nullptr;
    QString name;
    switch (c.kind) {
      case K::kPanel:
        made = Panel[n] = new QFrame(parent);
        // (The last page alone has no frame.)
        Panel[n]->setFrameStyle(n != pokunari::kRenamePage ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
        name = "Panel";
        break;
      case K::kButton:
        made = Button[n] = new QPushButton(caption, parent);
        name = "Button";
        break;
      case K::kCheckBox:
        made = CheckBox[n] = new QCheckBox(caption, parent);
        name = "CheckBox";
        break;
      case K::kGroupBox:
        made = GroupBox[n] = new QGroupBox(caption, parent);
        name = "GroupBox";
        break;
      case K::kLabel:
        made = Label[n] = new QLabel(caption, parent);
        name = "Label";
        break;
      case K::kEdit:
        made = Edit[n] = new QLineEdit(parent);
        Edit[n]->setPlaceholderText(caption);
        name = "Edit";
        break;
      case K::kPathEdit:
        made = Edit[n] = new PathField(QString(), parent);
        name = "Edit";
        break;
      case K::kMemo:
        made = Memo[n] = new QPlainTextEdit(Lines(pokunari::Note(c.number)), parent);
        Memo[n]->setReadOnly(true);
        // Read-only text: Tab moves on; the arrows move a caret through it,
        // line by line, and a frame in the highlight colour shows its focus.
        Memo[n]->setTabChangesFocus(true);
        Memo[n]->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        Memo[n]->setStyleSheet("QPlainTextEdit:focus { border: 2px solid palette(highlight); }");
        if (n == pokunari::kSizeTableMemo) Memo[n]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        name = "Memo";
        break;
      case K::kComboBox:
        made = ComboBox1 = new QComboBox(parent);
        ComboBox1->addItems({QString::fromUtf8("含まれない"), QString::fromUtf8("含まれる")});
        name = "ComboBox";
        break;
      case K::kDatePicker: {
        // Each picker holds its own time of day beside the day it shows.
        const bool start = n == pokunari::kPeriodStartPicker;
        const DateTime value = start ? defaults.DateTimePicker1 : defaults.DateTimePicker2;
        DatePicker* picker = new DatePicker(FromValue(value).time(), parent);
        (start ? DateTimePicker1 : DateTimePicker2) = picker;
        made = picker;
        name = "DateTimePicker";
        break;
      }
    }
    made->setObjectName(name + QString::number(c.number));
    made->setGeometry(c.box.x, c.box.y, c.box.w, c.box.h);
    made->setEnabled(c.enabled);
  }
}

pokunari::Form TForm1::ReadForm() const {
  pokunari::Form form;
  for (std::size_t n = 1; n < Edit.size(); ++n) form.Edit[n] = QFile::encodeName(Edit[n]->text()).toStdString();
  for (std::size_t n = 1; n < CheckBox.size(); ++n) form.CheckBox[n] = CheckBox[n]->isChecked();
  DatePicker* const pickers[] = {nullptr, DateTimePicker1, DateTimePicker2};
  for (std::size_t n : {pokunari::kPeriodStartPicker, pokunari::kPeriodEndPicker}) {
    pickers[n]->Commit();
    form.InvalidDate[n] = pickers[n]->invalidText().toStdString();
  }
  form.DateTimePicker1 = ToValue(DateTimePicker1->dateTime());
  form.DateTimePicker2 = ToValue(DateTimePicker2->dateTime());
  form.ComboBox1 = ComboBox1->currentIndex();
  return form;
}

void TForm1::WriteForm(const pokunari::Form& form) {
  // Only what differs: a field keeps its cursor and undo history.
  for (std::size_t n = 1; n < Edit.size(); ++n) {
    const QString text = QFile::decodeName(QByteArray::fromStdString(form.Edit[n]));
    if (Edit[n]->text() != text) Edit[n]->setText(text);
  }
  for (std::size_t n = 1; n < CheckBox.size(); ++n) CheckBox[n]->setChecked(form.CheckBox[n]);
  if (ToValue(DateTimePicker1->dateTime()) != form.DateTimePicker1) DateTimePicker1->setDateTime(FromValue(form.DateTimePicker1));
  if (ToValue(DateTimePicker2->dateTime()) != form.DateTimePicker2) DateTimePicker2->setDateTime(FromValue(form.DateTimePicker2));
  ComboBox1->setCurrentIndex(form.ComboBox1);
}

void TForm1::Press(void (pokunari::Pages::*click)(pokunari::Form&)) {
  pokunari::Form form = ReadForm();
  ((*pages_).*click)(form);
  WriteForm(form);
  // Closed while the operation ran: it has stopped, and the window goes.
  if (close_when_done_) {
    close_when_done_ = false;
    close();
  }
}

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

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The focused control shows its focus from the start, not only once Tab
  // has moved it (Qt's styles draw it only after a focus change by the
  // keyboard, which showing a window forgets).
  setAttribute(Qt::WA_KeyboardFocusChange);
}

void TForm1::FormCreate() { Press(&pokunari::Pages::FormCreate); }

void TForm1::ShowPage(int page) {
  for (int i = 1; i <= pokunari::kPanels; ++i) {
    Panel[static_cast<std::size_t>(i)]->setVisible(i == page);
    MarkPageButton(Button[static_cast<std::size_t>(i)], i == page);  // the shown page's button looks pressed
  }
  // Focus on the shown page's button, however the page was chosen (a
  // click, a key, a screen reader's action on another button): Tab goes on
  // into that page.
  Button[static_cast<std::size_t>(page)]->setFocus();
}

QPoint TForm1::PlaceWithin(const QRect& available, const QSize& frame, const QPoint& wanted) {
  const pokunari::ScreenPoint at =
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
  move(PlaceWithin(on->availableGeometry(), frame, QPoint(pokunari::kFormLeft, pokunari::kFormTop)));
}

void TForm1::Choose(const pokunari::Chooser& chooser) {
  OpenDialog* dialog = chooser.dialog == pokunari::kLogsDialog ? OpenDialog1 : OpenDialog2;
  QLineEdit* field = Edit[static_cast<std::size_t>(chooser.edit)];
  const auto bytes = [](const QString& path) { return QFile::encodeName(path).toStdString(); };
  dialog->FileName = QFile::decodeName(QByteArray::fromStdString(pokunari::ProposedPath(
      chooser, bytes(dialog->FileName), bytes(field->text()), bytes(defaults_.log), bytes(defaults_.output))));
  const auto purpose =
      chooser.purpose == pokunari::Chooser::Purpose::kSave ? OpenDialog::Purpose::kSave : OpenDialog::Purpose::kOpen;
  if (dialog->Execute(this, purpose)) field->setText(dialog->FileName);
}

void TForm1::Click(int button) { pokunari::Click(button, *this); }
