#include "pipeline/run_progress.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string_view>

namespace tarnwick {
namespace {

using namespace std::chrono;

// Whether `text` is `shape` with each '#' standing for one or more digits.
bool HasShape(std::string_view text, std::string_view shape) {
    std::size_t at = 0;
    for (const char c : shape) {
        if (c == '#') {
            const std::size_t start = at;
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
                ++at;
            }
            if (at == start) {
                return false;
            }
        } else if (at >= text.size() || text[at++] != c) {
            return false;
        }
    }
    return at == text.size();
}

TEST(RunProgress, PlainLinesNameEachDateWhenItsLastResponseIsStored) {
    std::ostringstream out;
    RunProgress progress(out, 8, true);
    const sys_days may1{2024y / May / 1};
    const sys_days may2 = may1 + days{1};

    progress.Stored({"MELS", may1, 2}, 40000);
    progress.Stored({"MELS", may2, 2}, 5);
    EXPECT_EQ(out.str(), "") << "no date is complete yet";
    progress.Stored({"MILS", may1, 2}, 56000);
    progress.LeftOut(may1 + days{2});
    progress.Stored({"MILS", may2, 2}, 0);

    EXPECT_EQ(out.str(),
              "2024-05-01 done: 96000 rows, 12% of the range\n"
              "2024-05-02 done: 5 rows, 37% of the range\n");
}

// On a console the line is drawn when the first response is stored, then at most every
// kRedrawInterval, and once more at the end with the final counts: dates finish in any order.
TEST(RunProgress, OnAConsoleTheLineCountsStoredDatesAndEndsWithTheFinalCounts) {
    std::ostringstream out;
    RunProgress progress(out, 3, false);
    const sys_days may1{2024y / May / 1};

    progress.Stored({"FREQ", may1 + days{2}, 1}, 5760);
    const std::string first = out.str();
    progress.Stored({"FREQ", may1, 2}, 10);
    progress.Stored({"FREQ", may1 + days{1}, 1}, 20);
    EXPECT_EQ(out.str(), first) << "drawn again within the interval";
    EXPECT_TRUE(HasShape(progress.Detail(), ", 5790 rows, # rows/s, # s left"))
        << progress.Detail();
    progress.Stored({"FREQ", may1, 2}, 0);
    progress.Finish();

    EXPECT_TRUE(HasShape(first, "\033[u\033[K33.3%, 5760 rows, # rows/s, # s left")) << first;
    const std::string last = out.str().substr(first.size());
    EXPECT_TRUE(HasShape(last, "\033[u\033[K100.0%, 5790 rows, # rows/s\n")) << last;
}

TEST(DurationText, SecondsMinutesAndHours) {
    const std::pair<seconds, const char*> cases[] = {
        {0s, "0 s"},           {59s, "59 s"},           {60s, "1 min 00 s"},
        {185s, "3 min 05 s"},  {3599s, "59 min 59 s"},  {3600s, "1 h 00 min"},
        {7440s, "2 h 04 min"}, {90000s, "25 h 00 min"},
    };
    for (const auto& [left, text] : cases) {
        EXPECT_EQ(DurationText(left), text);
    }
}

}  // namespace
}  // namespace tarnwick
