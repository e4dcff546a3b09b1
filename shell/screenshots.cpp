// pokunari-screenshots OUTDIR: writes each page of the window to
// OUTDIR/page1.png ... page4.png. Runs without a display:
//   QT_QPA_PLATFORM=offscreen pokunari-screenshots build/screenshots
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>

#include "shell/Dialogs.h"
#include "shell/Unit1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: pokunari-screenshots OUTDIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  // A settings file, if any, would show a user's paths: start from the
  // built-in texts.
  MessageBoxes::SetRecorder([](const QString&, bool) {});
  TForm1 form(nullptr, QDir(out).filePath("no-settings.txt"));
  form.show();
  for (int page = 1; page <= 4; ++page) {
    form.Button[page]->click();
    app.processEvents();
    const QString file = QDir(out).filePath(QString("page%1.png").arg(page));
    if (!form.grab().save(file)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
    std::printf("%s\n", qPrintable(file));
  }
  return 0;
}
