#pragma once

// What `follow` asks of the Insights API: a dataset's requests of one poll, the endpoint that
// says which datasets moved, and the few facts read from the answers.

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extraction/insights_request.hpp"
#include "extraction/native_request.hpp"
#include "model/insights_dataset.hpp"
#include "model/native_dataset.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// How far before its cursor a publication-time dataset is asked again, for items the API
// indexes after later ones.
inline constexpr std::chrono::minutes kPublicationOverlap{10};

// How far past the current period an event-time dataset by settlement periods is asked: its
// data is submitted ahead of the period it is for.
inline constexpr std::chrono::hours kEventTimeAhead{2};

// The days before today that the safety poll of a dataset revised by settlement runs asks
// again. After the day's first calculation each later settlement run settles the day again, on a
// working day about a fixed time after it: the next working day's re-run, the Interim Information
// run about 5 working days after the day, SF about 16 working days, then R1, R2, R3, RF and the
// final dispute run about 2, 4, 7, 14 and 28 months. Each run has one day here, a few days past
// its usual date (weekends and bank holidays move it): on the day a date is that old, its safety
// polls find what the run revised, however early the run came. Asking every day in between would
// cost a request per day at every safety poll for days that no run touched. 2 and 4 days back
// find the re-run of a Saturday and of a Friday, on the Monday or on the Tuesday after a bank
// holiday.
inline constexpr std::array<std::chrono::days, 9> kSettlementRunDaysBack = {
    std::chrono::days{2},   std::chrono::days{4},   std::chrono::days{8},
    std::chrono::days{25},  std::chrono::days{64},  std::chrono::days{125},
    std::chrono::days{225}, std::chrono::days{430}, std::chrono::days{860}};

// Which poll of a dataset: the safety poll, at least every safety interval, also asks the
// earlier days of a dataset revised by settlement runs (FollowPoll::settlement_runs).
enum class PollKind { regular, safety };

// The Great Britain date of an instant.
std::chrono::sys_days GreatBritainDate(std::chrono::sys_seconds instant);

// The requests of one poll of `dataset` at `now`. A publication-time dataset is asked from
// `cursor` less kPublicationOverlap to now (from the start of today without a cursor), in parts
// within the endpoint's limit; an event-time dataset the window from the start of the previous
// settlement period to the end of the current one (and kEventTimeAhead beyond, by settlement
// periods), whose text stays the same within a period; a dataset followed by date yesterday and
// today, and at a safety poll of one revised by settlement runs then the days
// kSettlementRunDaysBack.
std::vector<InsightsRequest> FollowRequests(const InsightsDataset& dataset,
                                            std::chrono::sys_seconds now,
                                            std::optional<std::chrono::sys_seconds> cursor,
                                            PollKind kind = PollKind::regular);

// The requests of one poll of a native dataset at `now`: by publication or event time as
// FollowRequests asks them; otherwise each request of the days FollowRequests asks (yesterday
// and today, and at a safety poll the earlier days that settlement runs revise) by
// NativeRequests, once where its path names no date.
std::vector<NativeRequest> NativeFollowRequests(const NativeDataset& dataset,
                                                std::chrono::sys_seconds now,
                                                std::optional<std::chrono::sys_seconds> cursor,
                                                PollKind kind = PollKind::regular);

// The path and query of the endpoint that says when each dataset was last updated.
std::string MetadataLatestTarget();

// The code the API's metadata names the dataset by: the part of its path after /datasets/, or
// the record type for an endpoint elsewhere.
std::string_view InsightsDatasetCode(const InsightsDataset& dataset);
// The same for a native dataset, named by its own code where its path is elsewhere.
std::string_view InsightsDatasetCode(const NativeDataset& dataset);

// When each dataset was last updated, by code, from an answer of MetadataLatestTarget.
Result<std::map<std::string, std::string, std::less<>>> ReadMetadataLatest(std::string_view body);

// The greatest value of the date-time field `field` ("publishTime") among the items of an
// answer, as the API writes it, or nothing when no item has one.
std::optional<std::string> GreatestTimeText(std::string_view body, std::string_view field);

// An instant written as the API writes date-times ("2024-04-30T23:00:00Z", with or without
// fractions of a second), to the second; nothing for another text.
std::optional<std::chrono::sys_seconds> InsightsTimeOfText(std::string_view text);

}  // namespace tarnwick
