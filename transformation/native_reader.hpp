#pragma once

// Reading BMRS Insights responses into rows of the native tables.

#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "model/raw_response.hpp"
#include "model/record.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Whether a response is for a native table: its dataset is named as the table, "insights.agpt".
bool IsNativeResponse(const RawResponse& response);

// Turns the JSON body of one Insights response into rows of the native layout its dataset names
// ("insights.agpt"), in one streaming pass. The body is a bare array of items or {"data": [...]}
// (other members skipped). Each item becomes one row, a value per declared column: a nested
// object's fields by their dotted name, an array kept as its JSON text, a path parameter's value
// from the request. Date-times are read as instants (without a zone, as UTC), integers accept a
// zero fraction ("150.0"), and a null or missing field is NULL. Items of one key are all handed to
// the writer, which keeps the latest revision.
//
// An item whose field is null or missing where the column takes no NULL is not stored, and each
// table and field where that happened is named once per reader on `notices`.
// The rows of a part of a large answer: enough that the writer's statements stay large, few enough
// that writing the first parts overlaps much of the reading.
inline constexpr std::size_t kRowsPerPart = 10'000;

class NativeReader {
  public:
    explicit NativeReader(std::ostream& notices = std::cout) : notices_(&notices) {}
    NativeReader(const NativeReader&) = delete;
    NativeReader& operator=(const NativeReader&) = delete;

    // Fails, naming the table and item, when the body is not JSON, not an array or an object
    // with a "data" array, or a value does not suit its column's type. With `hand_on`, the rows
    // of a large answer go to it kRowsPerPart at a time as they are read, and the last part is
    // returned.
    Result<ParsedResponse> Read(RawResponse response, const PartSink& hand_on = {});

  private:
    void NameMissingValue(std::string_view table, std::string_view field, std::size_t item);

    std::ostream* notices_;
    std::mutex named_lock_;
    std::set<std::string, std::less<>> named_;
};

}  // namespace tarnwick
