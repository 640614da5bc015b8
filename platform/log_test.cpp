/*
 * Captures the process's standard streams, writes through the log and compares what came out byte
 * for byte. The time of an entry can't be known beforehand, so a stamp is checked by its shape and
 * only the text around it by value. Whether an output line is open is state shared by the whole
 * process, so a test that raises it lowers it again before reading its result.
 */
#include "platform/log.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

// "YYYY/MM/DD HH:MM:SS " with digits where the layout has them.
bool LooksLikeStamp(const std::string& text) {
    // A 'd' stands for one digit and any other character for itself. The blank that Print puts
    // after the stamp is part of the layout, which makes it 20 characters long.
    const std::string layout = "dddd/dd/dd dd:dd:dd ";
    if (text.size() != layout.size()) {
        return false;
    }
    for (std::size_t i = 0; i < layout.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (layout[i] == 'd' ? !digit : text[i] != layout[i]) {
            return false;
        }
    }
    return true;
}

TEST(Log, EntryCarriesStampOnceAndEndsInOneLineEnd) {
    testing::internal::CaptureStderr();
    log::Print("first\nsecond");
    log::Print("ends in a line end\n");
    std::string out = testing::internal::GetCapturedStderr();
    // Only the length of this sample counts.
    const std::size_t stamp = std::string("2006/01/02 15:04:05 ").size();
    ASSERT_EQ(out.size(), 2 * stamp + std::string("first\nsecond\nends in a line end\n").size());
    EXPECT_TRUE(LooksLikeStamp(out.substr(0, stamp))) << out;
    // The 13 characters are "first", a line end, "second" and the line end that Print added; the
    // second stamp follows directly, at 33.
    EXPECT_EQ(out.substr(stamp, 13), "first\nsecond\n");
    EXPECT_TRUE(LooksLikeStamp(out.substr(stamp + 13, stamp))) << out;
    EXPECT_EQ(out.substr(2 * stamp + 13), "ends in a line end\n");
}

TEST(Log, EntriesFromSeveralThreadsStayWhole) {
    testing::internal::CaptureStderr();
    // A line end inside the text makes an entry of two lines, so the test covers whole entries and
    // not just whole lines.
    const std::string text = std::string(100, 'x') + "\n" + std::string(100, 'y');
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([&] {
            for (int n = 0; n < 200; ++n) {
                log::Print(text);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    // The capture is read after the joins, when no thread can still be writing.
    std::string out = testing::internal::GetCapturedStderr();
    const std::string body = text + "\n";
    const std::size_t stamp = std::string("2006/01/02 15:04:05 ").size();
    // Four writers make 200 entries each, and an entry is 20 + 202 = 222 bytes. This must hold
    // before the loop, whose steps rely on whole entries.
    ASSERT_EQ(out.size(), 800 * (stamp + body.size()));
    for (std::size_t at = 0; at < out.size(); at += stamp + body.size()) {
        ASSERT_TRUE(LooksLikeStamp(out.substr(at, stamp))) << at;
        ASSERT_EQ(out.substr(at + stamp, body.size()), body) << at;
    }
}

TEST(Log, OutputLineEndsAnOpenProgressLineAndTheDisplayGoesOnBelowIt) {
    testing::internal::CaptureStdout();
    log::PrintOutputLine("before any progress");
    std::fputs("\033[s50.0%", stdout);
    // The text above went out past the log, so the log has to be told that a line is open.
    log::SetOutputLineOpen(true);
    log::PrintOutputLine("FUELINST INTXX has no column");
    log::PrintOutputLine("a second notice");
    log::SetOutputLineOpen(false);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "before any progress\n\033[s50.0%\nFUELINST INTXX has no column\n\033[sa second "
              "notice\n\033[s");
}

// After a notice the progress line starts empty below it; a log entry there moves it down again.
TEST(Log, EntryAfterANoticeKeepsTheProgressBelowIt) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::fputs("\033[s50.0%", stdout);
    log::SetOutputLineOpen(true);
    log::PrintOutputLine("a notice");
    log::Print("trying again in 1 s");
    log::SetOutputLineOpen(false);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\033[s50.0%\na notice\n\033[s\033[s");
    // Just the end is compared, as the entry begins with a stamp that varies.
    EXPECT_TRUE(errors.ends_with(" trying again in 1 s\n")) << errors;
}

TEST(LogDeathTest, ExitIfErrorEndsWithStatusOneAndTheMessage) {
    // The statement runs in a child process. The message is searched for in its standard error, so
    // a stamp ahead of it does no harm.
    EXPECT_EXIT(ExitIfError(Error("boom"), "Error connecting to Database: "),
                testing::ExitedWithCode(1), "Error connecting to Database: boom");
}

TEST(Log, ExitIfErrorDoesNothingOnSuccess) {
    // Getting past this call is the check: an exit here would end the test program.
    ExitIfError(kOk, "never: ");
}

}  // namespace
}  // namespace tarnwick
