/*
 * Counts each report of a long operation, limits how often the view is refreshed, and answers
 * whether the operation may go on.
 */
#include "window/window_progress.h"

namespace pokunari {
namespace {

// Shared by all WindowProgress objects, while reports_ belongs to one. A matched stop_at_report is
// cleared, so it stops a single operation; on_report stays until replaced.
std::optional<int> stop_at_report;
std::function<void(int)> on_report;

}  // namespace

void WindowProgress::StopAtReportForTesting(std::optional<int> report) { stop_at_report = report; }

void WindowProgress::OnReportForTesting(std::function<void(int)> act) { on_report = std::move(act); }

bool WindowProgress::Continue(std::uint64_t done, std::uint64_t total) {
  ++reports_;
  if (on_report) on_report(reports_);
  if (stop_at_report && reports_ == *stop_at_report) {
    stop_at_report.reset();
    return false;
  }
  // Not at every read: repainting costs more than reading.
  const Clock::time_point now = Clock::now();
  // An empty refreshed_ lets the first report refresh at once.
  if (!refreshed_ || now - *refreshed_ >= kRefreshEvery) {
    refreshed_ = now;
    Refresh(done, total, now - started_ >= kShowAfter);
  }
  return !Cancelled();
}

}  // namespace pokunari
