#pragma once

// What a data run's session connects with: the database options of the command line, the
// key/value pairs libpq is opened with, and the redacted text the log may show.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.hpp"

namespace tarnwick {

// The database the run writes into.
struct DbOptions {
    std::string host;
    std::string user;
    std::string password;
    std::string dbname;
    std::int64_t port = 0;
};

// Keywords and values for PQconnectdbParams, in order.
using ConnSettings = std::vector<std::pair<std::string, std::string>>;

// A value as written in a connection string: between single quotes, with inner quotes and
// backslashes escaped, when it is empty or holds white space, a quote or a backslash; else as it
// is.
std::string QuoteConnValue(std::string_view value);

// "host=%s user=%s password=xxxxx dbname=%s port=%d sslmode=disable TimeZone=Europe/London", the
// values quoted as above: the session's settings as a log line may show them.
std::string RedactedConnText(const DbOptions& options);

// The pairs libpq connects with: the options, plain TCP, UTF-8 text, a connect timeout and TCP
// keepalives, so that a vanished server is noticed. Fails when the port is outside 1 to 65535.
Result<ConnSettings> ConnectionPairs(const DbOptions& options);

}  // namespace tarnwick
