#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace tarnwick {

// A parsed version string such as "0.0.1-beta.3".
struct Version {
    std::int8_t major = 0;
    std::int8_t minor = 0;
    std::int8_t patch = 0;
    std::string extras_identifier;  // pre-release word, empty for a release
    std::int8_t extras_number = 0;  // pre-release number, 0 for a release

    // The rank of the version: a larger rank is a newer version. Cannot fail.
    double Rank() const;
};

// Reads "MAJOR.MINOR.PATCH" with an optional "-WORD.NUMBER" tail. Each number is a signed 8-bit
// decimal. A string with fewer than three main numbers, or a tail without a number, is an error.
Result<Version> ParseVersion(std::string_view version_string);

// The update service's reply to the version query.
struct LatestVersion {
    std::string name;

    // Whether name ranks strictly above currentVersionString; either failing to parse is an error.
    Result<bool> IsNewer(std::string_view current_version_string) const;
};

// Whether a version name is safe to put into a file name and to show on the console: only
// letters, digits, "." and "-", not empty, and no "..".
bool IsPlainVersionString(std::string_view name);

}  // namespace tarnwick
