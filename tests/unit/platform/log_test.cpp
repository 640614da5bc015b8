/*
 * Checks the two kinds of output by capturing the standard streams: stamped log entries on
 * standard error, and progress pieces and notices on standard output. The two interact through
 * state that the log keeps for the whole process, namely whether the display's line is open and
 * whether something was written since its last piece. That state outlives a single test, so the
 * display tests first clear it with an empty piece.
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
    // In the layout a 'd' stands for any digit and every other character for itself, the closing
    // blank included. Only the shape is checked, so month 99 would pass.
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
    const std::size_t stamp = std::string("2006/01/02 15:04:05 ").size();
    // Checked first because substr throws when it starts past the end. The exact size also shows
    // that the second entry, which brought its own line end, did not get another.
    ASSERT_EQ(out.size(), 2 * stamp + std::string("first\nsecond\nends in a line end\n").size());
    EXPECT_TRUE(LooksLikeStamp(out.substr(0, stamp))) << out;
    EXPECT_EQ(out.substr(stamp, 13), "first\nsecond\n");
    EXPECT_TRUE(LooksLikeStamp(out.substr(stamp + 13, stamp))) << out;
    EXPECT_EQ(out.substr(2 * stamp + 13), "ends in a line end\n");
}

TEST(Log, EntriesFromSeveralThreadsStayWhole) {
    testing::internal::CaptureStderr();
    // The line end in the middle would let a second writer slip in between the halves if entries
    // were written line by line.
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
    std::string out = testing::internal::GetCapturedStderr();
    const std::string body = text + "\n";
    const std::size_t stamp = std::string("2006/01/02 15:04:05 ").size();
    // Four threads with 200 entries each make 800. An entry is 20 bytes of stamp and 202 of text,
    // so the loop can step through the output in strides of 222 whatever the order of the threads.
    ASSERT_EQ(out.size(), 800 * (stamp + body.size()));
    for (std::size_t at = 0; at < out.size(); at += stamp + body.size()) {
        ASSERT_TRUE(LooksLikeStamp(out.substr(at, stamp))) << at;
        ASSERT_EQ(out.substr(at + stamp, body.size()), body) << at;
    }
}

// A notice ends the display's open line, stands on a line of its own, and the display's next
// piece learns that something was written since, so it starts again below the notice.
TEST(Log, OutputLineEndsAnOpenDisplayLineAndTheDisplayGoesOnBelowIt) {
    std::vector<bool> told;
    // Makes the callback that WriteDisplay calls for its text, noting the flag it is given. The
    // text is captured by value because the argument may be a temporary that is gone before the
    // callback runs.
    const auto piece = [&told](const std::string& text) {
        return [&told, text](bool entry_written_since) {
            told.push_back(entry_written_since);
            return text;
        };
    };
    testing::internal::CaptureStdout();
    log::WriteDisplay([](bool) { return std::string{}; }, false);  // entries of earlier tests
    log::PrintOutputLine("before any progress");
    // The second argument says that the line stays open after this piece, which is why the first
    // notice has to end it and the second notice adds no further line end.
    log::WriteDisplay(piece("50.0%"), true);
    log::PrintOutputLine("FUELINST INTXX has no column");
    log::PrintOutputLine("a second notice");
    log::WriteDisplay(piece("100.0%"), true);
    log::WriteDisplay(piece("\n"), false);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "before any progress\n50.0%\nFUELINST INTXX has no column\na second notice\n100.0%\n");
    EXPECT_EQ(told, (std::vector<bool>{true, true, false}));
}

TEST(LogDeathTest, FatalEndsWithStatusOneAndTheMessage) {
    // The call runs in a child process, since it ends the program. The message is searched for as
    // a pattern within standard error, so text in front of it does not matter.
    EXPECT_EXIT(log::Fatal("Error connecting to Database: " + Error("boom").text()),
                testing::ExitedWithCode(1), "Error connecting to Database: boom");
}

// A display piece learns whether an entry came since its last piece; an entry ends the display's
// open line on standard output before it is written.
TEST(Log, DisplayPiecesLearnOfEntriesBetweenThem) {
    std::vector<bool> told;
    const auto piece = [&told](const std::string& text) {
        return [&told, text](bool entry_written_since) {
            told.push_back(entry_written_since);
            return text;
        };
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Without this, entries printed by earlier tests would make the first piece below see true
    // instead of the expected false.
    log::WriteDisplay([](bool) { return std::string{}; }, false);  // entries of earlier tests
    log::WriteDisplay(piece("[start]"), false);
    log::WriteDisplay(piece("50%"), true);
    log::Print("a retry");
    log::WriteDisplay(piece("100%"), true);
    log::WriteDisplay(piece("\n"), false);
    log::Print("the summary");
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();

    // The retry ends the open line after 50%, hence the line end before 100%. The summary adds
    // none, because the last piece was written with false and left no line open.
    EXPECT_EQ(out, "[start]50%\n100%\n");
    EXPECT_EQ(told, (std::vector<bool>{false, false, true, false}));
    EXPECT_NE(errors.find("a retry\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("the summary\n"), std::string::npos) << errors;
}

}  // namespace
}  // namespace tarnwick
