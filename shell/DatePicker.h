// A date picker: a day typed as YYYY/MM/DD (the separators stay in place
// while digits are typed over them) or picked from a calendar, holding a
// fixed time of day beside it, as the window's pickers always have.
#pragma once

#include <QDateTime>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

class DatePicker : public QWidget {
  Q_OBJECT
 public:
  DatePicker(const QTime& time_of_day, QWidget* parent = nullptr);

  // The day at the held time of day, in UTC (the window's values have no
  // time zone).
  QDateTime dateTime() const { return QDateTime(date_, time_, Qt::UTC); }
  void setDateTime(const QDateTime& value);
  QDate date() const { return date_; }
  // A new day; the time of day stays.
  void setDate(const QDate& date);

  // What the field shows when it is not a day (typed so, or typed only in
  // part); empty while it shows the held day.
  QString invalidText() const;
  // Takes the typed text when it is a day; otherwise keeps it as typed and
  // marks the field invalid (the held day stays as it was).
  void Commit();

  QLineEdit* editor() const { return editor_; }
  QCalendarWidget* calendar() const { return calendar_; }
  // Opens the calendar below the field, as the button beside it does.
  void showCalendar();

  static constexpr const char* kFormat = "yyyy/MM/dd";

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowDate();
  // Names the calendar's parts for a screen reader, after the month shown
  // and the day chosen.
  void NameCalendar();
  void MarkInvalid(bool invalid);

  QDate date_;
  QTime time_;
  QLineEdit* editor_;
  QToolButton* button_;
  QCalendarWidget* calendar_;
  bool invalid_ = false;
  QString description_;  // the field's own, while it says why it holds no day
};
