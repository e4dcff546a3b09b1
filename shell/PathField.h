// A single-line field for a file path that also takes a file dropped on it
// from the desktop's file manager.
#pragma once

#include <QLineEdit>

class PathField : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};
