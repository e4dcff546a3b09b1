#include "shell/DatePicker.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "window/accessible_names.h"

namespace {

const QDate kFirst(100, 1, 1);
const QDate kLast(9999, 12, 31);

}  // namespace

DatePicker::DatePicker(const QTime& time_of_day, QWidget* parent)
    : QWidget(parent), date_(2001, 6, 14), time_(time_of_day) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  editor_ = new QLineEdit(this);
  editor_->setObjectName("editor");
  // Digits only, the separators fixed: typing 20160115 or 2016/01/15 gives
  // 2016/01/15.
  editor_->setInputMask("0000/00/00");
  layout->addWidget(editor_);
  button_ = new QToolButton(this);
  button_->setObjectName("calendarButton");
  button_->setArrowType(Qt::DownArrow);
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setFixedWidth(18);
  layout->addWidget(button_);
  setFocusProxy(editor_);

  calendar_ = new QCalendarWidget(this);
  calendar_->setWindowFlags(Qt::Popup);
  calendar_->setObjectName("calendar");
  calendar_->setDateRange(kFirst, kLast);
  calendar_->setGridVisible(true);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  // A Japanese calendar, whatever the session's language: 月 and 日 names,
  // weeks from Sunday.
  calendar_->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
  calendar_->setFirstDayOfWeek(Qt::Sunday);
  calendar_->hide();
  NameCalendar();
  connect(calendar_, &QCalendarWidget::currentPageChanged, this, &DatePicker::NameCalendar);
  connect(calendar_, &QCalendarWidget::selectionChanged, this, &DatePicker::NameCalendar);

  connect(editor_, &QLineEdit::editingFinished, this, &DatePicker::Commit);
  // A day typed over a text that was none is no longer marked.
  connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (invalid_ && QDate::fromString(text, kFormat).isValid()) MarkInvalid(false);
  });
  connect(button_, &QToolButton::clicked, this, &DatePicker::showCalendar);
  // A click, or Return on a day, picks it.
  const auto pick = [this](const QDate& day) {
    calendar_->hide();
    setDate(day);
  };
  connect(calendar_, &QCalendarWidget::clicked, this, pick);
  connect(calendar_, &QCalendarWidget::activated, this, pick);
  editor_->installEventFilter(this);
  ShowDate();
}

void DatePicker::setDateTime(const QDateTime& value) {
  time_ = value.time();
  setDate(value.date());
}

void DatePicker::setDate(const QDate& date) {
  if (date.isValid()) date_ = std::clamp(date, kFirst, kLast);
  ShowDate();
}

void DatePicker::ShowDate() {
  editor_->setText(date_.toString(kFormat));
  MarkInvalid(false);
}

QString DatePicker::invalidText() const { return invalid_ ? editor_->displayText() : QString(); }

void DatePicker::Commit() {
  const QDate typed = QDate::fromString(editor_->text(), kFormat);
  if (typed.isValid()) {
    if (typed != date_ || invalid_) setDate(typed);
    return;
  }
  // Not a day: the text stays as typed, and the split refuses it.
  MarkInvalid(true);
}

void DatePicker::MarkInvalid(bool invalid) {
  // A reader hears why in the field's description, which the split's
  // refusal repeats; its own description comes back with a day.
  if (invalid && !invalid_) description_ = editor_->accessibleDescription();
  if (!invalid && invalid_) editor_->setAccessibleDescription(description_);
  const QString why =
      invalid ? QString::fromStdString(pokunari::NotADayDescription(editor_->displayText().toStdString())) : QString();
  if (invalid) editor_->setAccessibleDescription(why);
  invalid_ = invalid;
  editor_->setStyleSheet(invalid ? "QLineEdit { color: #c00000; background: #ffe8e8; }" : QString());
  editor_->setToolTip(why);
}

void DatePicker::NameCalendar() {
  // Its paging buttons by what they do; the calendar, its month and year
  // buttons by what they show; the table of days by the day chosen in it.
  const auto name = [this](const char* object, const QString& text) {
    if (auto* part = calendar_->findChild<QWidget*>(QLatin1String(object))) part->setAccessibleName(text);
  };
  const int year = calendar_->yearShown(), month = calendar_->monthShown();
  const QString shown = QString::fromStdString(pokunari::CalendarMonthName(year, month));
  calendar_->setAccessibleName(shown);
  name("qt_calendar_prevmonth", QString::fromUtf8(pokunari::kPreviousMonthName));
  name("qt_calendar_nextmonth", QString::fromUtf8(pokunari::kNextMonthName));
  name("qt_calendar_monthbutton", QString::number(month) + QString::fromUtf8("月"));
  name("qt_calendar_yearbutton", QString::number(year) + QString::fromUtf8("年"));
  const QDate day = calendar_->selectedDate();
  name("qt_calendar_calendarview",
       shown + (day.year() == year && day.month() == month
                    ? QString::fromUtf8("、") + QString::fromStdString(pokunari::CalendarDayName(month, day.day()))
                    : QString()));
}

void DatePicker::showCalendar() {
  Commit();
  calendar_->setSelectedDate(date_);
  calendar_->move(mapToGlobal(QPoint(0, height())));
  calendar_->show();
  calendar_->setFocus();
}

bool DatePicker::eventFilter(QObject* watched, QEvent* event) {
  // Entering the field, or a double click on it, selects the whole day, so
  // that the digits typed next make a new one.
  if (watched == editor_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonDblClick)) {
    QTimer::singleShot(0, editor_, &QLineEdit::selectAll);
    if (event->type() == QEvent::MouseButtonDblClick) return true;
  }
  if (watched == editor_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Alt+Down or F4 opens the calendar, as in the system's pickers.
    if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))) {
      showCalendar();
      return true;
    }
    // Up and Down step a day (from the held one when the text is no day).
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
      Commit();
      setDate(date_.addDays(key->key() == Qt::Key_Up ? 1 : -1));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
