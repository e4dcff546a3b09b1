#include "shell/OperationProgress.h"

#include <QApplication>
#include <QEvent>
#include <QProgressDialog>
#include <QWidget>

#include "shell/Dialogs.h"

namespace {

std::optional<int> stop_at_report;
std::function<void(int)> on_report;

// Events a user makes: the window drops them while an operation runs.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::Drop:
    case QEvent::DragEnter:
    case QEvent::DragMove:
      return true;
    default:
      return false;
  }
}

// The bar counts in thousandths: file sizes do not fit an int.
constexpr int kSteps = 1000;

}  // namespace

OperationProgress::OperationProgress(QWidget* window, QString name) : window_(window), name_(std::move(name)) {
  running_.start();
  qApp->installEventFilter(this);
}

OperationProgress::~OperationProgress() {
  qApp->removeEventFilter(this);
  delete dialog_;
}

void OperationProgress::StopAtReportForTesting(std::optional<int> report) { stop_at_report = report; }

void OperationProgress::OnReportForTesting(std::function<void(int)> act) { on_report = std::move(act); }

QProgressDialog* OperationProgress::MakeDialog(QWidget* window, const QString& name) {
  auto* dialog = new QProgressDialog(name, QString::fromUtf8("キャンセル"), 0, kSteps, window);
  dialog->setObjectName("ProgressDialog");
  dialog->setWindowTitle(MessageBoxes::Title());
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setMinimumDuration(0);
  dialog->setAutoClose(false);
  dialog->setAutoReset(false);
  dialog->setMinimumWidth(320);
  return dialog;
}

bool OperationProgress::Continue(std::uint64_t done, std::uint64_t total) {
  ++reports_;
  if (on_report) on_report(reports_);
  if (stop_at_report && reports_ == *stop_at_report) {
    stop_at_report.reset();
    return false;
  }
  const qint64 now = running_.elapsed();
  // Repaint and look for キャンセル a few dozen times a second, not at
  // every read.
  if (last_pump_ >= 0 && now - last_pump_ < 30) return true;
  last_pump_ = now;
  if (!dialog_ && now >= kShowAfterMs) {
    dialog_ = MakeDialog(window_, name_);
    if (total == 0) dialog_->setRange(0, 0);  // a pipe: size unknown
    dialog_->show();
  }
  if (dialog_ && total > 0) dialog_->setValue(static_cast<int>(done * kSteps / total));
  QApplication::processEvents();
  return !(dialog_ && dialog_->wasCanceled());
}

bool OperationProgress::eventFilter(QObject* watched, QEvent* event) {
  if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window_) {
    return QObject::eventFilter(watched, event);
  }
  // Closing the window waits for the operation too.
  if (IsUserInput(event->type()) || (event->type() == QEvent::Close && watched == window_)) {
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}
