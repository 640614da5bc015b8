/*
 * Turns the API description in the test data into a table of endpoints, then judges requests and
 * answer bodies against it. The constructor fills the table once, and the const methods look
 * endpoints up in it through Find. Refusal splits the query of a call, checks the values by their
 * form, then the required names, then the windows, and returns the first fault as a 404 or 400
 * answer. Checked puts that refusal in front of a test's own answer rule, while ShapeFault
 * compares a body with the described envelope and item fields.
 */
#include "tests/support/fakes/insights_api_rules.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace tarnwick::testing {
namespace {

using nlohmann::json;

// Undoes the encoding of a query name or value. A plain '+' becomes a space, so an offset such as
// +01:00 must arrive as %2B01:00; sent raw, InstantOf does not match it and the value is refused.
std::string PercentDecoded(const std::string& text) {
    std::string plain;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // An escape needs two characters after the '%': for "%41" the test is 0 + 2 < 3, while a
        // '%' nearer the end is copied as it stands.
        if (text[at] == '%' && at + 2 < text.size()) {
            plain += static_cast<char>(std::stoi(text.substr(at + 1, 2), nullptr, 16));
            at += 2;
        } else {
            plain += text[at] == '+' ? ' ' : text[at];
        }
    }
    return plain;
}

// Keeps the order of the target, repeats included, so that Refusal reports the first bad
// parameter. Parts are split before they are decoded, so an encoded %26 or %3D stays inside its
// value.
std::vector<std::pair<std::string, std::string>> QueryOf(const std::string& target) {
    std::vector<std::pair<std::string, std::string>> query;
    const std::size_t mark = target.find('?');
    if (mark == std::string::npos) {
        return query;
    }
    std::stringstream parts(target.substr(mark + 1));
    std::string part;
    while (std::getline(parts, part, '&')) {
        const std::size_t equals = part.find('=');
        // Without an '=' the substr(0, npos) takes the whole part as the name, and the value is
        // empty.
        query.emplace_back(
            PercentDecoded(part.substr(0, equals)),
            equals == std::string::npos ? "" : PercentDecoded(part.substr(equals + 1)));
    }
    return query;
}

// "2024-04-30T23:00:00Z", "2024-04-30T23:00Z", "2024-04-30T23:00:00+01:00" or a date alone
// (midnight UTC), the forms RFC 3339 and the document's examples use.
std::optional<std::chrono::sys_seconds> InstantOf(const std::string& text) {
    // Groups 1 to 3 hold the date, 4 to 6 the time, 7 the zone, and 8 to 10 the sign, hours and
    // minutes of an offset. A time without a zone does not match; a fraction of a second matches
    // but is dropped.
    static const std::regex form(
        R"((\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?(Z|([+-])(\d{2}):(\d{2})))?)");
    std::smatch m;
    if (!std::regex_match(text, m, form)) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{year{std::stoi(m[1])}, month{static_cast<unsigned>(std::stoi(m[2]))},
                              day{static_cast<unsigned>(std::stoi(m[3]))}};
    // The pattern takes any two digits, so this is what rejects days the calendar lacks, such as
    // 2023-02-29.
    if (!date.ok()) {
        return std::nullopt;
    }
    sys_seconds instant{sys_days{date}};
    if (m[4].matched) {
        instant += hours{std::stoi(m[4])} + minutes{std::stoi(m[5])} +
                   seconds{m[6].matched ? std::stoi(m[6]) : 0};
        if (m[8].matched) {
            const minutes offset = hours{std::stoi(m[9])} + minutes{std::stoi(m[10])};
            // An offset ahead of UTC is taken away: 23:00:00+01:00 becomes 22:00:00Z.
            instant += m[8] == "+" ? -offset : offset;
        }
    }
    return instant;
}

// The longest window the description states: "a maximum range of 24 hours", "a maximum data
// output range of 1 day", "a maximum range of 2 years (731 days)".
std::optional<std::chrono::hours> StatedLimit(const std::string& description) {
    // Group 3 matches only in the form with years, which must give its days in parentheses; years
    // alone do not match and count as no stated limit.
    static const std::regex stated(
        R"(maximum (?:data output )?(?:range|limit) of (\d+) (hours?|days?|years? \((\d+) days\)))");
    std::smatch m;
    if (!std::regex_search(description, m, stated)) {
        return std::nullopt;
    }
    const int count = std::stoi(m[1]);
    // "2 years (731 days)" gives 24 * 731 = 17544 hours from the days, as years differ in length;
    // below, "24 hours" and "1 day" both give 24.
    if (m[3].matched) {
        return std::chrono::hours{24 * std::stoi(m[3])};
    }
    return std::chrono::hours{m[2].str().starts_with("hour") ? count : 24 * count};
}

// The "errors" object maps the parameter's name to an array holding the one message.
InsightsAnswer ValidationError(const std::string& parameter, const std::string& message) {
    const json body = {{"type", "https://tools.ietf.org/html/rfc7231#section-6.5.1"},
                       {"title", "One or more validation errors occurred."},
                       {"status", 400},
                       {"errors", {{parameter, {message}}}}};
    return InsightsAnswer{400, body.dump(), {}};
}

// A schema, or the component schema it refers to.
const json& Resolved(const json& schema, const json& components) {
    // The last part of the reference is the key among the components, and at() throws when it is
    // not there. Just one reference is followed. The result points into the loaded document, so it
    // must not outlive it.
    if (auto ref = schema.find("$ref"); ref != schema.end()) {
        const std::string name = ref->get<std::string>();
        return components.at(name.substr(name.rfind('/') + 1));
    }
    return schema;
}

}  // namespace

// Copies what the checks need out of the document, which is gone when the constructor ends. A file
// that cannot be read or parsed, or an endpoint without the expected keys, throws here rather than
// weakening a later check.
InsightsApiRules::InsightsApiRules() {
    std::ifstream in(std::string(TARNWICK_SOURCE_DIR) +
                     "/testdata/insights/openapi-requested-paths.json");
    const json document = json::parse(in);
    const json& components = document.at("components").at("schemas");
    for (const auto& [path, item] : document.at("paths").items()) {
        const json& get = item.at("get");
        Endpoint endpoint;
        const json& answer = Resolved(
            get.at("responses").at("200").at("content").at("application/json").at("schema"),
            components);
        // Decides where the item schema is found: directly under the array, or under the "data"
        // property of an object.
        endpoint.bare_array = answer.value("type", "") == "array";
        const json& items = endpoint.bare_array ? answer.at("items")
                                                : answer.at("properties").at("data").at("items");
        for (const auto& [field, schema] : Resolved(items, components).at("properties").items()) {
            endpoint.item_fields.insert(field);
        }
        endpoint.limit = StatedLimit(get.value("description", ""));
        for (const json& parameter : get.at("parameters")) {
            Parameter rule;
            rule.required = parameter.value("required", false);
            const json& schema = parameter.at("schema");
            // Tested before the type, because a schema with choices may state a type as well and
            // the choices would then be lost.
            if (schema.contains("enum")) {
                rule.form = "enum";
                rule.choices = schema.at("enum").get<std::vector<std::string>>();
            } else if (schema.value("type", "") == "integer") {
                rule.form = "integer";
            } else {
                // A format that Refusal and Find have no check for is kept here too, and any value
                // passes for it.
                rule.form = schema.value("format", "");
            }
            // Path parameters are kept apart, so that one sent in the query is refused as not
            // recognised.
            if (parameter.value("in", "query") == "path") {
                endpoint.path_parameters.emplace(parameter.at("name").get<std::string>(), rule);
            } else {
                endpoint.parameters.emplace(parameter.at("name").get<std::string>(), rule);
            }
        }
        endpoints_.emplace(path, std::move(endpoint));
    }
    // Without this, an empty table would answer every call with 404.
    if (endpoints_.empty()) {
        throw std::runtime_error("no paths in openapi-requested-paths.json");
    }
}

// Tries the exact path first, then the templates in the map's order. A template that fits is
// returned even when a value in it is invalid; the fault then goes to refusal, so the caller can
// answer 400 instead of 404. The pointer stays valid as long as this object.
const InsightsApiRules::Endpoint* InsightsApiRules::Find(const std::string& path,
                                                         std::string* refusal) const {
    // Leaves refusal untouched, so the caller's string must start out empty. A template asked for
    // literally, braces included, is also found here, without a check of values.
    if (auto found = endpoints_.find(path); found != endpoints_.end()) {
        return &found->second;
    }
    // The search starts at 1, so the first segment keeps its leading slash: "/a/b/c" gives "/a",
    // "b" and "c". A trailing slash adds an empty segment and so changes the count.
    auto segments = [](const std::string& text) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t slash = text.find('/', 1); slash != std::string::npos;
             slash = text.find('/', start)) {
            parts.push_back(text.substr(start, slash - start));
            start = slash + 1;
        }
        parts.push_back(text.substr(start));
        return parts;
    };
    const std::vector<std::string> asked = segments(path);
    for (const auto& [pattern, endpoint] : endpoints_) {
        const std::vector<std::string> wanted = segments(pattern);
        if (pattern.find('{') == std::string::npos || wanted.size() != asked.size()) {
            continue;
        }
        bool matches = true;
        std::string fault;
        for (std::size_t i = 0; i < wanted.size() && matches; ++i) {
            if (wanted[i].size() > 2 && wanted[i].front() == '{') {
                const std::string name = wanted[i].substr(1, wanted[i].size() - 2);
                auto rule = endpoint.path_parameters.find(name);
                const std::string& value = asked[i];
                bool valid = rule != endpoint.path_parameters.end();
                if (valid && rule->second.form == "date") {
                    // InstantOf also takes a date with a time; the length of 10 limits the value
                    // to YYYY-MM-DD.
                    valid = value.size() == 10 && InstantOf(value).has_value();
                } else if (valid && rule->second.form == "integer") {
                    valid = std::regex_match(value, std::regex(R"(-?\d+)"));
                } else if (valid && rule->second.form == "enum") {
                    valid = std::find(rule->second.choices.begin(), rule->second.choices.end(),
                                      value) != rule->second.choices.end();
                }
                // Only the first fault is kept, and the comparison goes on, because a later fixed
                // segment may still show that this template is the wrong one.
                if (!valid && fault.empty()) {
                    fault = "The value '" + value + "' is not valid for " + name + ".";
                }
            } else {
                matches = wanted[i] == asked[i];
            }
        }
        if (matches) {
            if (refusal != nullptr) {
                *refusal = fault;
            }
            return &endpoint;
        }
    }
    return nullptr;
}

std::optional<std::chrono::hours> InsightsApiRules::Limit(const std::string& path) const {
    const Endpoint* found = Find(path);
    return found == nullptr ? std::nullopt : found->limit;
}

// The checks run from the path to the windows, each relying on the ones before, and the first
// fault ends them.
std::optional<InsightsAnswer> InsightsApiRules::Refusal(const InsightsCall& call) const {
    std::string path_fault;
    const Endpoint* found = Find(call.path, &path_fault);
    if (found == nullptr) {
        return InsightsAnswer{404, R"({"title":"Not Found","status":404})", {}};
    }
    if (!path_fault.empty()) {
        return ValidationError("path", path_fault);
    }
    const Endpoint& endpoint = *found;
    const auto query = QueryOf(call.target);
    // For a repeated parameter each value is checked, but the last one counts for the windows.
    std::map<std::string, std::string> given;
    for (const auto& [name, value] : query) {
        auto rule = endpoint.parameters.find(name);
        if (rule == endpoint.parameters.end()) {
            return ValidationError(name, "The parameter '" + name + "' is not recognised.");
        }
        const Parameter& parameter = rule->second;
        bool valid = true;
        if (parameter.form == "date-time") {
            valid = InstantOf(value).has_value();
        } else if (parameter.form == "date") {
            valid = value.size() == 10 && InstantOf(value).has_value();
        } else if (parameter.form == "integer") {
            valid = std::regex_match(value, std::regex(R"(-?\d+)"));
        } else if (parameter.form == "enum") {
            valid = std::find(parameter.choices.begin(), parameter.choices.end(), value) !=
                    parameter.choices.end();
        }
        if (!valid) {
            return ValidationError(name, "The value '" + value + "' is not valid.");
        }
        given[name] = value;
    }
    // A name sent with an empty value counts as given, if its form let the empty value through.
    for (const auto& [name, parameter] : endpoint.parameters) {
        if (parameter.required && given.count(name) == 0) {
            return ValidationError(name, "The " + name + " field is required.");
        }
    }
    const std::pair<const char*, const char*> windows[] = {
        {"from", "to"},
        {"publishDateTimeFrom", "publishDateTimeTo"},
        {"measurementDateTimeFrom", "measurementDateTimeTo"}};
    for (const auto& [from_name, to_name] : windows) {
        // The order matters: given holds only names of this endpoint, so at() cannot throw once
        // both names are known to be there. A window with one end, or with dates alone, is not
        // measured.
        if (given.count(from_name) == 0 || given.count(to_name) == 0 ||
            endpoint.parameters.at(from_name).form != "date-time") {
            continue;
        }
        const auto from = InstantOf(given[from_name]);
        const auto to = InstantOf(given[to_name]);
        if (*to < *from) {
            return ValidationError(to_name, "The end of the range must not be before its start.");
        }
        // A window of exactly the limit passes: with 24 hours, midnight to the next midnight is
        // taken and one second more is refused.
        if (endpoint.limit && *to - *from > *endpoint.limit) {
            return ValidationError(
                to_name,
                "The range must not exceed " + std::to_string(endpoint.limit->count()) + " hours.");
        }
    }
    return std::nullopt;
}

std::optional<std::string> InsightsApiRules::ShapeFault(const std::string& path,
                                                        const std::string& body) const {
    const Endpoint* found = Find(path);
    if (found == nullptr) {
        return "no such path";
    }
    const json answer = json::parse(body, nullptr, false);
    if (found->bare_array != answer.is_array()) {
        return found->bare_array ? "the answer is not a bare array"
                                 : "the answer is not an object with \"data\"";
    }
    // The conditional yields a copy in either case, and the reference keeps that copy alive for
    // the loop.
    const json& items = answer.is_array() ? answer : answer.value("data", json::array());
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (const auto& [field, value] : items[i].items()) {
            // Only the names of fields are compared; missing fields and the types of values are
            // not reported. Items are counted from 1 in the message.
            if (found->item_fields.count(field) == 0) {
                return "item " + std::to_string(i + 1) + " has a field \"" + field +
                       "\" that the item schema has not";
            }
        }
    }
    return std::nullopt;
}

// The returned rule holds a pointer to this object, which must therefore outlive it. The test's
// answer runs only for calls that Refusal lets through, so it need not check their parameters
// again.
FakeInsightsApi::AnswerRule InsightsApiRules::Checked(FakeInsightsApi::AnswerRule answer) const {
    return [this, answer = std::move(answer)](const InsightsCall& call) {
        if (std::optional<InsightsAnswer> refused = Refusal(call)) {
            return *refused;
        }
        return answer(call);
    };
}

}  // namespace tarnwick::testing
