#include "shell/Dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

MessageBoxes::Recorder& CurrentRecorder() {
  static MessageBoxes::Recorder recorder;
  return recorder;
}

struct NextAnswer {
  bool set = false;
  std::optional<QString> answer;
  QString proposed;
};

NextAnswer& Next() {
  static NextAnswer next;
  return next;
}

void ShowBox(QWidget* parent, const QString& text, QMessageBox::Icon icon, bool error) {
  if (CurrentRecorder()) {
    CurrentRecorder()(text, error);
    return;
  }
  QMessageBox box(icon, MessageBoxes::Title(), text, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace

QString MessageBoxes::Title() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

void MessageBoxes::Info(QWidget* parent, const QString& text) { ShowBox(parent, text, QMessageBox::NoIcon, false); }

void MessageBoxes::Error(QWidget* parent, const QString& text) { ShowBox(parent, text, QMessageBox::Critical, true); }

void MessageBoxes::SetRecorder(Recorder recorder) { CurrentRecorder() = std::move(recorder); }

bool OpenDialog::Execute(QWidget* parent) {
  Next().proposed = FileName;
  if (Next().set) {
    Next().set = false;
    if (!Next().answer) return false;
    FileName = *Next().answer;
    return true;
  }
  // Any name may be typed: the same dialog chooses output files too.
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!FileName.isEmpty()) {
    QFileInfo proposed(FileName);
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
