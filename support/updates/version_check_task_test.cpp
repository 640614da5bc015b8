/*
 * Runs version check tasks and compares the text they write to standard error. LogOfChecks runs a
 * task's loop on a second thread against a test update service, and ExpectWholeChecks takes the
 * captured log apart entry by entry. One test calls the work directly with the query slot
 * replaced, and another stops the loop before its first interval has passed.
 */
#include "support/updates/version_check_task.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/updates/latest_version_query.hpp"
#include "support/updates/test_update_service.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using testing::ReplacedSlot;
using testing::TestUpdateService;

// Runs a version check task until the service has been asked `checks` times, and returns what
// the task wrote to standard error.
std::string LogOfChecks(TestUpdateService& service, std::size_t checks) {
    Task task = MakeNewVersionCheckTask(service.BaseUrl(), "0.0.1-beta.3", "Tarnwick", 20ms);
    ::testing::internal::CaptureStderr();
    std::thread loop([&] { task.Start(); });
    // The deadline ends the wait for a task that never asks, so that the test cannot poll for
    // ever.
    auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (service.Requests().size() < checks && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(2ms);
    }
    // A request can be counted while its check is still running, so the log is complete only after
    // this wait and the join; reading it earlier could miss the closing line.
    task.Stop();  // waits for a check in progress
    loop.join();
    return ::testing::internal::GetCapturedStderr();
}

// Whether `text` starts with a log stamp "YYYY/MM/DD HH:MM:SS ".
bool StartsWithStamp(std::string_view text) {
    // A 'd' stands for any digit and every other character for itself. The shape is 20 characters
    // long, the length ExpectWholeChecks removes after a match.
    constexpr std::string_view kShape = "dddd/dd/dd dd:dd:dd ";
    if (text.size() < kShape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) {
            return false;
        }
    }
    return true;
}

// The log holds one or more whole checks, each made of these entries, each entry stamped once.
void ExpectWholeChecks(const std::string& log, const std::vector<std::string>& entriesOfOneCheck) {
    std::string_view rest = log;
    ASSERT_FALSE(rest.empty());
    // There may be more checks than LogOfChecks waited for, since the task can begin another
    // before it is stopped. A check cut off halfway fails at its missing entry.
    while (!rest.empty()) {
        for (const std::string& entry : entriesOfOneCheck) {
            ASSERT_TRUE(StartsWithStamp(rest)) << log;
            rest.remove_prefix(20);
            // substr shortens to what is left, so a log that ends early compares unequal, and the
            // assertion returns before remove_prefix could run past the end.
            ASSERT_EQ(rest.substr(0, entry.size()), entry) << log;
            rest.remove_prefix(entry.size());
        }
    }
}

TEST(MakeNewVersionCheckTask, LogsANewerVersionBetweenItsTwoLines) {
    TestUpdateService service;
    service.SetLatestVersion("0.0.2");
    std::string log = LogOfChecks(service, 2);
    ExpectWholeChecks(log,
                      {"Checking For new version\n",
                       "=======\n\nA new version 0.0.2 is available for download\n\n==========\n",
                       "Done checking new version\n"});
}

TEST(MakeNewVersionCheckTask, LogsNothingBetweenWhenNoVersionIsNewer) {
    TestUpdateService service;
    service.SetLatestVersion("0.0.1-beta.3");
    std::string log = LogOfChecks(service, 1);
    ExpectWholeChecks(log, {"Checking For new version\n", "Done checking new version\n"});
}

TEST(MakeNewVersionCheckTask, LogsTheErrorOfAFailedCheck) {
    TestUpdateService service;
    service.SetVersionReply({503, ""});
    std::string log = LogOfChecks(service, 1);
    ExpectWholeChecks(
        log, {"Checking For new version\n", "latest version check failed with status code: 503\n",
              "Done checking new version\n"});
}

TEST(MakeNewVersionCheckTask, ChecksThroughTheReplaceableOperation) {
    std::string askedFor;
    ReplacedSlot slot(
        GetLatestUpdateVersion,
        GetLatestUpdateVersionOperation([&](const std::string& base, const std::string& current,
                                            const std::string& product) -> Result<std::string> {
            askedFor = base + " " + current + " " + product;
            return std::string("7.7.7");
        }));
    // Names under .invalid never resolve, so a check that went round the slot could not get 7.7.7.
    Task task = MakeNewVersionCheckTask("http://updates.invalid", "0.0.1-beta.3", "Tarnwick", 1ms);
    ::testing::internal::CaptureStderr();
    task.Work();
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(askedFor, "http://updates.invalid 0.0.1-beta.3 Tarnwick");
    EXPECT_NE(log.find("A new version 7.7.7 is available for download"), std::string::npos) << log;
}

TEST(MakeNewVersionCheckTask, RunShorterThanTheIntervalLogsNothing) {
    TestUpdateService service;
    service.SetLatestVersion("0.0.2");
    // The first check is due only after a whole interval. Stop must also break that wait, or the
    // join below would last 12 hours.
    Task task = MakeNewVersionCheckTask(service.BaseUrl(), "0.0.1-beta.3", "Tarnwick", 12h);
    ::testing::internal::CaptureStderr();
    std::thread loop([&] { task.Start(); });
    std::this_thread::sleep_for(50ms);
    task.Stop();
    loop.join();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(service.Requests().empty());
}

}  // namespace
}  // namespace tarnwick
