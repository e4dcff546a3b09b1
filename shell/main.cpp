// pokunari: the window.
#include <QApplication>

#include "shell/Unit1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("pokunari");  // ~/.config/pokunari for an installed copy
  TForm1 form;
  form.show();
  return app.exec();
}
