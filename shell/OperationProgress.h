// How the window shows a long operation: after about half a second a dialog
// with the operation's name, a bar and キャンセル, active, with キャンセル
// focused. While the operation runs the window repaints but takes no input
// (clicks and keys meant for it are dropped, not kept for later). Closing
// the window (also by closing the dialog as a window: Alt+F4 on it) stops
// the operation as キャンセル does and calls `on_close`, for the window to
// close once the operation has ended.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "window/window_progress.h"

class QProgressDialog;
class QPushButton;
class QWidget;

class OperationProgress : public QObject, public pokunari::WindowProgress {
  Q_OBJECT
 public:
  OperationProgress(QWidget* window, QString name, std::function<void()> on_close = {});
  ~OperationProgress() override;
  OperationProgress(const OperationProgress&) = delete;
  OperationProgress& operator=(const OperationProgress&) = delete;

  // The dialog as it appears (for the screenshot helper too).
  static QProgressDialog* MakeDialog(QWidget* window, const QString& name);
  // Its キャンセル.
  static QPushButton* CancelButton(QProgressDialog* dialog);

 protected:
  void Refresh(std::uint64_t done, std::uint64_t total, bool show_dialog) override;
  bool Cancelled() const override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  QString name_;
  QProgressDialog* dialog_ = nullptr;
  std::function<void()> on_close_;
  bool closing_ = false;
};
