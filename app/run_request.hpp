#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "loading/connection_settings.hpp"
#include "model/table_family.hpp"

namespace tarnwick {

// Where a data run reads the market data: the legacy BMRS XML API or the BMRS Insights API.
enum class DataSource { bmrs, insights };

// The most Insights requests a run may have in flight, and how many it has unless told.
inline constexpr std::int64_t kMaxParallelRequests = 16;
inline constexpr std::int64_t kDefaultParallelRequests = 4;

// Seconds between two looks of `follow` at what the API has updated, unless told.
inline constexpr std::int64_t kDefaultPollSeconds = 30;

// A data run as the command line validated it. What each service is (its record types, how its
// dates are asked for) stays in the catalogue: the run looks it up there.
struct RunRequest {
    DataSource source = DataSource::bmrs;
    // The tables an Insights dataset is written into.
    TableFamily tables = TableFamily::legacy;
    // In the order they are fetched; with --tables insights, dataset codes.
    std::vector<std::string> services;
    // Settlement dates, both included.
    std::chrono::sys_days first_date{};
    std::chrono::sys_days last_date{};
    // Handed to the connection as they are; the password is empty when libpq is to find it.
    DbOptions db;
    std::string api_key;
    // Insights requests in flight at once.
    std::int64_t parallel = kDefaultParallelRequests;
    // Leave out every record type and date that the load ledger holds for the source.
    bool missing = false;
    // Whether the console may be read: the password prompt and the update question.
    bool prompt = true;
};

// `status`: the report of what the database holds.
struct StatusRequest {
    DbOptions db;
};

// `follow`: the services of `run` kept current, from the gap since the last follow onwards. The
// run's dates are those of each gap.
struct FollowRequest {
    RunRequest run;
    // Seconds between two looks at what the API has updated.
    std::int64_t poll_seconds = kDefaultPollSeconds;
};

// What a command line asks the program to do.
using CommandRequest = std::variant<RunRequest, StatusRequest, FollowRequest>;

}  // namespace tarnwick
