// pokunari-screenshots OUTDIR: writes each page of the window to
// OUTDIR/page1.png ... page4.png, and the progress dialog of a long
// operation to OUTDIR/progress.png. Runs without a display:
//   QT_QPA_PLATFORM=offscreen pokunari-screenshots build/screenshots
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <cstdio>

#include "shell/Dialogs.h"
#include "shell/OperationProgress.h"
#include "shell/Unit1.h"

namespace {

bool Save(QWidget& widget, const QString& file) {
  if (!widget.grab().save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The default paths name a home folder: one that is nobody's in particular.
  qputenv("HOME", "/home/user");
  qunsetenv("WINEPREFIX");
  qunsetenv("XDG_CONFIG_HOME");
  QApplication app(argc, argv);
  UseJapanese();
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
  for (int page = 1; page <= pokunari::kPanels; ++page) {
    form.Button[page]->click();
    app.processEvents();
    if (!Save(form, QDir(out).filePath(QString("page%1.png").arg(page)))) return 1;
  }
  form.Button[pokunari::kByCountPageButton]->click();
  QProgressDialog* progress = OperationProgress::MakeDialog(&form, QString::fromUtf8("試合数分割"));
  progress->setValue(420);
  progress->show();
  app.processEvents();
  if (!Save(*progress, QDir(out).filePath("progress.png"))) return 1;
  return 0;
}
