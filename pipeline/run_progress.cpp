#include "pipeline/run_progress.hpp"

#include <fmt/format.h>

#include <cmath>

namespace tarnwick {
namespace {

std::string DayText(std::chrono::sys_days day) {
    const std::chrono::year_month_day date{day};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

}  // namespace

RunProgress::RunProgress(std::ostream& out, std::size_t days, bool plainLines)
    : out_(out), days_(days), plainLines_(plainLines) {}

void RunProgress::Stored(const StoredResponse& response) {
    std::lock_guard held(lock_);
    records_ += response.records;
    if (!response.settlementDate) {
        return;
    }
    DateCount& date = dates_[*response.settlementDate];
    date.records += response.records;
    if (++date.responses != response.responsesOfDate) {
        return;
    }
    ++datesDone_;
    if (plainLines_) {
        out_ << fmt::format("{} done: {} rows, {:.0f}% of the range\n",
                            DayText(*response.settlementDate), date.records,
                            std::floor(static_cast<double>(datesDone_) * 100 /
                                       static_cast<double>(std::max<std::size_t>(days_, 1))));
        out_.flush();
    }
}

void RunProgress::LeftOut(std::chrono::sys_days /*date*/) {
    std::lock_guard held(lock_);
    ++datesDone_;
}

std::string RunProgress::Detail(double done) const {
    std::size_t records = 0;
    {
        std::lock_guard held(lock_);
        records = records_;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
    const double perSecond =
        elapsed.count() > 0 ? static_cast<double>(records) / elapsed.count() : 0.0;
    std::string detail = fmt::format(", {} rows, {:.0f} rows/s", records, perSecond);
    if (done > 0 && done < 1) {
        const auto left = std::chrono::seconds{
            static_cast<std::int64_t>(std::ceil(elapsed.count() * (1 - done) / done))};
        detail += fmt::format(", {} left", DurationText(left));
    }
    return detail;
}

std::string DurationText(std::chrono::seconds left) {
    const auto count = left.count();
    if (count < 60) {
        return fmt::format("{} s", count);
    }
    if (count < 3600) {
        return fmt::format("{} min {:02} s", count / 60, count % 60);
    }
    return fmt::format("{} h {:02} min", count / 3600, count % 3600 / 60);
}

}  // namespace tarnwick
