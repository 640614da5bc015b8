#include "platform/log.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

TEST(Log, EntryCarriesStampOnceAndEndsInOneLineEnd) {
    testing::internal::CaptureStderr();
    log::Print("first\nsecond");
    log::Print("ends in a line end\n");
    std::string out = testing::internal::GetCapturedStderr();
    std::regex shape(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} first\nsecond\n)"
                     R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ends in a line end\n)");
    EXPECT_TRUE(std::regex_match(out, shape)) << out;
}

TEST(Log, EntriesFromSeveralThreadsStayWhole) {
    testing::internal::CaptureStderr();
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([] {
            for (int n = 0; n < 200; ++n) {
                log::Print(std::string(100, 'x') + "\n" + std::string(100, 'y'));
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    std::string out = testing::internal::GetCapturedStderr();
    std::regex entry(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} x{100}\ny{100}\n)");
    std::size_t count = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), entry);
         it != std::sregex_iterator(); ++it) {
        ++count;
    }
    EXPECT_EQ(count, 800u);
}

TEST(LogDeathTest, ExitIfErrorEndsWithStatusOneAndTheMessage) {
    EXPECT_EXIT(ExitIfError(Error("boom"), "Error connecting to Database: "),
                testing::ExitedWithCode(1), "Error connecting to Database: boom");
}

TEST(Log, ExitIfErrorDoesNothingOnSuccess) {
    ExitIfError(kOk, "never: ");
}

}  // namespace
}  // namespace tarnwick
