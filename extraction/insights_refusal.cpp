/*
 * Turns a refused Insights API answer into one line of error text. InsightsStatusFailure writes
 * the status and, for a 4xx answer, adds what InsightsRefusalText finds in the body. That function
 * parses the body, gathers title and errors through Plain and Joined, cuts the result with
 * FirstCharacters and quotes it last. A body that does not parse gives empty text instead of an
 * exception, so the status line then stands alone.
 */
#include "extraction/insights_refusal.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "platform/quote_for_message.hpp"

namespace tarnwick {
namespace {

// In document order: the API lists its errors in the order it found them.
using json = nlohmann::ordered_json;

// Strings come without their JSON quotes; other values are dumped compactly on one line. The
// replace handler substitutes invalid UTF-8 where dump would otherwise throw.
std::string Plain(const json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// "to: The field is required.; from: ...": each member's messages after its name.
std::string Joined(const json& errors) {
    std::string text;
    const auto add = [&text](const std::string& part) {
        if (!part.empty()) {
            text += text.empty() ? "" : "; ";
            text += part;
        }
    };
    if (errors.is_object()) {
        for (const auto& [name, messages] : errors.items()) {
            std::string part = name + ":";
            if (messages.is_array()) {
                for (const json& message : messages) {
                    part += " " + Plain(message);
                }
            } else {
                part += " " + Plain(messages);
            }
            add(part);
        }
    } else if (errors.is_array()) {
        for (const json& message : errors) {
            add(Plain(message));
        }
    } else if (!errors.is_null()) {
        add(Plain(errors));
    }
    return text;
}

// The first `limit` characters of UTF-8 text.
std::string_view FirstCharacters(std::string_view text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the cut never
        // splits a character. With limit 2, "aéb" is cut at byte 3, which leaves "aé".
        const bool starts = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        if (starts && characters++ == limit) {
            return text.substr(0, at);
        }
    }
    return text;
}

}  // namespace

std::string InsightsRefusalText(std::string_view body) {
    // With exceptions off, a parse error gives a discarded value, which fails is_object just as an
    // array does.
    const json document = json::parse(body, nullptr, false);
    if (!document.is_object()) {
        return {};
    }
    std::string text;
    if (auto title = document.find("title"); title != document.end() && !title->is_null()) {
        text = Plain(*title);
    }
    if (auto errors = document.find("errors"); errors != document.end()) {
        const std::string listed = Joined(*errors);
        if (!listed.empty()) {
            text += text.empty() ? "" : " ";
            text += listed;
        }
    }
    if (text.empty()) {
        return {};
    }
    // Cut before quoting, so the quotes and escapes come on top of the limit.
    return QuoteForMessage(FirstCharacters(text, kRefusalTextLimit));
}

std::string InsightsStatusFailure(std::string_view target, long status, std::string_view body) {
    std::string text = fmt::format("GET {}: error status was {} instead of 200", target, status);
    if (status >= 400 && status < 500) {
        if (const std::string said = InsightsRefusalText(body); !said.empty()) {
            text += ": " + said;
        }
    }
    return text;
}

}  // namespace tarnwick
