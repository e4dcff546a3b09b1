// How the window shows a long operation: after about half a second a modal
// dialog with the operation's name, a bar and キャンセル. While the operation
// runs the window repaints but takes no input (clicks and keys meant for it
// are dropped, not kept for later). Closing the window stops the operation
// as キャンセル does and calls `on_close`, for the window to close once the
// operation has ended.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "window/window_progress.h"

class QProgressDialog;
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
