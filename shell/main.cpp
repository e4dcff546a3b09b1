// pokunari: the window.
#include <QApplication>

#include "shell/Dialogs.h"
#include "shell/Unit1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("pokunari");  // ~/.config/pokunari for an installed copy
  UseJapanese();
  TForm1 form;
  form.show();
  form.PlaceOnScreen();
  return app.exec();
}
