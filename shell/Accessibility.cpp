#include "shell/Accessibility.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QWindow>
#include <map>

#include "shell/DatePicker.h"
#include "shell/Unit1.h"
#include "window/accessible_names.h"
#include "window/layout.h"

namespace {

QWidget* ControlOf(TForm1& form, pokunari::ControlKind kind, int number) {
  using K = pokunari::ControlKind;
  const std::size_t n = static_cast<std::size_t>(number);
  switch (kind) {
    case K::kPanel: return form.Panel[n];
    case K::kButton: return form.Button[n];
    case K::kCheckBox: return form.CheckBox[n];
    case K::kGroupBox: return form.GroupBox[n];
    case K::kLabel: return form.Label[n];
    case K::kEdit:
    case K::kPathEdit: return form.Edit[n];
    case K::kMemo: return form.Memo[n];
    case K::kComboBox: return form.ComboBox1;
    case K::kDatePicker: return number == pokunari::kPeriodStartPicker ? form.DateTimePicker1 : form.DateTimePicker2;
  }
  return nullptr;
}

void Name(QWidget* widget, const pokunari::AccessibleName& name) {
  widget->setAccessibleName(QString::fromUtf8(name.name));
  widget->setAccessibleDescription(QString::fromUtf8(name.description));
}

// A date field holds its calendar while it is open: a reader walking the
// window finds it there (Qt leaves a popup out of every tree).
class PickerAccessible : public QAccessibleWidget {
 public:
  explicit PickerAccessible(DatePicker* picker) : QAccessibleWidget(picker), picker_(picker) {}
  int childCount() const override { return QAccessibleWidget::childCount() + (Open() ? 1 : 0); }
  QAccessibleInterface* child(int index) const override {
    if (Open() && index == QAccessibleWidget::childCount()) return QAccessible::queryAccessibleInterface(picker_->calendar());
    return QAccessibleWidget::child(index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (Open() && child && child->object() == picker_->calendar()) return QAccessibleWidget::childCount();
    return QAccessibleWidget::indexOfChild(child);
  }

 private:
  bool Open() const { return picker_->calendar()->isVisible(); }
  DatePicker* picker_;
};

// The open calendar, a window of its own, has its date field as parent.
class CalendarAccessible : public QAccessibleWidget {
 public:
  explicit CalendarAccessible(QCalendarWidget* calendar) : QAccessibleWidget(calendar, QAccessible::Pane) {}
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(widget()->parentWidget());
  }
};

// The day a cell of an open calendar's table shows, or none (the row of
// weekday names, a cell beyond the calendar's range). The days run on from
// cell to cell, row by row: the first cell showing 1 is the first of the
// month shown (the days before it are at most a week of the month before).
QDate DayIn(const QCalendarWidget* calendar, const QAbstractItemModel* model, int row, int column) {
  const auto number = [model](int r, int c) {
    bool ok = false;
    const int n = model->index(r, c).data().toInt(&ok);
    return ok ? n : 0;
  };
  if (number(row, column) == 0) return {};
  const int columns = model->columnCount();
  for (int cell = 0; cell < model->rowCount() * columns; ++cell) {
    if (number(cell / columns, cell % columns) != 1) continue;
    return QDate(calendar->yearShown(), calendar->monthShown(), 1).addDays(row * columns + column - cell);
  }
  return {};
}

// A cell of an open calendar's table, called by the day it shows with its
// month (6月14日, 5月31日 for a day of the month before): Qt calls it by its
// number alone, which says nothing of the month a reader pages to.
class DayCellAccessible : public QAccessibleInterface {
 public:
  DayCellAccessible(QTableView* view, int row, int column) : view_(view), row_(row), column_(column) {}
  bool isValid() const override { return view_ && Index().isValid(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_->window()->windowHandle(); }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  void setText(QAccessible::Text, const QString&) override {}
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return {};
    const QDate day = DayIn(qobject_cast<QCalendarWidget*>(view_->parentWidget()), view_->model(), row_, column_);
    return day.isValid() ? QString::fromStdString(pokunari::CalendarDayName(day.month(), day.day()))
                         : Index().data().toString();
  }
  QRect rect() const override {
    const QRect cell = view_->visualRect(Index());
    return QRect(view_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    const QModelIndex index = Index();
    state.disabled = !index.flags().testFlag(Qt::ItemIsEnabled);
    state.selectable = state.focusable = index.flags().testFlag(Qt::ItemIsSelectable);
    state.selected = view_->selectionModel()->isSelected(index);
    state.focused = view_->hasFocus() && view_->currentIndex() == index;
    state.invisible = !view_->isVisible();
    return state;
  }

 private:
  QModelIndex Index() const { return view_->model()->index(row_, column_); }
  QPointer<QTableView> view_;
  int row_, column_;
};

// An open calendar's table of days, whose cells are DayCellAccessible.
// They are counted as Qt counts them when it tells a reader which one has
// the focus: after a first row and a first column for the table's headers,
// which the calendar hides (nothing is there).
class DayTableAccessible : public QAccessibleWidget {
 public:
  explicit DayTableAccessible(QTableView* view) : QAccessibleWidget(view, QAccessible::Table), view_(view) {
    // Paging to another month renames every day: a reader that keeps names
    // it has asked for is told so.
    if (auto* calendar = qobject_cast<QCalendarWidget*>(view->parentWidget())) {
      QObject::connect(calendar, &QCalendarWidget::currentPageChanged, view, [this] {
        for (const auto& [cell, id] : cells_) {
          QAccessibleEvent renamed(QAccessible::accessibleInterface(id), QAccessible::NameChanged);
          QAccessible::updateAccessibility(&renamed);
        }
      });
    }
  }
  ~DayTableAccessible() override {
    for (const auto& [cell, id] : cells_) QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override { return (view_->model()->rowCount() + 1) * Columns(); }
  QAccessibleInterface* child(int index) const override {
    const int row = index / Columns() - 1, column = index % Columns() - 1;
    if (index >= childCount() || row < 0 || column < 0) return nullptr;
    auto [at, added] = cells_.try_emplace(index, 0);
    if (added) at->second = QAccessible::registerAccessibleInterface(new DayCellAccessible(view_, row, column));
    return QAccessible::accessibleInterface(at->second);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [cell, id] : cells_) {
      if (QAccessible::accessibleInterface(id) == child) return cell;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    return CellOf(view_->indexAt(view_->viewport()->mapFromGlobal(QPoint(x, y))));
  }
  QAccessibleInterface* focusChild() const override { return view_->hasFocus() ? CellOf(view_->currentIndex()) : nullptr; }

 private:
  // The model's columns and the one of the hidden row headers.
  int Columns() const { return view_->model()->columnCount() + 1; }
  QAccessibleInterface* CellOf(const QModelIndex& index) const {
    return index.isValid() ? child((index.row() + 1) * Columns() + index.column() + 1) : nullptr;
  }
  QTableView* view_;
  mutable std::map<int, QAccessible::Id> cells_;
};

// The window is a window to a reader (Qt calls a plain top-level widget a
// filler), its pages panels (a QFrame is a frame, which readers take for a
// window of its own), its date fields hold their calendars.
QAccessibleInterface* Roles(const QString& class_name, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (class_name == QLatin1String("TForm1")) return new QAccessibleWidget(widget, QAccessible::Window);
  if (auto* picker = qobject_cast<DatePicker*>(widget); picker && class_name == QLatin1String("DatePicker")) {
    return new PickerAccessible(picker);
  }
  if (auto* calendar = qobject_cast<QCalendarWidget*>(widget);
      calendar && class_name == QLatin1String("QCalendarWidget") && qobject_cast<DatePicker*>(calendar->parentWidget())) {
    return new CalendarAccessible(calendar);
  }
  if (auto* view = qobject_cast<QTableView*>(widget); view && class_name == QLatin1String(widget->metaObject()->className()) &&
                                                       view->objectName() == QLatin1String("qt_calendar_calendarview")) {
    return new DayTableAccessible(view);
  }
  if (class_name == QLatin1String("QFrame") && qobject_cast<TForm1*>(widget->parentWidget()) &&
      widget->objectName().startsWith(QLatin1String("Panel"))) {
    return new QAccessibleWidget(widget, QAccessible::Pane);
  }
  return nullptr;
}

}  // namespace

void UseAccessibleRoles() {
  static const bool roles = (QAccessible::installFactory(Roles), true);
  (void)roles;
}

void NameControls(TForm1& form) {
  UseAccessibleRoles();
  for (const pokunari::ControlSpec& c : pokunari::Layout()) {
    QWidget* control = ControlOf(form, c.kind, c.number);
    if (!control) continue;
    const pokunari::AccessibleName name = pokunari::AccessibleNameOf(c.kind, c.number);
    Name(control, name);
    // A date picker is a field and a button: both are called as the picker.
    if (auto* picker = qobject_cast<DatePicker*>(control)) {
      Name(picker->editor(), name);
      for (QToolButton* button : picker->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) Name(button, name);
    }
    // Qt on Linux gives a combo box its current item as name, whatever it
    // is called; a reader then takes its name from the label tied to it,
    // here one that is never shown.
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      auto* label = new QLabel(QString::fromUtf8(name.name), combo->parentWidget());
      label->setObjectName(combo->objectName() + "Label");
      label->hide();
      label->setBuddy(combo);
    }
    if (name.named_by && name.named_by->kind == pokunari::ControlKind::kLabel) {
      static_cast<QLabel*>(ControlOf(form, name.named_by->kind, name.named_by->number))->setBuddy(control);
    }
  }
}

void Announce(QWidget* window, const QString& text) {
  QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
  // The description the control had before its first announcement, given
  // back when the focus leaves it.
  static const char* const kOwn = "pokunariOwnDescription";
  if (!focus->property(kOwn).isValid()) {
    focus->setProperty(kOwn, focus->accessibleDescription());
    auto* restore = new QObject(focus);
    QObject::connect(qApp, &QApplication::focusChanged, restore, [focus, restore](QWidget* old, QWidget*) {
      if (old != focus) return;
      focus->setAccessibleDescription(focus->property(kOwn).toString());
      focus->setProperty(kOwn, QVariant());
      restore->deleteLater();
    });
  }
  // The same count twice is said twice.
  if (focus->accessibleDescription() == text) focus->setAccessibleDescription(QString());
  focus->setAccessibleDescription(text);
}

void MarkPageButton(QPushButton* button, bool shown) {
  const QSignalBlocker quiet(button);
  button->setChecked(shown);
  QFont font = button->font();
  font.setBold(shown);
  button->setFont(font);
}
