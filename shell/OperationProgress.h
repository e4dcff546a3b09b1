// How the window shows a long operation: after about half a second a modal
// dialog with the operation's name, a bar and キャンセル. While the operation
// runs the window repaints but takes no input (clicks and keys meant for it
// are dropped, not kept for later).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "operations/message_sink.h"

class QProgressDialog;
class QWidget;

class OperationProgress : public QObject, public pokunari::Progress {
  Q_OBJECT
 public:
  OperationProgress(QWidget* window, QString name);
  ~OperationProgress() override;
  OperationProgress(const OperationProgress&) = delete;
  OperationProgress& operator=(const OperationProgress&) = delete;

  bool Continue(std::uint64_t done, std::uint64_t total) override;

  // The dialog as it appears (for the screenshot helper too).
  static QProgressDialog* MakeDialog(QWidget* window, const QString& name);

  static constexpr int kShowAfterMs = 500;

  // Tests: the `report`-th report of the next operation answers as if
  // キャンセル had been pressed (nullopt: never).
  static void StopAtReportForTesting(std::optional<int> report);
  // Tests: called at every report of the next operations with its number,
  // as a user acting meanwhile would (empty: nothing).
  static void OnReportForTesting(std::function<void(int report)> act);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  QString name_;
  QElapsedTimer running_;
  qint64 last_pump_ = -1;
  int reports_ = 0;
  QProgressDialog* dialog_ = nullptr;
};
