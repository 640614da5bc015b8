/*
 * Turns a native dataset's path template into the requests of one settlement date. NativeRequests
 * starts from a single path and passes it through Expand once per placeholder, each call
 * multiplying the paths by its values, then has InsightsRequests add the query to each finished
 * path. A template with both {bidOffer} and {P} makes 2 x 48 = 96 paths on a 24-hour day, the bid
 * ones first.
 */
#include "extraction/native_request.hpp"

#include <fmt/format.h>

#include "extraction/insights_request.hpp"
#include "model/time/date_text.hpp"
#include "model/time/great_britain_clock.hpp"

namespace tarnwick {
namespace {

using PathValues = std::vector<std::pair<std::string, std::string>>;

// A path being filled in, with the placeholder names and values put into it so far.
struct ExpandedPath {
    std::string path;
    PathValues values;
};

// Each path that `paths` become when `name` in them is given each of `values` in turn.
std::vector<ExpandedPath> Expand(std::vector<ExpandedPath> paths, std::string_view name,
                                 const std::vector<std::string>& values) {
    const std::string token = fmt::format("{{{}}}", name);
    // Looking at the first path is enough, as they all come from one template and hold the same
    // placeholders. The list must not be empty, so no call may pass an empty list of values before
    // another.
    if (paths.front().path.find(token) == std::string::npos) {
        return paths;
    }
    std::vector<ExpandedPath> expanded;
    for (const ExpandedPath& path : paths) {
        for (const std::string& value : values) {
            ExpandedPath made = path;
            // The search resumes after the inserted value, so inserted text is not itself
            // expanded.
            for (std::size_t at = made.path.find(token); at != std::string::npos;
                 at = made.path.find(token, at + value.size())) {
                made.path.replace(at, token.size(), value);
            }
            made.values.emplace_back(name, value);
            expanded.push_back(std::move(made));
        }
    }
    return expanded;
}

// The settlement periods of a date on the Great Britain clock: 46, 48 or 50.
std::vector<std::string> Periods(std::chrono::sys_days date) {
    const auto length =
        GreatBritainMidnight(date + std::chrono::days{1}) - GreatBritainMidnight(date);
    // A 23-hour day has 1380 minutes, hence 1380 / 30 = 46 periods.
    const auto count = std::chrono::duration_cast<std::chrono::minutes>(length).count() / 30;
    std::vector<std::string> periods;
    for (long period = 1; period <= count; ++period) {
        periods.push_back(fmt::format("{}", period));
    }
    return periods;
}

}  // namespace

std::vector<NativeRequest> NativeRequests(const NativeDataset& dataset,
                                          std::chrono::sys_days settlement_date) {
    std::vector<ExpandedPath> paths{{std::string(dataset.endpoint.path), {}}};
    paths = Expand(std::move(paths), "D", {DateText(settlement_date)});
    paths = Expand(std::move(paths), "bidOffer", {"bid", "offer"});
    paths = Expand(std::move(paths), "P", Periods(settlement_date));
    std::vector<NativeRequest> requests;
    for (ExpandedPath& path : paths) {
        // The date is given in the path: drop it from the values a column may take.
        std::erase_if(path.values, [](const auto& value) { return value.first == "D"; });
        for (InsightsRequest& request :
             InsightsRequests(dataset.endpoint, path.path, settlement_date)) {
            // The values are copied, not moved, because a split window gives several requests for
            // the same path.
            requests.push_back({std::move(request.target), path.values});
        }
    }
    return requests;
}

}  // namespace tarnwick
