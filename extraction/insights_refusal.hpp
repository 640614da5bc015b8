#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick {

// The longest part of a refusal's error text that a fatal line shows, in characters.
inline constexpr std::size_t kRefusalTextLimit = 300;

// What the Insights API said when it refused a request: the "title" and "errors" of the JSON
// error text in `body` ("One or more validation errors occurred. to: The field is required."),
// at most kRefusalTextLimit characters, between double quotes with control characters escaped.
// Empty when the body is not a JSON object or carries neither member.
std::string InsightsRefusalText(std::string_view body);

// "GET /datasets/FREQ?...: error status was 400 instead of 200", followed for a 4xx answer by
// ": " and its refusal text when it has one.
std::string InsightsStatusFailure(std::string_view target, long status, std::string_view body);

}  // namespace tarnwick
