#include "app/updates/version_check_job.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/schedules/periodic_job.hpp"
#include "tests/support/fakes/fake_http_server.hpp"
#include "tests/support/fakes/fake_update_service.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using testing::FakeUpdateService;

// Runs the version check every 20 ms until the service has been asked `checks` times, and
// returns what the checks wrote to standard error.
std::string LogOfChecks(FakeUpdateService& service, std::size_t checks) {
    UpdateService updates(service.BaseUrl(), "0.0.1-beta.3", "Tarnwick");
    ::testing::internal::CaptureStderr();
    {
        PeriodicJob job(20ms, [&](std::stop_token stop) { LogLatestVersion(updates, stop); });
        auto give_up = std::chrono::steady_clock::now() + 10s;
        while (service.Requests().size() < checks && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(2ms);
        }
    }  // waits for a check in progress
    return ::testing::internal::GetCapturedStderr();
}

// Whether `text` starts with a log stamp "YYYY/MM/DD HH:MM:SS ".
bool StartsWithStamp(std::string_view text) {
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

// The log holds one or more whole checks, each made of these entries, each entry stamped once,
// and perhaps the start of one more.
void ExpectWholeChecks(const std::string& log,
                       const std::vector<std::string>& entries_of_one_check) {
    std::string_view rest = log;
    ASSERT_FALSE(rest.empty());
    while (!rest.empty()) {
        // Ending the job cuts a check in flight short after its first entry.
        if (rest.size() > 20 && rest.substr(20) == entries_of_one_check.front()) {
            return;
        }
        for (const std::string& entry : entries_of_one_check) {
            ASSERT_TRUE(StartsWithStamp(rest)) << log;
            rest.remove_prefix(20);
            ASSERT_EQ(rest.substr(0, entry.size()), entry) << log;
            rest.remove_prefix(entry.size());
        }
    }
}

TEST(VersionCheckJob, LogsANewerVersionBetweenItsTwoLines) {
    FakeUpdateService service(0);
    service.SetLatestVersion("0.0.2");
    std::string log = LogOfChecks(service, 2);
    ExpectWholeChecks(log,
                      {"Checking For new version\n",
                       "=======\n\nA new version 0.0.2 is available for download\n\n==========\n",
                       "Done checking new version\n"});
}

TEST(VersionCheckJob, LogsNothingBetweenWhenNoVersionIsNewer) {
    FakeUpdateService service(0);
    service.SetLatestVersion("0.0.1-beta.3");
    std::string log = LogOfChecks(service, 1);
    ExpectWholeChecks(log, {"Checking For new version\n", "Done checking new version\n"});
}

TEST(VersionCheckJob, LogsTheErrorOfAFailedCheck) {
    FakeUpdateService service(0);
    service.SetVersionReply({503, "", std::nullopt});
    std::string log = LogOfChecks(service, 1);
    ExpectWholeChecks(
        log, {"Checking For new version\n", "latest version check failed with status code: 503\n",
              "Done checking new version\n"});
}

TEST(VersionCheckJob, RunShorterThanTheIntervalLogsNothing) {
    FakeUpdateService service(0);
    service.SetLatestVersion("0.0.2");
    UpdateService updates(service.BaseUrl(), "0.0.1-beta.3", "Tarnwick");
    ::testing::internal::CaptureStderr();
    {
        PeriodicJob job(12h, [&](std::stop_token stop) { LogLatestVersion(updates, stop); });
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(service.Requests().empty());
}

TEST(VersionCheckJob, EndingTheJobAbortsACheckWaitingOnTheNetwork) {
    // A service that accepts the connection and never answers: the check would wait for the
    // HTTP client's stall limit (a minute) unless the stop reaches the transfer.
    testing::SilentServer silent;
    UpdateService updates(silent.BaseUrl(), "0.0.1-beta.3", "Tarnwick");
    ::testing::internal::CaptureStderr();
    std::optional<PeriodicJob> job(std::in_place, 1ms,
                                   [&](std::stop_token stop) { LogLatestVersion(updates, stop); });
    std::this_thread::sleep_for(200ms);  // the first check is waiting for its answer
    const auto ending = std::chrono::steady_clock::now();
    job.reset();
    const auto took = std::chrono::steady_clock::now() - ending;
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_LT(took, 10s) << log;
    EXPECT_EQ(log.substr(20), "Checking For new version\n") << "nothing after a check cut short";
}

}  // namespace
}  // namespace tarnwick
