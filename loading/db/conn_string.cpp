/*
 * Reads a PostgreSQL connection string into ordered key/value pairs, converts such pairs into the
 * ones libpq is opened with, and writes them back as text with the password masked. Parsing checks
 * only the syntax and keeps duplicate keys; unknown keys and bad ports are refused in the
 * conversion, so ParseConnString's result goes through LibpqSettings before it reaches libpq.
 */
#include "loading/db/conn_string.hpp"

#include <libpq-fe.h>

#include <cctype>
#include <charconv>
#include <memory>
#include <set>

namespace tarnwick {
namespace {

bool IsSpace(char c) {
    // isspace is undefined for negative values, which a plain char can have for bytes above 127.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The option keys that libpq itself understands.
const std::set<std::string, std::less<>>& LibpqKeys() {
    // Built once, on first use. PQconndefaults returns an array ended by a null keyword, or null
    // when memory runs out; the set is then empty and lookups in it fail.
    static const std::set<std::string, std::less<>> keys = [] {
        std::set<std::string, std::less<>> names;
        std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconndefaults(),
                                                                             &PQconninfoFree);
        for (PQconninfoOption* option = options.get(); option && option->keyword; ++option) {
            names.insert(option->keyword);
        }
        return names;
    }();
    return keys;
}

bool IsValidPort(std::string_view text) {
    int port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The end check refuses trailing text such as "5432x", the error code a number too large for
    // int, and the range "0" or "70000".
    return !text.empty() && text.front() != '-' && ec == std::errc() &&
           end == text.data() + text.size() && port >= 1 && port <= 65535;
}

// A value inside libpq's options setting, where white space separates the server options.
std::string EscapeServerOption(std::string_view value) {
    std::string escaped;
    for (char c : value) {
        if (IsSpace(c) || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

}  // namespace

// An empty value needs its quotes because the reader skips blanks after "=": in "user= dbname=x"
// the user would read as "dbname=x". A value such as it's becomes 'it\'s'.
std::string QuoteConnValue(std::string_view value) {
    // Any white space, not only the blank, ends an unquoted value when libpq reads it back.
    bool needs_quotes = value.empty();
    for (char c : value) {
        needs_quotes = needs_quotes || IsSpace(c) || c == '\'' || c == '\\';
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

// Blanks may stand around "=", so "host = 'a b' port=5432" gives host "a b" and port "5432". Blank
// text gives no settings and no error.
Result<ConnSettings> ParseConnString(std::string_view text) {
    ConnSettings settings;
    std::size_t i = 0;
    auto skip_spaces = [&] {
        while (i < text.size() && IsSpace(text[i])) {
            ++i;
        }
    };
    while (true) {
        skip_spaces();
        if (i == text.size()) {
            return settings;
        }
        std::size_t key_start = i;
        while (i < text.size() && text[i] != '=' && !IsSpace(text[i])) {
            ++i;
        }
        std::string key(text.substr(key_start, i - key_start));
        skip_spaces();
        if (i == text.size() || text[i] != '=') {
            // The key is not quoted back: a malformed string may hold part of the password.
            return Error("missing \"=\" after a key in connection info string");
        }
        ++i;
        skip_spaces();
        std::string value;
        if (i < text.size() && text[i] == '\'') {
            ++i;
            while (true) {
                if (i == text.size()) {
                    return Error("unterminated quoted string in connection info string");
                }
                // The closing quote ends the value by itself; the next key may follow without a
                // blank.
                if (text[i] == '\'') {
                    ++i;
                    break;
                }
                // A backslash makes the next character literal, a quote included. As the last
                // character of the text it has nothing to escape and is taken as it is.
                if (text[i] == '\\' && i + 1 < text.size()) {
                    ++i;
                }
                value += text[i++];
            }
        } else {
            // A quote that is not the first character has no special meaning here and stays in the
            // value.
            while (i < text.size() && !IsSpace(text[i])) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    ++i;
                }
                value += text[i++];
            }
        }
        settings.emplace_back(std::move(key), std::move(value));
    }
}

Result<ConnSettings> LibpqSettings(const ConnSettings& settings) {
    ConnSettings libpq;
    std::string server_options;
    bool has_encoding = false;
    for (const auto& [key, value] : settings) {
        if (key == "TimeZone") {
            // libpq has no such key: the server takes it as a setting given at connection start.
            server_options += (server_options.empty() ? "" : " ");
            server_options += "-c TimeZone=" + EscapeServerOption(value);
            continue;
        }
        if (!LibpqKeys().contains(key)) {
            return Error("invalid connection option \"" + key + "\"");
        }
        if (key == "port" && !IsValidPort(value)) {
            return Error("invalid port \"" + value + "\": must be a number from 1 to 65535");
        }
        if (key == "options") {
            // Given options go in front of what is collected so far, whichever key came first:
            // TimeZone=UTC followed by options "-c x=1" gives "-c x=1 -c TimeZone=UTC". The value
            // is not escaped, as it is already in the server's option syntax.
            server_options = value + (server_options.empty() ? "" : " ") + server_options;
            continue;
        }
        has_encoding = has_encoding || key == "client_encoding";
        libpq.emplace_back(key, value);
    }
    // Added once after the loop, so that the time zone and the given options share a single entry
    // instead of one replacing the other.
    if (!server_options.empty()) {
        libpq.emplace_back("options", server_options);
    }
    // A client_encoding among the settings is kept; the default steps in only without one.
    if (!has_encoding) {
        libpq.emplace_back("client_encoding", "UTF8");  // the records are UTF-8 text
    }
    return libpq;
}

std::string RedactedConnString(const ConnSettings& settings) {
    std::string text;
    for (const auto& [key, value] : settings) {
        if (!text.empty()) {
            text += ' ';
        }
        text += key;
        text += '=';
        // The mask has a fixed length, so it gives away neither how long the password is nor
        // whether it is empty.
        text += key == "password" ? std::string("xxxxx") : QuoteConnValue(value);
    }
    return text;
}

}  // namespace tarnwick
