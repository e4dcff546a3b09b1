/*
 * Shows message boxes, list boxes and file dialogs, each of which can be answered by a preset
 * instead of a person. Function-local statics hold the presets: the recorder for messages and the
 * answer for lists stay in force until replaced, while the answer for a file dialog is used up by
 * one Execute. They are shared by the whole process, so a preset reaches whichever window or
 * OpenDialog asks next.
 */
#include "shell/Dialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QGridLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QTranslator>

#include "window/pages.h"

namespace {

// Made on the first call and empty until SetRecorder fills it; an empty std::function tests false,
// which is what sends ShowBox to the screen.
MessageBoxes::Recorder& CurrentRecorder() {
  static MessageBoxes::Recorder recorder;
  return recorder;
}

// An `answer` of nullopt means cancelled, so `set` is needed to tell that from having no preset at
// all.
struct NextAnswer {
  bool set = false;
  std::optional<QString> answer;
  QString proposed;
  OpenDialog::Purpose purpose = OpenDialog::Purpose::kOpen;
};

NextAnswer& Next() {
  static NextAnswer next;
  return next;
}

// `error` goes only to the recorder; on the screen the icon makes the difference.
void ShowBox(QWidget* parent, const QString& text, QMessageBox::Icon icon, bool error) {
  if (CurrentRecorder()) {
    CurrentRecorder()(text, error);
    return;
  }
  QMessageBox box(icon, MessageBoxes::Title(), text, QMessageBox::Ok, parent);
  // Wide enough for the title bar to show the whole title beside its
  // buttons (a short message makes a box too narrow for it); Qt puts the
  // box at the middle of its window.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int title = box.fontMetrics().horizontalAdvance(box.windowTitle());
    // An empty spacer in a new last row, spanning every column, so its width becomes a minimum for
    // the whole grid. A title 100 pixels wide asks for 100 * 3 / 2 + 160 = 310.
    grid->addItem(new QSpacerItem(title * 3 / 2 + 160, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                  1, grid->columnCount());
  }
  // OK shows its focus (once shown: showing a window forgets it).
  QMetaObject::invokeMethod(
      &box,
      [&box] {
        // Queued before exec() below, so this runs in the event loop of exec(), when the box is
        // already on the screen.
        box.setAttribute(Qt::WA_KeyboardFocusChange);
        if (QWidget* focus = box.focusWidget()) focus->update();
      },
      Qt::QueuedConnection);
  box.exec();
}

}  // namespace

namespace {

ListBoxes::Answer& CurrentAnswer() {
  static ListBoxes::Answer answer;
  return answer;
}

}  // namespace

bool ListBoxes::Show(QWidget* parent, const QStringList& lines, const QString& offer) {
  if (CurrentAnswer()) return CurrentAnswer()(lines, offer);
  QDialog box(parent);
  box.setObjectName("ListBox");
  box.setWindowTitle(MessageBoxes::Title());
  auto* layout = new QVBoxLayout(&box);
  auto* text = new QPlainTextEdit(&box);
  text->setObjectName("ListText");
  text->setReadOnly(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  // One fill of the whole text: thousands of lines show at once.
  text->setPlainText(lines.join('\n'));
  text->moveCursor(QTextCursor::End);
  text->setMinimumSize(560, 300);
  // Heard by its last line, the verdict, where the focus starts.
  if (!lines.isEmpty()) text->setAccessibleName(lines.last());
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(&box);
  QPushButton* offered = nullptr;
  if (!offer.isEmpty()) {
    offered = buttons->addButton(offer, QDialogButtonBox::AcceptRole);
    offered->setObjectName("OfferButton");
  }
  QPushButton* close = buttons->addButton(QString::fromUtf8(pokunari::kCloseList), QDialogButtonBox::RejectRole);
  close->setObjectName("CloseButton");
  // Return closes the box: saving is pressed for, never the key that
  // dismisses a box.
  close->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  layout->addWidget(buttons);
  // Without an offer `offered` is null, so the result is then false however the box ends.
  return box.exec() == QDialog::Accepted && offered;
}

void ListBoxes::SetAnswer(Answer answer) { CurrentAnswer() = std::move(answer); }

QString MessageBoxes::Title() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

void MessageBoxes::Info(QWidget* parent, const QString& text) { ShowBox(parent, text, QMessageBox::NoIcon, false); }

void MessageBoxes::Error(QWidget* parent, const QString& text) { ShowBox(parent, text, QMessageBox::Critical, true); }

void MessageBoxes::SetRecorder(Recorder recorder) { CurrentRecorder() = std::move(recorder); }

// Notes the proposal and purpose before anything else, so LastProposed and LastPurpose also hold
// after a cancel. FileName changes only on a confirm.
bool OpenDialog::Execute(QWidget* parent, Purpose purpose) {
  Next().proposed = FileName;
  Next().purpose = purpose;
  if (Next().set) {
    // Used up by this call: the next one shows a real dialog unless a new answer is set.
    Next().set = false;
    if (!Next().answer) return false;
    FileName = *Next().answer;
    return true;
  }
  const bool save = purpose == Purpose::kSave;
  QFileDialog dialog(parent, QString::fromUtf8(save ? "名前を付けて保存" : "ファイルを開く"));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilters({QString::fromUtf8("テキスト ファイル (*.txt)"), QString::fromUtf8("すべてのファイル (*)")});
  // A name typed without an extension gets ".txt".
  if (save) dialog.setDefaultSuffix("txt");
  if (!FileName.isEmpty()) {
    QFileInfo proposed(FileName);
    // When the folder does not exist the dialog keeps its own starting folder, but still gets the
    // file name.
    if (proposed.dir().exists()) dialog.setDirectory(proposed.dir());
    dialog.selectFile(proposed.fileName());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().first();
  return true;
}

void OpenDialog::SetNextAnswer(std::optional<QString> answer) {
  Next().set = true;
  Next().answer = std::move(answer);
}

QString OpenDialog::LastProposed() { return Next().proposed; }

OpenDialog::Purpose OpenDialog::LastPurpose() { return Next().purpose; }

void UseJapanese() {
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  // Qt's own texts, from Debian's qt6-translations-l10n when installed.
  auto* translator = new QTranslator(QCoreApplication::instance());
  // When the load fails, Qt's own texts stay as they were; the default locale set above applies
  // all the same.
  if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), "qtbase", "_",
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  }
}
