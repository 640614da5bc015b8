#include "support/updates/version_check_task.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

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
    auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (service.Requests().size() < checks && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(2ms);
    }
    task.Stop();  // waits for a check in progress
    loop.join();
    return ::testing::internal::GetCapturedStderr();
}

const char* const kStamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )";

// The log of one or more whole checks, each made of the given entries.
void ExpectWholeChecks(const std::string& log, const std::string& entriesOfOneCheck) {
    std::regex checks("(" + entriesOfOneCheck + ")+");
    EXPECT_TRUE(std::regex_match(log, checks)) << log;
}

TEST(MakeNewVersionCheckTask, LogsANewerVersionBetweenItsTwoLines) {
    TestUpdateService service;
    service.SetLatestVersion("0.0.2");
    std::string log = LogOfChecks(service, 2);
    ExpectWholeChecks(log, std::string(kStamp) + "Checking For new version\n" + kStamp +
                               "=======\n\nA new version 0\\.0\\.2 is available for download"
                               "\n\n==========\n" +
                               kStamp + "Done checking new version\n");
}

TEST(MakeNewVersionCheckTask, LogsNothingBetweenWhenNoVersionIsNewer) {
    TestUpdateService service;
    service.SetLatestVersion("0.0.1-beta.3");
    std::string log = LogOfChecks(service, 1);
    ExpectWholeChecks(log, std::string(kStamp) + "Checking For new version\n" + kStamp +
                               "Done checking new version\n");
}

TEST(MakeNewVersionCheckTask, LogsTheErrorOfAFailedCheck) {
    TestUpdateService service;
    service.SetVersionReply({503, ""});
    std::string log = LogOfChecks(service, 1);
    ExpectWholeChecks(log, std::string(kStamp) + "Checking For new version\n" + kStamp +
                               "latest version check failed with status code: 503\n" + kStamp +
                               "Done checking new version\n");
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
