/*
 * Shows how far a phase has come, at a rate limited by the clock. `start` opens a phase, `update`
 * prints only when enough time has passed since `shown_`, and `finish` wipes the terminal line and
 * empties `phase_`, which marks that no phase is open.
 */
#include "progress.h"

#include <unistd.h>

#include <iostream>

#include "absl/strings/str_format.h"

namespace example_support {
namespace {

// A terminal line is redrawn at most this often; a log line is written at most this often.
constexpr std::chrono::milliseconds TERMINAL_PERIOD(100);
constexpr std::chrono::seconds LOG_PERIOD(3);

}  // namespace

Progress::Progress(std::ostream& err, Mode mode) : err_(err), mode_(mode) {}

// Clears a half-drawn line even when an exception ends the phase early.
Progress::~Progress() { finish(); }

Progress::Mode Progress::mode_for(const std::ostream& err, bool quiet) {
  if (quiet) return Mode::QUIET;
  // Compares addresses: any other stream gets LOG, even one that reaches a terminal.
  return &err == &std::cerr && ::isatty(STDERR_FILENO) ? Mode::TERMINAL : Mode::LOG;
}

void Progress::start(const std::string& phase) {
  finish();
  phase_ = phase;
  // Setting `shown_` too makes the first update wait a whole period.
  started_ = shown_ = Clock::now();
  if (mode_ == Mode::TERMINAL) {
    err_ << "\r" << phase_ << "..." << std::flush;
    line_ = true;
  }
}

void Progress::update(std::size_t done, std::size_t total) {
  if (mode_ == Mode::QUIET || phase_.empty()) return;
  const Clock::time_point now = Clock::now();
  // A total of zero counts as complete, which avoids 0/0.
  const double percent = total == 0 ? 100.0 : 100.0 * static_cast<double>(done) / total;
  if (mode_ == Mode::TERMINAL) {
    if (now - shown_ < TERMINAL_PERIOD) return;
    err_ << absl::StrFormat("\r%s: %3.0f%%   ", phase_, percent) << std::flush;
  } else {
    if (now - shown_ < LOG_PERIOD) return;
    err_ << absl::StrFormat("%s: %.0f%% (%.0f s)\n", phase_, percent,
                            std::chrono::duration<double>(now - started_).count())
         << std::flush;
  }
  shown_ = now;
}

void Progress::finish() {
  // The longest tail, ": 100%" and three spaces, takes nine columns, so ten more than the name
  // covers it.
  if (line_) err_ << "\r" << std::string(phase_.size() + 10, ' ') << "\r" << std::flush;
  line_ = false;
  phase_.clear();
}

}  // namespace example_support
