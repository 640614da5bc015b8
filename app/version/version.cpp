/*
 * Parses version strings, ranks them and checks that a name is plain. ParseVersion cuts the string
 * at "-" and then at ".", and turns the pieces into signed 8-bit numbers; Rank folds the fields
 * into one double, and IsNewer compares two such ranks. Parsing and the plain check are
 * independent: "abc" is plain but does not parse.
 */
#include "app/version/version.hpp"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <system_error>
#include <vector>

namespace tarnwick {
namespace {

// Returns at least one piece, so front() and back() on the result are valid: "" gives one empty
// piece, and "1..2" gives "1", "" and "2". The pieces are views into text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// An optional sign followed by decimal digits, in the range -128 to 127, and nothing else.
Result<std::int8_t> ParseVersionNumber(std::string_view text) {
    std::string_view digits = text;
    // from_chars accepts a leading minus but no plus, so a plus is stripped here.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') {
            digits = {};  // "+-1" is no number
        }
    }
    std::int8_t number = 0;
    const char* end = digits.data() + digits.size();
    auto [stop, failure] = std::from_chars(digits.data(), end, number);
    // The stop check rejects trailing text such as "3x". from_chars moves past all the digits even
    // when they overflow, so "300" gets through to the range error below.
    if (digits.empty() || failure == std::errc::invalid_argument || stop != end) {
        return Error(fmt::format("parsing {:?} as a version number: invalid syntax", text));
    }
    if (failure == std::errc::result_out_of_range) {
        return Error(fmt::format("parsing {:?} as a version number: value out of range", text));
    }
    return number;
}

double ExtrasIdentifierWeight(const std::string& identifier) {
    if (identifier.empty()) {
        return 3;
    }
    std::string lower;
    for (char c : identifier) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower == "beta") {
        return 2;
    }
    if (lower == "alpha") {
        return 1;
    }
    return 3;
}

// value × 127^power, multiplied out one step at a time so every build ranks versions alike.
double Scaled(double value, int power) {
    for (int i = 0; i < power; ++i) {
        value *= 127.0;
    }
    return value;
}

}  // namespace

// The patch number counts 127^3 = 2048383, so 0.0.2-alpha.1 at 4113022 outranks 0.0.1 at 2096770.
// With 8-bit fields the sums stay far below 2^53, so the double holds them exactly.
double Version::Rank() const {
    double rank = Scaled(major, 5);
    rank += Scaled(minor, 4);
    rank += Scaled(patch, 3);
    rank += Scaled(ExtrasIdentifierWeight(extras_identifier), 2);
    rank += Scaled(extras_number, 1);
    return rank;
}

Result<Version> ParseVersion(std::string_view version_string) {
    Version version;
    std::vector<std::string_view> parts = Split(version_string, '-');
    if (parts.size() >= 2) {
        std::vector<std::string_view> extras = Split(parts.back(), '.');
        if (extras.size() < 2) {
            return Error(fmt::format("malformed version {:?}: pre-release {:?} has no number",
                                     version_string, parts.back()));
        }
        version.extras_identifier = std::string(extras[0]);
        Result<std::int8_t> number = ParseVersionNumber(extras[1]);
        if (!number) {
            return number.error();
        }
        version.extras_number = *number;
    }
    std::vector<std::string_view> main = Split(parts.front(), '.');
    if (main.size() < 3) {
        return Error(
            fmt::format("malformed version {:?}: fewer than three numbers before the "
                        "pre-release part",
                        version_string));
    }
    std::int8_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        Result<std::int8_t> number = ParseVersionNumber(main[i]);
        if (!number) {
            return number.error();
        }
        *fields[i] = *number;
    }
    return version;
}

Result<bool> LatestVersion::IsNewer(std::string_view current_version_string) const {
    Result<Version> latest = ParseVersion(name);
    if (!latest) {
        return latest.error();
    }
    Result<Version> current = ParseVersion(current_version_string);
    if (!current) {
        return current.error();
    }
    return latest->Rank() > current->Rank();
}

bool IsPlainVersionString(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) {
        return false;
    }
    // The explicit ASCII ranges give the same answer in every locale, unlike std::isalnum;
    // underscore, slash and space are refused.
    for (char c : name) {
        bool letter_or_digit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter_or_digit && c != '.' && c != '-') {
            return false;
        }
    }
    return true;
}

}  // namespace tarnwick
