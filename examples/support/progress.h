// Progress of a long run's phases on standard error.
//
// On a terminal, one line that rewrites itself ("decimating: 42%") and is cleared at the end of
// each phase; elsewhere (a log, a pipe), a line every few seconds while a phase lasts, so a phase
// that ends quickly prints nothing. Quiet prints nothing at all. An update reads the clock, so
// callers send one every so many units of work, not for each.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace example_support {

class Progress {
 public:
  enum class Mode { QUIET, TERMINAL, LOG };

  // Writes to `err` in `mode`.
  Progress(std::ostream& err, Mode mode);
  // Ends the current phase.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Returns TERMINAL when `err` is the process's standard error and that is a terminal, LOG
  // otherwise, QUIET when `quiet`.
  static Mode mode_for(const std::ostream& err, bool quiet);

  // Ends the current phase, if any, and starts `phase` ("decimating").
  void start(const std::string& phase);
  // Tells that `done` of `total` units of the current phase are done.
  void update(std::size_t done, std::size_t total);
  // Ends the current phase (clears the terminal line).
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& err_;
  Mode mode_;
  std::string phase_;
  Clock::time_point started_, shown_;
  bool line_ = false;
};

}  // namespace example_support
