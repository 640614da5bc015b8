/*
 * Works out which requests one poll of a dataset sends, and reads times out of JSON answers. Both
 * request builders first try a window by publication or event time; when the dataset has none,
 * they ask for whole dates instead. Windows are instants in UTC, while dates and settlement
 * periods are counted from Great Britain midnight. No state is kept between polls: the current
 * time and the cursor come from the caller.
 */
#include "extraction/follow_requests.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "extraction/insights_window.hpp"
#include "model/time/date_text.hpp"
#include "model/time/great_britain_clock.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono;

constexpr minutes kPeriod{30};

// The target must already have its "?" and a first parameter, since the format is joined on with
// "&".
std::string WithFormat(const InsightsEndpoint& endpoint, std::string target) {
    if (endpoint.takes_format) {
        target += "&format=json";
    }
    return target;
}

// Requests of a window asked with the names of `names`, in parts within the endpoint's limit.
std::vector<InsightsRequest> WindowRequests(const InsightsEndpoint& endpoint, const char* names,
                                            InsightsWindow window) {
    std::vector<InsightsRequest> requests;
    for (const InsightsWindow& part : SplitWindow(window, endpoint.window_limit)) {
        // `names` is a format string with two places, the start and then the end. It is known only
        // at run time, so a malformed one throws there and does not fail the build.
        requests.push_back(
            {WithFormat(endpoint,
                        fmt::format("{}?{}", endpoint.path,
                                    fmt::format(fmt::runtime(names), InsightsTimeText(part.from),
                                                InsightsTimeText(part.to)))),
             std::nullopt});
    }
    return requests;
}

// The settlement period of `instant` on the Great Britain date `day` (which may be before 1 or
// past the day's last).
long PeriodOn(sys_days day, sys_seconds instant) {
    // Divides the time elapsed since midnight, not the clock reading, so the date on which the
    // clocks go back reaches 50. An instant 190 minutes after midnight gives 190 / 30 + 1 = 7.
    return static_cast<long>(floor<minutes>(instant - GreatBritainMidnight(day)) / kPeriod) + 1;
}

// The settlement periods that `window` touches, date by date.
std::vector<InsightsRequest> PeriodRequests(const InsightsEndpoint& endpoint,
                                            InsightsWindow window) {
    std::vector<InsightsRequest> requests;
    // The end of a window is exclusive: one that ends at 12:00 must not touch the period that
    // starts then, nor one that ends at midnight the next date.
    const sys_seconds last_instant = window.to - seconds{1};
    for (sys_days day = GreatBritainDate(window.from); day <= GreatBritainDate(last_instant);
         day += days{1}) {
        // On every date but the first, the window starts before midnight, so the range begins at
        // 1; on every date but the last it ends after the date does, so it stops at 50 at the
        // latest. In winter, 23:30 to 01:00 gives 48 to 50 on the first date and 1 to 2 on the
        // second.
        const long from = std::max(1L, PeriodOn(day, window.from));
        const long to = std::min(50L, PeriodOn(day, last_instant));
        const std::string date = DateText(year_month_day{day});
        requests.push_back(
            {WithFormat(
                 endpoint,
                 fmt::format("{}?from={}&to={}&settlementPeriodFrom={}&settlementPeriodTo={}",
                             endpoint.path, date, date, from, to)),
             std::nullopt});
    }
    return requests;
}

// Takes a bare list or an object with the list under "data"; anything else, a text that did not
// parse included, gives null. The pointer leads into `answer`, which must outlive it.
const nlohmann::json* ItemsOf(const nlohmann::json& answer) {
    if (answer.is_array()) {
        return &answer;
    }
    if (answer.is_object()) {
        if (auto data = answer.find("data"); data != answer.end() && data->is_array()) {
            return &*data;
        }
    }
    return nullptr;
}

}  // namespace

sys_days GreatBritainDate(sys_seconds instant) {
    // The day is cut from the Great Britain clock reading and its count carried over to sys_days.
    // 23:30 UTC on 1 July reads 00:30, so the date is 2 July. The result names a date; the instant
    // it begins comes from GreatBritainMidnight.
    return sys_days{floor<days>(GreatBritainClock(instant)).time_since_epoch()};
}

namespace {

// The requests of a poll by publication or event time; nothing for a dataset followed by date.
std::optional<std::vector<InsightsRequest>> TimedFollowRequests(const InsightsEndpoint& endpoint,
                                                                sys_seconds now,
                                                                std::optional<sys_seconds> cursor) {
    const sys_days today = GreatBritainDate(now);
    switch (FollowPollOf(endpoint)) {
        case FollowPoll::publication_time: {
            // With a cursor, the window reaches back before it by the overlap, so items already
            // received can come again. Without one, it starts at today's midnight.
            const sys_seconds from =
                cursor ? *cursor - kPublicationOverlap : GreatBritainMidnight(today);
            // Keeps the window at least a second long: at midnight exactly, without a cursor,
            // start and end would otherwise be the same instant.
            return WindowRequests(endpoint, "publishDateTimeFrom={}&publishDateTimeTo={}",
                                  InsightsWindow{from, std::max(now, from + seconds{1})});
        }
        case FollowPoll::event_time: {
            const sys_seconds midnight = GreatBritainMidnight(today);
            // Rounds down to the half-hour, working from left to right: 10:47 is 647 minutes after
            // midnight, 647 / 30 is 21, and 21 periods give 10:30.
            const sys_seconds period_start =
                midnight + floor<minutes>(now - midnight) / kPeriod * kPeriod;
            // Covers the period before and the one under way: 10:00 to 11:00 for a poll at 10:47.
            InsightsWindow window{period_start - kPeriod, period_start + kPeriod};
            switch (endpoint.query) {
                case InsightsQuery::measurement_window:
                    return WindowRequests(
                        endpoint, "measurementDateTimeFrom={}&measurementDateTimeTo={}", window);
                case InsightsQuery::time_window:
                    return WindowRequests(endpoint, "from={}&to={}", window);
                case InsightsQuery::settlement_periods:
                    // Only the datasets asked by settlement period look further ahead than the
                    // current one.
                    window.to += kEventTimeAhead;
                    return PeriodRequests(endpoint, window);
                // Other kinds of query have no form for an event-time window, so they end at the
                // nullopt below and are polled by date.
                default:
                    break;
            }
            break;
        }
        case FollowPoll::settlement_date:
        case FollowPoll::settlement_runs:
        case FollowPoll::as_query_implies:
            break;
    }
    return std::nullopt;
}

// The dates a poll by date asks: yesterday and today, and then at a safety poll of a dataset
// revised by settlement runs the earlier days those runs revise.
std::vector<sys_days> PolledDates(const InsightsEndpoint& endpoint, sys_seconds now,
                                  PollKind kind) {
    const sys_days today = GreatBritainDate(now);
    // Taking a day from a sys_days steps the calendar date, so a date of 23 or 25 hours causes no
    // slip.
    std::vector<sys_days> dates = {today - days{1}, today};
    if (kind == PollKind::safety && FollowPollOf(endpoint) == FollowPoll::settlement_runs) {
        for (const days back : kSettlementRunDaysBack) {
            dates.push_back(today - back);
        }
    }
    return dates;
}

}  // namespace

std::vector<InsightsRequest> FollowRequests(const InsightsDataset& dataset, sys_seconds now,
                                            std::optional<sys_seconds> cursor, PollKind kind) {
    // The cursor matters only to polls by publication time, and `kind` only to polls by date.
    if (std::optional<std::vector<InsightsRequest>> timed =
            TimedFollowRequests(dataset.endpoint, now, cursor)) {
        return std::move(timed).value();
    }
    std::vector<InsightsRequest> requests;
    for (const sys_days day : PolledDates(dataset.endpoint, now, kind)) {
        for (InsightsRequest& request : InsightsRequests(dataset, day)) {
            requests.push_back(std::move(request));
        }
    }
    return requests;
}

std::vector<NativeRequest> NativeFollowRequests(const NativeDataset& dataset, sys_seconds now,
                                                std::optional<sys_seconds> cursor, PollKind kind) {
    std::vector<NativeRequest> requests;
    if (std::optional<std::vector<InsightsRequest>> timed =
            TimedFollowRequests(dataset.endpoint, now, cursor)) {
        for (InsightsRequest& request : *timed) {
            // A request by time carries over its target alone; the second member stays empty.
            requests.push_back({std::move(request.target), {}});
        }
        return requests;
    }
    for (const sys_days day : PolledDates(dataset.endpoint, now, kind)) {
        for (NativeRequest& request : NativeRequests(dataset, day)) {
            // A path without the date (a whole list) is the same request on every day.
            if (std::find(requests.begin(), requests.end(), request) == requests.end()) {
                requests.push_back(std::move(request));
            }
        }
    }
    return requests;
}

std::string MetadataLatestTarget() {
    return "/datasets/metadata/latest?format=json";
}

namespace {

// "/datasets/ABC/stream" and "/datasets/ABC" both give "ABC"; a path that starts otherwise gives
// `otherwise`. The result is a view, not a copy, so it must not outlive the text it was cut from.
std::string_view InsightsDatasetCode(const InsightsEndpoint& endpoint, std::string_view otherwise) {
    constexpr std::string_view kDatasets = "/datasets/";
    std::string_view path = endpoint.path;
    if (!path.starts_with(kDatasets)) {
        return otherwise;
    }
    path.remove_prefix(kDatasets.size());
    return path.substr(0, path.find('/'));
}

}  // namespace

std::string_view InsightsDatasetCode(const InsightsDataset& dataset) {
    return InsightsDatasetCode(dataset.endpoint, dataset.message);
}

std::string_view InsightsDatasetCode(const NativeDataset& dataset) {
    return InsightsDatasetCode(dataset.endpoint, dataset.code);
}

Result<std::map<std::string, std::string, std::less<>>> ReadMetadataLatest(std::string_view body) {
    // With false as the last argument, a parse failure gives a discarded value and does not throw;
    // ItemsOf turns that into null, and so into the error below.
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    const nlohmann::json* items = ItemsOf(answer);
    if (items == nullptr) {
        return Error("the dataset metadata is not a list of datasets");
    }
    std::map<std::string, std::string, std::less<>> latest;
    for (const nlohmann::json& item : *items) {
        if (!item.is_object()) {
            continue;
        }
        auto dataset = item.find("dataset");
        auto updated = item.find("lastUpdated");
        if (dataset != item.end() && dataset->is_string() && updated != item.end() &&
            updated->is_string()) {
            // Times are kept as the text that was sent, unchecked. If a dataset is listed twice,
            // the later entry wins; entries without both texts are passed over.
            latest[dataset->get<std::string>()] = updated->get<std::string>();
        }
    }
    return latest;
}

// Gives nullopt both for a body that is no list and for a list without a readable time.
std::optional<std::string> GreatestTimeText(std::string_view body, std::string_view field) {
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    const nlohmann::json* items = ItemsOf(answer);
    if (items == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> greatest;
    std::optional<sys_seconds> greatest_time;
    for (const nlohmann::json& item : *items) {
        if (!item.is_object()) {
            continue;
        }
        auto value = item.find(field);
        if (value == item.end() || !value->is_string()) {
            continue;
        }
        const std::string& text = value->get_ref<const std::string&>();
        // Compares instants but keeps the original text. Fractions of a second do not count, so of
        // 10.2 and 10.9 seconds in the same minute the one listed first stays.
        if (std::optional<sys_seconds> time = InsightsTimeOfText(text);
            time && (!greatest_time || *time > *greatest_time)) {
            greatest_time = time;
            greatest = text;
        }
    }
    return greatest;
}

std::optional<sys_seconds> InsightsTimeOfText(std::string_view text) {
    int year = 0;
    unsigned month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    // The length is tested first, as the positions after it are read unchecked. Twenty characters
    // are 19 of date and time and the closing Z.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text.back() != 'Z') {
        return std::nullopt;
    }
    // sscanf needs a terminated string, which a view does not promise. Cutting at 19 characters
    // drops any fraction: "2024-01-15T00:30:00.5Z" is read as 00:30:00.
    const std::string whole(text.substr(0, 19));
    if (std::sscanf(whole.c_str(), "%4d-%2u-%2uT%2d:%2d:%2d", &year, &month, &day, &hour, &minute,
                    &second) != 6) {
        return std::nullopt;
    }
    const year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                              std::chrono::day{day}};
    // date.ok() refuses dates such as 30 February. Second 60, a leap second, is let through and
    // becomes the first second of the next minute.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    return sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

}  // namespace tarnwick
