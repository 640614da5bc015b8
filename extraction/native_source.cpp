/*
 * Supplies the walk with the requests of native datasets, each labelled with its dataset's table
 * name. The source holds a closure that, for a given date, goes through the datasets in order and
 * turns each result of NativeRequests into a WalkRequest.
 */
#include "extraction/native_source.hpp"

#include "extraction/insights_source.hpp"
#include "extraction/native_request.hpp"

namespace tarnwick {

WalkRequest NativeWalkRequest(const std::string& base_url, NativeRequest request,
                              std::string table) {
    return WalkRequest{.url = base_url + request.target,
                       .shown_as = "GET " + request.target,
                       .dataset = std::move(table),
                       .path_values = std::move(request.path_values)};
}

RequestSource NativeSource(const std::vector<const NativeDataset*>& datasets,
                           const std::string& base_url) {
    RequestSource source;
    // Only pointers are copied into the closure, so the datasets must live as long as the source.
    source.requests_for = [datasets, base_url](std::chrono::sys_seconds settlement_date) {
        const auto day = std::chrono::floor<std::chrono::days>(settlement_date);
        std::vector<WalkRequest> requests;
        for (const NativeDataset* dataset : datasets) {
            // The name is worked out once per dataset and copied into each of its requests.
            const std::string table = NativeTableName(*dataset);
            for (NativeRequest& request : NativeRequests(*dataset, day)) {
                requests.push_back(NativeWalkRequest(base_url, std::move(request), table));
            }
        }
        return requests;
    };
    source.policy = InsightsPolicy();
    return source;
}

}  // namespace tarnwick
