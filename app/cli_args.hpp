#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "model/bmrs_services.hpp"
#include "model/table_family.hpp"

namespace tarnwick {

using UtcTime = std::chrono::sys_seconds;

// Where a data run reads the market data: the legacy BMRS XML API or the BMRS Insights API.
enum class DataSource { bmrs, insights };

// What the command line asked for: a data run, the report of what the database holds, or
// following the market as it publishes.
enum class Command { run, status, follow };

// The most Insights requests a run may have in flight, and how many it has unless told.
inline constexpr std::int64_t kMaxParallelRequests = 16;
inline constexpr std::int64_t kDefaultParallelRequests = 4;

// Seconds between two looks of `follow` at what the API has updated, unless told.
inline constexpr std::int64_t kDefaultPollSeconds = 30;

// The settings of one data run. Filled by the command line and the run action, read-only once
// the run has been validated.
struct CliArgs {
    tarnwick::Command Command = tarnwick::Command::run;
    DataSource Source = DataSource::bmrs;
    std::string ApiKey;
    // The service being run: the one of ServiceNames whose data the run is fetching.
    std::string ServiceName;
    // The tables an Insights dataset is written into.
    TableFamily Tables = TableFamily::legacy;
    // Every service of the run, in the order they are fetched; with --tables insights, every
    // dataset code.
    std::vector<std::string> ServiceNames;
    std::string DbHost;
    std::string DbUser;
    std::string DbPassword;  // empty with NoPasswordPrompt: libpq finds the password itself
    std::int64_t DbPort = 0;
    std::string DbName;
    UtcTime StartSettlementDate{};
    UtcTime EndSettlementDate{};  // exclusive: midnight after the last settlement date
    bool IsDateTimeRangeBased = false;
    tarnwick::RangeQueryParams RangeQueryParams;
    // Nothing is read from the console: no password prompt and no update question.
    bool NoPasswordPrompt = false;
    // Insights requests in flight at once.
    std::int64_t Parallel = kDefaultParallelRequests;
    // Leave out every record type and date that the load ledger holds for the source.
    bool Missing = false;
    // `follow`: seconds between two looks at what the API has updated.
    std::int64_t PollSeconds = kDefaultPollSeconds;
};

}  // namespace tarnwick
