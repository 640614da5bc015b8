#pragma once

// What a person watching a data run sees of its progress, counted from the responses the loading
// stage has stored.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "model/response_tag.hpp"
#include "platform/progress_line.hpp"

namespace tarnwick {

class RunProgress {
  public:
    // The shortest time between two drawings of the progress line.
    static constexpr std::chrono::milliseconds kRedrawInterval{250};

    // A run over `days` settlement dates that writes to `out`. With `plain_lines` (the output is
    // no console) each completed date gets a line of its own. Otherwise the progress line under
    // the walk's header shows the share of dates whose responses are all stored, the rows stored,
    // their rate and the time left ("50.0%, 96000 rows, 3200 rows/s, 25 s left"), redrawn as
    // responses are stored, at most once every kRedrawInterval.
    RunProgress(std::ostream& out, std::size_t days, bool plain_lines);

    // Counts a stored response of `records` rows; the last of its date completes the date, which
    // in plain lines is written "2024-05-01 done: 96000 rows, 12% of the range".
    void Stored(const ResponseTag& tag, std::size_t records);

    // A date none of whose requests was made (everything was loaded already) counts as done.
    void LeftOut(std::chrono::sys_days date);

    // Draws the progress line once more with what has been stored, and ends it: its figures are
    // then those of the run's closing summary. Nothing in plain lines.
    void Finish();

    // What the progress line shows after the share of dates done: ", 96000 rows, 3200 rows/s"
    // and, while the run is under way, ", 25 s left".
    std::string Detail() const;

  private:
    struct DateCount {
        std::size_t responses = 0;
        std::size_t records = 0;
    };

    double ShareDoneLocked() const;
    std::string DetailLocked() const;
    void DrawLocked(bool whatever_the_time);

    std::ostream& out_;
    const std::size_t days_;
    const bool plain_lines_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    ProgressLine line_;
    mutable std::mutex lock_;
    std::map<std::chrono::sys_days, DateCount> dates_;
    std::size_t records_ = 0;
    std::size_t dates_done_ = 0;
    std::optional<std::chrono::steady_clock::time_point> drawn_;
};

// "25 s", "3 min 05 s", "2 h 04 min": a time left, to the second below an hour.
std::string DurationText(std::chrono::seconds left);

}  // namespace tarnwick
