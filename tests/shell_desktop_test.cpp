// The Linux window as the desktop and a screen reader see it: the names of
// its controls, the labels tied to their fields, the shown page's button,
// its icon and desktop entry, and the --help and --version it answers
// without a display.
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QCalendarWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <memory>
#include <tuple>
#include <vector>

#include "shell/DatePicker.h"
#include "shell/DesktopIdentity.h"
#include "shell/Dialogs.h"
#include "shell/Unit1.h"
#include "tests/test_support.h"
#include "window/accessible_names.h"
#include "window/layout.h"

namespace {

using K = pokunari::ControlKind;
using namespace pokunari::control_names;

QString ObjectName(const pokunari::ControlSpec& c) {
  switch (c.kind) {
    case K::kButton: return QString("Button%1").arg(c.number);
    case K::kCheckBox: return QString("CheckBox%1").arg(c.number);
    case K::kEdit:
    case K::kPathEdit: return QString("Edit%1").arg(c.number);
    case K::kComboBox: return QString("ComboBox%1").arg(c.number);
    case K::kDatePicker: return QString("DateTimePicker%1").arg(c.number);
    case K::kLabel: return QString("Label%1").arg(c.number);
    case K::kMemo: return QString("Memo%1").arg(c.number);
    case K::kPanel: return QString("Panel%1").arg(c.number);
    default: return {};
  }
}

// The text of the label a screen reader takes as `widget`'s name.
QString LabelOf(QWidget* widget) {
  for (const auto& [label, relation] : QAccessible::queryAccessibleInterface(widget)->relations(QAccessible::Label)) {
    return label->text(QAccessible::Name);
  }
  return {};
}

// The names of everything a reader finds walking down from `root`.
QStringList NamesUnder(QAccessibleInterface* root) {
  QStringList names{root->text(QAccessible::Name)};
  for (int i = 0; i < root->childCount(); ++i) {
    if (QAccessibleInterface* child = root->child(i)) names << NamesUnder(child);
  }
  return names;
}

QString AccessibleName(QWidget* widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible ? accessible->text(QAccessible::Name) : QString();
}

}  // namespace

class TestDesktop : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<testing_support::TempDir> dir;
  std::unique_ptr<TForm1> NewForm() {
    return std::make_unique<TForm1>(nullptr, QString::fromStdString(*dir / "pokunari_1.txt"));
  }

 private slots:
  void init() { dir = std::make_unique<testing_support::TempDir>(); }

  // Every control that takes input is called by its caption, its label or
  // its group, as a screen reader asks for it; a field with a label is the
  // label's buddy and the label is its Label relation.
  void everyInputControlIsNamed() {
    auto form = NewForm();
    form->show();
    int labelled = 0;
    for (const pokunari::ControlSpec& c : pokunari::Layout()) {
      if (!pokunari::TakesInput(c.kind)) continue;
      auto* control = form->findChild<QWidget*>(ObjectName(c));
      QVERIFY2(control, qPrintable(ObjectName(c)));
      const pokunari::AccessibleName want = pokunari::AccessibleNameOf(c.kind, c.number);
      QVERIFY(!want.name.empty());
      QCOMPARE(control->accessibleName(), QString::fromStdString(want.name));
      // Qt on Linux calls a combo box by its current item: a reader takes
      // its name from the label tied to it. Every other control as named.
      if (c.kind != K::kComboBox) QCOMPARE(AccessibleName(control), QString::fromStdString(want.name));
      if (c.kind == K::kComboBox) QCOMPARE(LabelOf(control), QString::fromStdString(want.name));
      QCOMPARE(control->accessibleDescription(), QString::fromStdString(want.description));
      // A date picker takes the focus in its field, which is what is heard.
      if (auto* picker = qobject_cast<DatePicker*>(control)) {
        QCOMPARE(AccessibleName(picker->editor()), QString::fromStdString(want.name));
      }
      if (!want.named_by || want.named_by->kind != K::kLabel) continue;
      ++labelled;
      auto* label = form->findChild<QLabel*>(ObjectName(*want.named_by));
      QVERIFY(label);
      QCOMPARE(label->buddy(), control);
      bool related = false;
      for (const auto& [other, relation] : QAccessible::queryAccessibleInterface(control)->relations(QAccessible::Label)) {
        related = related || other->object() == label;
      }
      QVERIFY2(related, qPrintable(ObjectName(c)));
    }
    QCOMPARE(labelled, 5);
    // The window without the spaces that pad its title.
    QCOMPARE(AccessibleName(form.get()), QString::fromUtf8("ぽくなりくん vol.10 もりのおと"));
  }

  // The window is a window, each page a panel named by its button, each
  // page's notes named by what they are.
  void windowPagesAndNotesAsAReaderExpects() {
    auto form = NewForm();
    form->show();
    QCOMPARE(QAccessible::queryAccessibleInterface(form.get())->role(), QAccessible::Window);
    for (const pokunari::ControlSpec& c : pokunari::Layout()) {
      if (c.kind != K::kPanel && c.kind != K::kMemo) continue;
      auto* control = form->findChild<QWidget*>(ObjectName(c));
      QVERIFY2(control, qPrintable(ObjectName(c)));
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
      QCOMPARE(accessible->text(QAccessible::Name), QString::fromStdString(pokunari::AccessibleNameOf(c.kind, c.number).name));
      QCOMPARE(accessible->role(), c.kind == K::kPanel ? QAccessible::Pane : QAccessible::EditableText);
      if (c.kind == K::kMemo) QVERIFY(accessible->state().readOnly && accessible->state().multiLine);
    }
    QCOMPARE(AccessibleName(form->Memo[kMergeNoteMemo]), QString::fromUtf8("注意書き（mjscore 結合）"));
  }

  // The open calendar is found walking the window, under its date field:
  // its paging buttons called by what they do, the calendar, its month and
  // year by what they show, the days by the month and the day chosen; the
  // field's own button still by the field.
  void theOpenCalendarSaysItsMonth() {
    auto form = NewForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    DatePicker* picker = form->DateTimePicker1;
    picker->setDate(QDate(2001, 6, 14));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    QVERIFY(!NamesUnder(window).contains(QString::fromUtf8("前の月")));
    picker->showCalendar();
    QStringList names = NamesUnder(window);
    for (const char* name : {"2001年6月", "前の月", "次の月", "6月", "2001年", "2001年6月、6月14日"}) {
      QVERIFY2(names.contains(QString::fromUtf8(name)), name);
    }
    QCOMPARE(names.count(QString::fromUtf8("期間の始め")), 3);  // the field, its editor, its button
    QAccessibleInterface* calendar = QAccessible::queryAccessibleInterface(picker->calendar());
    QCOMPARE(calendar->parent()->object(), picker);
    QVERIFY(calendar->parent()->indexOfChild(calendar) >= 0);
    QTest::mouseClick(picker->calendar()->findChild<QToolButton*>("qt_calendar_nextmonth"), Qt::LeftButton);
    names = NamesUnder(window);
    QVERIFY(names.contains(QString::fromUtf8("2001年7月")));
    QVERIFY(names.contains(QString::fromUtf8("7月")));
    QTest::keyClick(picker->calendar(), Qt::Key_Escape);
    QVERIFY(!NamesUnder(window).contains(QString::fromUtf8("前の月")));
  }

  // The open calendar's days are called by the day and month they show,
  // those of the months before and after too, the row above them by the
  // weekdays; the chosen day is the selected cell, and the arrows move the
  // focus from day to day. Cells are counted as Qt counts them when it
  // tells a reader which one has the focus: row by row, after a row and a
  // column for the hidden headers.
  void theCalendarsDaysSayTheirMonth() {
    auto form = NewForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    DatePicker* picker = form->DateTimePicker1;
    const auto table = [picker] {
      return QAccessible::queryAccessibleInterface(picker->calendar()->findChild<QTableView*>("qt_calendar_calendarview"));
    };
    const auto at = [](int row, int column) { return (row + 1) * 8 + column + 1; };
    const auto name = [&](int cell) { return table()->child(cell)->text(QAccessible::Name); };
    const auto named = [&](auto has) {
      QStringList names;
      for (int i = 0; i < table()->childCount(); ++i) {
        if (table()->child(i) && has(table()->child(i)->state())) names << name(i);
      }
      return names;
    };
    struct Case {
      QDate day;
      std::vector<std::tuple<int, int, const char*>> cells;  // a row, a column and its name
      int disabled;                                          // days beyond the calendar's range
    };
    const Case cases[] = {
        // June 2001 starts on a Friday, after five days of May.
        {QDate(2001, 6, 14), {{0, 0, "日"}, {0, 6, "土"}, {1, 0, "5月27日"}, {1, 5, "6月1日"}, {3, 4, "6月14日"}, {6, 6, "7月7日"}}, 0},
        // July 2001 starts on a Sunday, after a whole week of June.
        {QDate(2001, 7, 31), {{1, 0, "6月24日"}, {2, 0, "7月1日"}, {6, 2, "7月31日"}, {6, 3, "8月1日"}}, 0},
        // The first month a calendar holds shows the days before it, which
        // cannot be picked.
        {QDate(100, 1, 1), {{1, 0, "12月27日"}, {1, 5, "1月1日"}, {6, 0, "1月31日"}}, 5},
    };
    for (const Case& c : cases) {
      picker->setDate(c.day);
      picker->showCalendar();
      QCOMPARE(table()->role(), QAccessible::Table);
      QCOMPARE(table()->childCount(), 64);
      for (int header : {0, at(-1, 3), at(2, -1)}) QVERIFY(!table()->child(header));
      for (const auto& [row, column, want] : c.cells) {
        const int cell = at(row, column);
        QCOMPARE(name(cell), QString::fromUtf8(want));
        QCOMPARE(table()->indexOfChild(table()->child(cell)), cell);
        QCOMPARE(table()->child(cell)->parent()->object(), table()->object());
        const QRect at = table()->child(cell)->rect();
        QCOMPARE(table()->childAt(at.center().x(), at.center().y()), table()->child(cell));
      }
      const QString chosen = QString::fromStdString(pokunari::CalendarDayName(c.day.month(), c.day.day()));
      QCOMPARE(named([](QAccessible::State s) { return s.selected; }), QStringList{chosen});
      QCOMPARE(named([](QAccessible::State s) { return s.focused; }), QStringList{chosen});
      QCOMPARE(table()->focusChild()->text(QAccessible::Name), chosen);
      QCOMPARE(named([](QAccessible::State s) { return s.disabled; }).size(), c.disabled);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
      const QDate next = c.day.addDays(1);
      QCOMPARE(named([](QAccessible::State s) { return s.focused; }),
               QStringList{QString::fromStdString(pokunari::CalendarDayName(next.month(), next.day()))});
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      QVERIFY(!picker->calendar()->isVisible());
    }
    // Paging to the next month renames the days. (A reader is told so, but
    // the offscreen platform sends no accessibility events.)
    picker->setDate(QDate(2001, 6, 14));
    picker->showCalendar();
    QTest::mouseClick(picker->calendar()->findChild<QToolButton*>("qt_calendar_nextmonth"), Qt::LeftButton);
    QCOMPARE(name(at(2, 0)), QString::fromUtf8("7月1日"));
    QTest::keyClick(picker->calendar(), Qt::Key_Escape);
  }

  // A screen reader's action on a page button shows its page as a click
  // does, and only the shown page's button is checked, whichever it acts on;
  // the focus goes to it, where Tab goes on into its page.
  void pageButtonsActionShowsThePage() {
    auto form = NewForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    for (int page : {kMergePage, kMergePage, kSplitPage, kRenamePage, kByCountPage}) {
      QAccessibleInterface* button = QAccessible::queryAccessibleInterface(form->Button[static_cast<std::size_t>(page)]);
      QCOMPARE(button->role(), QAccessible::RadioButton);  // one of four
      QAccessibleActionInterface* actions = button->actionInterface();
      QVERIFY(actions);
      QVERIFY(!actions->actionNames().isEmpty());
      actions->doAction(actions->actionNames().first());
      for (int i = 1; i <= pokunari::kPanels; ++i) {
        QCOMPARE(form->Panel[static_cast<std::size_t>(i)]->isVisible(), i == page);
        QCOMPARE(QAccessible::queryAccessibleInterface(form->Button[static_cast<std::size_t>(i)])->state().checked,
                 i == page);
        QCOMPARE(form->Button[static_cast<std::size_t>(i)]->font().bold(), i == page);
      }
      QCOMPARE(QApplication::focusWidget(), form->Button[static_cast<std::size_t>(page)]);
    }
  }

  // Every control that takes the focus shows it, from the start and after
  // a mouse click: its picture with the focus differs from the one without.
  void everyFocusableControlShowsItsFocus() {
    auto form = NewForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(form->focusWidget(), form->Button[kSplitPageButton]);
    // Enough pixels change to be seen: as many as a line along half the
    // control's outline.
    const auto shows_focus = [&](QWidget* control, QWidget* elsewhere) {
      control->setFocus(Qt::OtherFocusReason);
      const QImage focused = control->grab().toImage();
      elsewhere->setFocus(Qt::OtherFocusReason);
      const QImage plain = control->grab().toImage();
      int changed = 0;
      for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) changed += focused.pixel(x, y) != plain.pixel(x, y);
      }
      return changed >= (plain.width() + plain.height()) / 2;
    };
    // The shown page's, at the start.
    QVERIFY(shows_focus(form->Button[kSplitPageButton], form->Button[kByCountPageButton]));
    int seen = 0;
    for (int page = 1; page <= pokunari::kPanels; ++page) {
      QTest::mouseClick(form->Button[static_cast<std::size_t>(page)], Qt::LeftButton);
      for (const pokunari::ControlSpec& c : pokunari::Layout()) {
        if ((c.page != page && c.page != 0) || !(pokunari::TakesInput(c.kind) || c.kind == K::kMemo) || !c.enabled) {
          continue;
        }
        auto* control = form->findChild<QWidget*>(ObjectName(c));
        QVERIFY2(control, qPrintable(ObjectName(c)));
        if (auto* picker = qobject_cast<DatePicker*>(control)) control = picker->editor();
        QWidget* elsewhere =
            control == form->Button[kSplitPageButton] ? form->Button[kByCountPageButton] : form->Button[kSplitPageButton];
        QVERIFY2(shows_focus(control, elsewhere), qPrintable(ObjectName(c)));
        ++seen;
      }
    }
    QVERIFY(seen > 0);
  }

  // Every stop of the Tab key on every page shows its focus in the window's picture: where the control stands, the
  // window looks otherwise with the focus on it than with the focus
  // elsewhere (as many pixels as a line along half its outline).
  void everyTabStopShowsItsFocusInTheWindow() {
    auto form = NewForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    const auto picture = [](QWidget* control) {
      QWidget* window = control->window();
      return window->grab(QRect(control->mapTo(window, QPoint(0, 0)), control->size()).adjusted(-2, -2, 2, 2)).toImage();
    };
    const auto shows_focus = [&](QWidget* control, QWidget* elsewhere) {
      elsewhere->setFocus(Qt::TabFocusReason);
      const QImage plain = picture(control);
      control->setFocus(Qt::TabFocusReason);
      const QImage focused = picture(control);
      int changed = 0;
      for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) changed += focused.pixel(x, y) != plain.pixel(x, y);
      }
      return changed >= (control->width() + control->height()) / 2;
    };
    // The stops of the Tab key in `window`, from `first` on.
    const auto stops = [](QWidget* first) {
      QList<QWidget*> found;
      for (QWidget* w = first; w && !found.contains(w); w = w->nextInFocusChain()) {
        if (w->window() == first->window() && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy()) {
          found << w;
        }
      }
      return found;
    };
    int seen = 0;
    for (int page = 1; page <= pokunari::kPanels; ++page) {
      QPushButton* button = form->Button[static_cast<std::size_t>(page)];
      QTest::mouseClick(button, Qt::LeftButton);
      const QList<QWidget*> controls = stops(button);
      QVERIFY(controls.size() > 5);
      for (QWidget* control : controls) {
        QWidget* elsewhere = control == controls.first() ? controls.last() : controls.first();
        QVERIFY2(shows_focus(control, elsewhere), qPrintable(control->objectName() + " " + control->accessibleName()));
        ++seen;
      }
    }
    QVERIFY(seen > 20);
    // The open calendar keeps the focus in its table of days, on the day the
    // arrows move from: that day stands out from the others.
    QTest::mouseClick(form->Button[kSplitPageButton], Qt::LeftButton);
    DatePicker* picker = form->DateTimePicker1;
    picker->setDate(QDate(2001, 6, 14));
    picker->showCalendar();
    QVERIFY(QTest::qWaitForWindowExposed(picker->calendar()));
    auto* days = picker->calendar()->findChild<QTableView*>("qt_calendar_calendarview");
    QCOMPARE(QApplication::focusWidget(), days);
    const QModelIndex next = days->model()->index(days->currentIndex().row(), days->currentIndex().column() + 1);
    const auto day_picture = [&] {
      const QRect cell = days->visualRect(next);
      return picker->calendar()->grab(QRect(days->viewport()->mapTo(picker->calendar(), cell.topLeft()), cell.size())).toImage();
    };
    const QImage plain = day_picture();
    QTest::keyClick(days, Qt::Key_Right);
    QCOMPARE(days->currentIndex(), next);
    const QImage focused = day_picture();
    int changed = 0;
    for (int y = 0; y < plain.height(); ++y) {
      for (int x = 0; x < plain.width(); ++x) changed += focused.pixel(x, y) != plain.pixel(x, y);
    }
    QVERIFY(changed >= (plain.width() + plain.height()) / 2);
    QTest::keyClick(days, Qt::Key_Escape);
  }

  // The count 試合数をチェック writes is heard where the focus stays, on the
  // button: its description says it (a reader speaks a change of the
  // focused control's description), the next time too; the button's own
  // description comes back once focus leaves. (The offscreen platform
  // sends no accessibility events: what changes is checked.)
  void theCountIsAnnounced() {
    testing_support::WriteFile(*dir / "mjscore.txt", testing_support::Crlf(testing_support::RankingGames(15)));
    auto form = NewForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::mouseClick(form->Button[kByCountPageButton], Qt::LeftButton);
    form->Edit[kByCountLogEdit]->setText(QString::fromStdString(*dir / "mjscore.txt"));
    QPushButton* count = form->Button[kCountGamesButton];
    const QString own = count->accessibleDescription();
    count->setFocus();
    const QString said = QString::fromUtf8("試合数 15");
    for (int i = 0; i < 2; ++i) {
      QTest::keyClick(count, Qt::Key_Space);
      QCOMPARE(form->Edit[kGameCountEdit]->text(), QString("15"));
      QCOMPARE(QAccessible::queryAccessibleInterface(count)->text(QAccessible::Description), said);
      QCOMPARE(QApplication::focusWidget(), count);
    }
    QTest::keyClick(count, Qt::Key_Tab);
    QCOMPARE(count->accessibleDescription(), own);
  }

  // A message box is wide enough for its title beside the title bar's
  // buttons, and opens at the middle of the window.
  void messageBoxesShowTheirTitleOverTheWindow() {
    auto form = NewForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QRect box;
    int title = 0;
    QTimer::singleShot(0, [&] {
      QWidget* shown = QApplication::activeModalWidget();
      if (!shown) return;
      box = shown->frameGeometry();
      title = shown->fontMetrics().horizontalAdvance(shown->windowTitle());
      shown->close();
    });
    MessageBoxes::Info(form.get(), QString::fromUtf8("ソート終了"));
    QVERIFY(title > 0);
    QVERIFY2(box.width() >= title + 120, qPrintable(QString("%1 for %2").arg(box.width()).arg(title)));
    QVERIFY(qAbs(box.center().x() - form->frameGeometry().center().x()) <= 2);
    QVERIFY(qAbs(box.center().y() - form->frameGeometry().center().y()) <= 2);
  }

  // The shown page's button is pressed (checked, as a screen reader says)
  // and bold; the others neither.
  void theShownPagesButtonStandsOut() {
    auto form = NewForm();
    form->show();
    for (int page : {kMergePage, kSplitPage, kRenamePage}) {
      QTest::mouseClick(form->Button[static_cast<std::size_t>(page)], Qt::LeftButton);
      for (int i = 1; i <= pokunari::kPanels; ++i) {
        QPushButton* button = form->Button[static_cast<std::size_t>(i)];
        QCOMPARE(button->isChecked(), i == page);
        QCOMPARE(button->font().bold(), i == page);
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->state().checked, i == page);
      }
    }
    // The others keep the window's font.
    QCOMPARE(form->Button[kByCountPageButton]->font().pixelSize(), form->font().pixelSize());
    QCOMPARE(form->Button[kByCountPageButton]->font().families(), form->font().families());
  }

  // The icon is inside the program; the desktop entry names the desktop
  // file name as its icon and, as its window class, the class X11 windows
  // get: the application's name.
  void iconAndDesktopEntry() {
    SetUpDesktopIdentity();
    QCOMPARE(QGuiApplication::desktopFileName(), QString(kDesktopFileName));
    const QIcon icon = QApplication::windowIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(48, 48)));
    QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
    auto form = NewForm();
    QVERIFY(!form->windowIcon().isNull());
    QSettings entry(POKUNARI_DESKTOP_ENTRY, QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    QCOMPARE(entry.value("StartupWMClass").toString(), QApplication::applicationName());
    QCOMPARE(entry.value("Icon").toString(), QString(kDesktopFileName));
    QCOMPARE(QFileInfo(POKUNARI_DESKTOP_ENTRY).completeBaseName(), QString(kDesktopFileName));
  }

  // --help and --version print and end, with no display to open a window on.
  void helpAndVersionWithoutADisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    struct Case {
      QStringList args;
      QString starts;
    };
    const Case cases[] = {
        {{"--version"}, QString(POKUNARI_VERSION) + "\n"},
        {{"--help"}, "Usage: pokunari"},
        {{"-h"}, "Usage: pokunari"},
        {{"-style", "fusion", "--help"}, "Usage: pokunari"},
    };
    for (const Case& c : cases) {
      QProcess program;
      program.setProcessEnvironment(environment);
      program.start(POKUNARI_WINDOW, c.args);
      QVERIFY(program.waitForFinished(20000));
      QCOMPARE(program.exitStatus(), QProcess::NormalExit);
      QCOMPARE(program.exitCode(), 0);
      const QString out = QString::fromUtf8(program.readAllStandardOutput());
      QVERIFY2(out.startsWith(c.starts), qPrintable(out));
      QCOMPARE(program.readAllStandardError(), QByteArray());
    }
    QVERIFY(AnswerCommandLine({"pokunari"}) == std::nullopt);
    QVERIFY(AnswerCommandLine({"pokunari", "-platform", "offscreen"}) == std::nullopt);
  }
};

QTEST_MAIN(TestDesktop)
#include "shell_desktop_test.moc"
