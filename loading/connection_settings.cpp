#include "loading/connection_settings.hpp"

#include <fmt/format.h>

#include <cctype>

namespace tarnwick {
namespace {

// Long enough for a loaded server, short enough that an unanswered address ends the run soon.
constexpr int kConnectTimeoutSeconds = 10;

}  // namespace

std::string QuoteConnValue(std::string_view value) {
    // Any white space, not only the blank, ends an unquoted value when libpq reads it.
    bool needs_quotes = value.empty();
    for (char c : value) {
        needs_quotes = needs_quotes || std::isspace(static_cast<unsigned char>(c)) != 0 ||
                       c == '\'' || c == '\\';
    }
    if (!needs_quotes) {
        return std::string(value);
    }
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string RedactedConnText(const DbOptions& options) {
    return fmt::format(
        "host={} user={} password=xxxxx dbname={} port={} sslmode=disable TimeZone=Europe/London",
        QuoteConnValue(options.host), QuoteConnValue(options.user), QuoteConnValue(options.dbname),
        options.port);
}

Result<ConnSettings> ConnectionPairs(const DbOptions& options) {
    if (options.port < 1 || options.port > 65535) {
        return Error(
            fmt::format("invalid port \"{}\": must be a number from 1 to 65535", options.port));
    }
    return ConnSettings{
        {"host", options.host},
        {"user", options.user},
        {"password", options.password},
        {"dbname", options.dbname},
        {"port", std::to_string(options.port)},
        {"sslmode", "disable"},
        {"client_encoding", "UTF8"},  // the records are UTF-8 text
        {"fallback_application_name", "tarnwick"},
        {"connect_timeout", std::to_string(kConnectTimeoutSeconds)},
        {"keepalives", "1"},
        {"keepalives_idle", "30"},
        {"keepalives_interval", "10"},
        {"keepalives_count", "3"},
    };
}

}  // namespace tarnwick
