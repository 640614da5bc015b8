/*
 * Counts the rows stored and the dates finished in a run, and shows them as a progress line or, in
 * plain mode, as one text line per finished date. Stored and LeftOut change the counts under one
 * lock and then ask for a redraw. Methods ending in Locked expect the caller to hold that lock.
 */
#include "pipeline/run_progress.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "model/time/date_text.hpp"

namespace tarnwick {
RunProgress::RunProgress(std::ostream& out, std::size_t days, bool plain_lines)
    : out_(out), days_(days), plain_lines_(plain_lines), line_(out) {}

void RunProgress::Stored(const ResponseTag& tag, std::size_t records) {
    std::lock_guard held(lock_);
    records_ += records;
    if (tag.date) {
        DateCount& date = dates_[*tag.date];
        date.records += records;
        // Equality makes a date count once, at the response that completes it. Responses without a
        // date add only rows.
        if (++date.responses == tag.of_date) {
            ++dates_done_;
            if (plain_lines_) {
                // Rounded down, so that 199 of 200 dates print as 99%, not 100%.
                out_ << fmt::format("{} done: {} rows, {:.0f}% of the range\n", DateText(*tag.date),
                                    date.records, std::floor(ShareDoneLocked() * 100));
                out_.flush();
            }
        }
    }
    DrawLocked(false);
}

void RunProgress::LeftOut(std::chrono::sys_days /*date*/) {
    std::lock_guard held(lock_);
    // Counted as done so that the share can still reach the whole range.
    ++dates_done_;
    DrawLocked(false);
}

void RunProgress::Finish() {
    if (plain_lines_) {
        return;
    }
    std::lock_guard held(lock_);
    // Forced, because the last update may have been skipped as too soon after the one before.
    DrawLocked(true);
    line_.Finish();
}

std::string RunProgress::Detail() const {
    std::lock_guard held(lock_);
    return DetailLocked();
}

double RunProgress::ShareDoneLocked() const {
    // A range of 0 days divides by 1 instead of 0.
    return static_cast<double>(dates_done_) / static_cast<double>(std::max<std::size_t>(days_, 1));
}

std::string RunProgress::DetailLocked() const {
    const double done = ShareDoneLocked();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
    const double per_second =
        elapsed.count() > 0 ? static_cast<double>(records_) / elapsed.count() : 0.0;
    std::string detail = fmt::format(", {} rows, {:.0f} rows/s", records_, per_second);
    // Assumes the remaining dates go at the same pace: a quarter done in 30 s leaves 30 * 0.75 /
    // 0.25 = 90 s. Nothing done would divide by zero.
    if (done > 0 && done < 1) {
        const auto left = std::chrono::seconds{
            static_cast<std::int64_t>(std::ceil(elapsed.count() * (1 - done) / done))};
        detail += fmt::format(", {} left", DurationText(left));
    }
    return detail;
}

void RunProgress::DrawLocked(bool whatever_the_time) {
    if (plain_lines_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!whatever_the_time && drawn_ && now - *drawn_ < kRedrawInterval) {
        return;
    }
    drawn_ = now;
    line_.Show(ShareDoneLocked(), DetailLocked());
}

std::string DurationText(std::chrono::seconds left) {
    const auto count = left.count();
    if (count < 60) {
        return fmt::format("{} s", count);
    }
    if (count < 3600) {
        return fmt::format("{} min {:02} s", count / 60, count % 60);
    }
    // Seconds are dropped from an hour up: 3,725 s gives "1 h 02 min".
    return fmt::format("{} h {:02} min", count / 3600, count % 3600 / 60);
}

}  // namespace tarnwick
