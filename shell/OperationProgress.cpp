#include "shell/OperationProgress.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QProgressDialog>
#include <QWidget>

#include "shell/Dialogs.h"

namespace {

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

OperationProgress::OperationProgress(QWidget* window, QString name, std::function<void()> on_close)
    : window_(window), name_(std::move(name)), on_close_(std::move(on_close)) {
  qApp->installEventFilter(this);
}

OperationProgress::~OperationProgress() {
  qApp->removeEventFilter(this);
  if (dialog_) {
    delete dialog_;
    // The window is active again, its focus where it was.
    if (window_->isVisible()) window_->activateWindow();
  }
}

QProgressDialog* OperationProgress::MakeDialog(QWidget* window, const QString& name) {
  auto* dialog = new QProgressDialog(name, QString::fromUtf8("キャンセル"), 0, kSteps, window);
  dialog->setObjectName("ProgressDialog");
  dialog->setWindowTitle(MessageBoxes::Title());
  // Not modal: the window drops input itself (below), and a close request
  // for a window a modal dialog blocks would never reach it.
  dialog->setWindowModality(Qt::NonModal);
  dialog->setMinimumDuration(0);
  dialog->setAutoClose(false);
  dialog->setAutoReset(false);
  dialog->setMinimumWidth(320);
  // No close box: キャンセル (or Escape) stops the operation; closing the
  // dialog as a window (Alt+F4, the window manager's menu) closes the
  // window, as its own close box does (see eventFilter).
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // A screen reader hears the bar by the operation's name.
  if (auto* bar = dialog->findChild<QProgressBar*>()) {
    bar->setAccessibleName(name);
    if (auto* label = dialog->findChild<QLabel*>()) label->setBuddy(bar);
  }
  return dialog;
}

QPushButton* OperationProgress::CancelButton(QProgressDialog* dialog) {
  return dialog ? dialog->findChild<QPushButton*>() : nullptr;
}

void OperationProgress::Refresh(std::uint64_t done, std::uint64_t total, bool show_dialog) {
  if (!dialog_ && show_dialog) {
    dialog_ = MakeDialog(window_, name_);
    if (total == 0) dialog_->setRange(0, 0);  // a pipe: size unknown
    // Shown in front and active, キャンセル focused: a screen reader
    // announces it, and Escape or Space stop the operation.
    dialog_->show();
    dialog_->setAttribute(Qt::WA_KeyboardFocusChange);  // キャンセル shows its focus
    dialog_->raise();
    dialog_->activateWindow();
    if (QPushButton* cancel = CancelButton(dialog_)) cancel->setFocus(Qt::ActiveWindowFocusReason);
  }
  if (dialog_ && total > 0) dialog_->setValue(static_cast<int>(done * kSteps / total));
  QApplication::processEvents();
}

bool OperationProgress::Cancelled() const { return closing_ || (dialog_ && dialog_->wasCanceled()); }

bool OperationProgress::eventFilter(QObject* watched, QEvent* event) {
  // The dialog closed as a window closes the window.
  if (dialog_ && watched == dialog_ && event->type() == QEvent::Close) {
    window_->close();
    event->ignore();
    return true;
  }
  if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window_) {
    return QObject::eventFilter(watched, event);
  }
  // Closing the window stops the operation; the window closes once it has
  // ended (its files then are as after キャンセル).
  if (event->type() == QEvent::Close && watched == window_) {
    if (!closing_ && on_close_) on_close_();
    closing_ = true;
    event->ignore();
    return true;
  }
  if (IsUserInput(event->type())) {
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}
