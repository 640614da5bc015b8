/*
 * Checks which requests a follower of electricity data makes at a given moment, and how times are
 * read out of the answers. The moment and the cursor are passed in, so no test depends on the real
 * clock. Times are UTC, while dates and half-hour settlement periods follow the Great Britain
 * clock, one hour ahead on the May days used here. Expected targets are written out in full and
 * compared in order.
 */
#include "extraction/follow_requests.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace tarnwick {
namespace {

using namespace std::chrono;

// Builds a UTC time in 2024. Add an hour to read it on the Great Britain clock in these tests.
sys_seconds At(int month, int day, int hour, int minute, int second = 0) {
    return sys_days{2024y / month / day} + hours{hour} + minutes{minute} + seconds{second};
}

// The lookup result is dereferenced unchecked, so `message` must name a known dataset.
std::vector<std::string> Targets(std::string_view message, sys_seconds now,
                                 std::optional<sys_seconds> cursor = std::nullopt) {
    std::vector<std::string> targets;
    for (const InsightsRequest& request :
         FollowRequests(*FindInsightsDataset(message), now, cursor)) {
        targets.push_back(request.target);
    }
    return targets;
}

TEST(FollowRequests, APublicationTimeDatasetIsAskedFromItsCursorLessTheOverlapToNow) {
    // The overlap is ten minutes: a cursor at 11:30 asks from 11:20. The end is now to the second,
    // not rounded to a period.
    EXPECT_EQ(Targets("SYSWARN", At(5, 1, 12, 0, 7), At(5, 1, 11, 30)),
              std::vector<std::string>{"/datasets/SYSWARN?publishDateTimeFrom=2024-05-01T11:20:00Z"
                                       "&publishDateTimeTo=2024-05-01T12:00:07Z&format=json"});
}

TEST(FollowRequests, AnEventTimeDatasetIsAskedThePreviousAndCurrentPeriods) {
    // 13:10 on the Great Britain clock: the current period began at 13:00 (12:00 UTC).
    EXPECT_EQ(Targets("FREQ", At(5, 1, 12, 10)),
              std::vector<std::string>{"/datasets/FREQ?measurementDateTimeFrom=2024-05-01T11:30:00Z"
                                       "&measurementDateTimeTo=2024-05-01T12:30:00Z&format=json"});
    // 23:40 on the Great Britain clock: the window and the hours ahead reach the next day.
    EXPECT_EQ(Targets("BOD", At(5, 1, 22, 40)),
              (std::vector<std::string>{
                  "/datasets/BOD?from=2024-05-01&to=2024-05-01&settlementPeriodFrom=47"
                  "&settlementPeriodTo=50&format=json",
                  "/datasets/BOD?from=2024-05-02&to=2024-05-02&settlementPeriodFrom=1"
                  "&settlementPeriodTo=4&format=json"}));
}

TEST(FollowRequests, ASettlementDateDatasetIsAskedYesterdayAndToday) {
    const InsightsDataset& fuel = *FindInsightsDataset("FUELHH");
    std::vector<InsightsRequest> expected = InsightsRequests(fuel, sys_days{2024y / 4 / 30});
    for (InsightsRequest& request : InsightsRequests(fuel, sys_days{2024y / 5 / 1})) {
        expected.push_back(request);
    }
    // The cursor at 11:00 has no effect for this dataset: whole days are asked, the earlier one
    // first.
    EXPECT_EQ(FollowRequests(fuel, At(5, 1, 12, 0), At(5, 1, 11, 0)), expected);
}

TEST(FollowRequests, ANativeDatasetIsAskedAsItsDeclarationSays) {
    struct Case {
        std::string_view code;
        std::vector<std::string> targets;
    };
    // At 13:00:07 on the Great Britain clock, followed since 12:30.
    const std::vector<Case> cases = {
        // Asked by date in a run, followed by what each publication adds.
        {"FUELINST",
         {"/datasets/FUELINST/stream?publishDateTimeFrom=2024-05-01T11:20:00Z"
          "&publishDateTimeTo=2024-05-01T12:00:07Z"}},
        // The previous and current periods and the two hours ahead.
        {"BOALF",
         {"/datasets/BOALF/stream?from=2024-05-01&to=2024-05-01&settlementPeriodFrom=26"
          "&settlementPeriodTo=31"}},
        {"DISEBSP",
         {"/balancing/settlement/system-prices/2024-04-30?format=json",
          "/balancing/settlement/system-prices/2024-05-01?format=json"}},
        // A whole list, the same on both days, is asked once.
        {"BMUNITS", {"/reference/bmunits/all"}},
    };
    for (const Case& one : cases) {
        std::vector<std::string> targets;
        for (const NativeRequest& request : NativeFollowRequests(
                 *FindNativeDataset(one.code), At(5, 1, 12, 0, 7), At(5, 1, 11, 30))) {
            targets.push_back(request.target);
        }
        EXPECT_EQ(targets, one.targets) << one.code;
    }
    const std::vector<NativeRequest> sides =
        NativeFollowRequests(*FindNativeDataset("BOAV"), At(5, 1, 12, 0), std::nullopt);
    // Two days times two sides. The last request is the offer side of the second day.
    ASSERT_EQ(sides.size(), 4u);
    EXPECT_EQ(sides[3].path_values,
              (std::vector<std::pair<std::string, std::string>>{{"bidOffer", "offer"}}));
    EXPECT_EQ(InsightsDatasetCode(*FindNativeDataset("FREQ")), "FREQ");
    EXPECT_EQ(InsightsDatasetCode(*FindNativeDataset("DISEBSP")), "DISEBSP");
}

// The date a request target asks for (the first one it names), empty for none.
std::string DateOf(const std::string& target) {
    // Slides a window of ten characters along the target until one has the shape of a date. In
    // "/balancing/settlement/system-prices/2024-04-30" it matches at position 36. Adding 10 on the
    // left keeps the test right for targets shorter than a date, where subtracting from the
    // unsigned size would wrap.
    for (std::size_t at = 0; at + 10 <= target.size(); ++at) {
        const std::string_view text = std::string_view(target).substr(at, 10);
        // The cast is needed because isdigit is undefined for negative char values.
        if (text[4] == '-' && text[7] == '-' && std::all_of(text.begin(), text.end(), [](char c) {
                return c == '-' || std::isdigit(static_cast<unsigned char>(c)) != 0;
            })) {
            return std::string(text);
        }
    }
    return {};
}

TEST(FollowRequests, ASafetyPollAlsoAsksTheEarlierDaysThatSettlementRunsRevise) {
    const std::vector<std::string> recent = {"2024-05-01", "2024-05-02"};
    std::vector<std::string> revised = recent;
    // These dates lie 2, 4, 8, 25, 64, 125, 225, 430 and 860 days before 2 May. They follow the
    // two recent days, newest first, so the order of the requests is checked too.
    for (const char* date : {"2024-04-30", "2024-04-28", "2024-04-24", "2024-04-07", "2024-02-28",
                             "2023-12-29", "2023-09-20", "2023-02-27", "2021-12-24"}) {
        revised.push_back(date);
    }
    struct Case {
        std::string_view code;
        PollKind kind;
        std::vector<std::string> dates;  // of the requests, in order
    };
    // TEMPERATURE and BMUNITS show that the poll kind alone does not add days; the dataset must be
    // one that settlement runs revise. The list of BMUNITS has no date in its target, so its
    // single request gives an empty string.
    const std::vector<Case> cases = {
        {"DISEBSP", PollKind::regular, recent},
        {"DISEBSP", PollKind::safety, revised},
        // A date in the query, and settlement periods of a day that no poll around now finds.
        {"TUDM", PollKind::safety, revised},
        {"B1610", PollKind::regular, recent},
        {"B1610", PollKind::safety, revised},
        // Followed by date, and no settlement run revises it.
        {"TEMPERATURE", PollKind::safety, recent},
        {"BMUNITS", PollKind::safety, {""}},
    };
    // 00:30 on 2 May on the Great Britain clock: today there is 2 May.
    const sys_seconds now = At(5, 1, 23, 30);
    for (const Case& one : cases) {
        std::vector<std::string> dates;
        for (const NativeRequest& request :
             NativeFollowRequests(*FindNativeDataset(one.code), now, now - hours{1}, one.kind)) {
            dates.push_back(DateOf(request.target));
        }
        EXPECT_EQ(dates, one.dates) << one.code << (one.kind == PollKind::safety ? " safety" : "");
    }
    // Two sides of each date.
    EXPECT_EQ(NativeFollowRequests(*FindNativeDataset("BOAV"), now, now, PollKind::safety).size(),
              2 * revised.size());
    // This lookup gives a dataset whose safety poll adds nothing, so both kinds must make equal
    // requests.
    const InsightsDataset& fuel = *FindInsightsDataset("FUELHH");
    EXPECT_EQ(FollowRequests(fuel, now, now, PollKind::safety),
              FollowRequests(fuel, now, now, PollKind::regular));
}

TEST(FollowAnswers, TheGreatestTimeOfAFieldAndTheMetadataAreRead) {
    // The time is returned as it was written, and the entry without the field is skipped. An
    // answer that holds no such time gives nullopt.
    EXPECT_EQ(GreatestTimeText(R"({"data":[{"publishTime":"2024-05-01T12:00:07.5Z"},)"
                               R"({"publishTime":"2024-05-01T12:00:09Z"},{"other":1}]})",
                               "publishTime"),
              "2024-05-01T12:00:09Z");
    EXPECT_EQ(GreatestTimeText("[]", "publishTime"), std::nullopt);
    // The half second is dropped, not rounded up. A space in place of the "T" and a missing "Z"
    // make the text unreadable as a time.
    EXPECT_EQ(InsightsTimeOfText("2024-05-01T12:00:07.5Z"), At(5, 1, 12, 0, 7));
    EXPECT_EQ(InsightsTimeOfText("2024-05-01 12:00:07"), std::nullopt);

    // An entry whose dataset is null is left out without spoiling the others, so one remains. Text
    // that is not JSON gives no map at all.
    auto latest = ReadMetadataLatest(
        R"({"data":[{"dataset":"FREQ","lastUpdated":"2024-05-01T12:00:00Z"},{"dataset":null}]})");
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->size(), 1u);
    EXPECT_EQ(latest->at("FREQ"), "2024-05-01T12:00:00Z");
    EXPECT_FALSE(ReadMetadataLatest("not json"));
    EXPECT_EQ(InsightsDatasetCode(*FindInsightsDataset("BOALF")), "BOALF");
    EXPECT_EQ(InsightsDatasetCode(*FindInsightsDataset("TEMP")), "TEMP");
}

}  // namespace
}  // namespace tarnwick
