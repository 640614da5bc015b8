/*
 * Turns the JSON body of a version reply into a LatestVersion, with parse failures returned as
 * errors rather than thrown. The body is parsed whole, then its members are matched by key without
 * regard to ASCII case, and a later match overwrites an earlier one.
 */
#include "app/updates/latest_version_reply.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace tarnwick {

namespace {

bool IsNameKey(std::string_view key) {
    constexpr std::string_view kName = "name";
    if (key.size() != kName.size()) {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kName[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

Result<LatestVersion> DecodeLatestVersion(std::string_view body) {
    // Members stay in the order of the document, so that of several spellings of "name" the
    // last one counts.
    nlohmann::ordered_json reply;
    try {
        reply = nlohmann::ordered_json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        return Error(fmt::format("decoding the latest version reply: {}", e.what()));
    }
    // A body of plain `null` counts as a reply without a name, so it yields an empty LatestVersion
    // rather than an error.
    if (reply.is_null()) {
        return LatestVersion{};
    }
    if (!reply.is_object()) {
        return Error(
            fmt::format("decoding the latest version reply: expected a JSON object, got {}",
                        reply.type_name()));
    }
    LatestVersion latest;
    for (const auto& [key, value] : reply.items()) {
        // A null name is skipped and does not clear an earlier one: {"name":"1.2.3","NAME":null}
        // still gives 1.2.3.
        if (!IsNameKey(key) || value.is_null()) {
            continue;
        }
        if (!value.is_string()) {
            return Error(
                fmt::format("decoding the latest version reply: member {:?} is {}, not a string",
                            key, value.type_name()));
        }
        latest.name = value.get<std::string>();
    }
    return latest;
}

}  // namespace tarnwick
