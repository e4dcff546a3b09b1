// pokunari-startup: how long the window takes from process start to its
// first paint. Builds the same window the program shows, offscreen:
//   QT_QPA_PLATFORM=offscreen pokunari-startup
// prints the milliseconds since the process was started (from
// /proc/self/stat) at the first paint event of Form1.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "shell/Dialogs.h"
#include "shell/Unit1.h"

namespace {

// Milliseconds since this process started.
double SinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;  // field 22: start time in clock ticks after boot
  const double start = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return (static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9 - start) * 1000.0;
}

class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      std::printf("first paint of Form1: %.0f ms after process start\n", SinceProcessStart());
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
    return false;
  }

 private:
  bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  MessageBoxes::SetRecorder([](const QString&, bool) {});
  TForm1 form;
  FirstPaint watcher;
  form.installEventFilter(&watcher);
  form.show();
  return app.exec();
}
