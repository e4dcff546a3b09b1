// pokunari: the window.
#include <QApplication>
#include <cstdio>

#include "shell/DesktopIdentity.h"
#include "shell/Dialogs.h"
#include "shell/Unit1.h"

int main(int argc, char** argv) {
  // --help and --version answer before Qt looks for a display.
  if (const auto answer = AnswerCommandLine(std::vector<std::string>(argv, argv + argc))) {
    std::fputs(answer->text.c_str(), stdout);
    return answer->status;
  }
  QApplication app(argc, argv);
  SetUpDesktopIdentity();
  UseJapanese();
  TForm1 form;
  form.show();
  form.PlaceOnScreen();
  return app.exec();
}
