#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "utils/config/service_config.hpp"

namespace tarnwick {

using UtcTime = std::chrono::sys_seconds;

// Where a data run reads the market data: the legacy BMRS XML API or the BMRS Insights API.
enum class DataSource { bmrs, insights };

// The settings of one data run. Filled by the command line and the run action, read-only once
// the run has been validated.
struct CliArgs {
    DataSource Source = DataSource::bmrs;
    std::string ApiKey;
    std::string ServiceName;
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
};

}  // namespace tarnwick
