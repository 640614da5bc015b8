#pragma once

// What `follow` asks of the Insights API: a dataset's requests of one poll, the endpoint that
// says which datasets moved, and the few facts read from the answers.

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

// The Great Britain date of an instant.
std::chrono::sys_days GreatBritainDate(std::chrono::sys_seconds instant);

// The requests of one poll of `dataset` at `now`. A publication-time dataset is asked from
// `cursor` less kPublicationOverlap to now (from the start of today without a cursor), in parts
// within the endpoint's limit; an event-time dataset the window from the start of the previous
// settlement period to the end of the current one (and kEventTimeAhead beyond, by settlement
// periods), whose text stays the same within a period; a settlement-date dataset yesterday and
// today.
std::vector<InsightsRequest> FollowRequests(const InsightsDataset& dataset,
                                            std::chrono::sys_seconds now,
                                            std::optional<std::chrono::sys_seconds> cursor);

// The requests of one poll of a native dataset at `now`: by publication or event time as
// FollowRequests asks them; otherwise each request of yesterday and today (NativeRequests), once
// where its path names no date.
std::vector<NativeRequest> NativeFollowRequests(const NativeDataset& dataset,
                                                std::chrono::sys_seconds now,
                                                std::optional<std::chrono::sys_seconds> cursor);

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
