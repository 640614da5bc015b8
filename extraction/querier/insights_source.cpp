/*
 * Turns a list of record types into a request source: the types are looked up once, when the
 * source is built, and the stored function then makes the requests of whichever date it is given.
 */
#include "extraction/querier/insights_source.hpp"

#include <fmt/format.h>

#include "extraction/querier/insights_request.hpp"

namespace tarnwick {

RequestSource InsightsSource(const std::vector<std::string>& messages, const std::string& baseUrl,
                             std::chrono::sys_seconds firstDate) {
    RequestSource source;
    std::vector<const InsightsEndpoint*> endpoints;
    for (const std::string& message : messages) {
        const InsightsEndpoint* endpoint = FindInsightsEndpoint(message);
        if (endpoint == nullptr) {
            source.notices.push_back(fmt::format("{} has no Insights dataset", message));
        } else {
            endpoints.push_back(endpoint);
        }
    }
    // The captures are copies because the function is called after this one has returned; the
    // endpoints themselves are held by pointer, so their table must outlive the source.
    source.requestsFor = [endpoints, baseUrl, firstDate](std::chrono::sys_seconds settlementDate) {
        const auto day = std::chrono::floor<std::chrono::days>(settlementDate);
        std::vector<WalkRequest> requests;
        for (const InsightsEndpoint* endpoint : endpoints) {
            // Compares the whole time, not the day: `firstDate` must equal the walk's first date
            // to the second, or the undated forecasts are skipped.
            if (endpoint->query == InsightsQuery::weekly_range && settlementDate != firstDate) {
                continue;
            }
            std::string target = InsightsTarget(*endpoint, day);
            requests.push_back(WalkRequest{.url = baseUrl + target,
                                           .shownAs = "GET " + target,
                                           .dataset = std::string{endpoint->message}});
        }
        return requests;
    };
    source.policy.retryWaits = {std::chrono::seconds{1}, std::chrono::seconds{2},
                                std::chrono::seconds{4}};
    return source;
}

}  // namespace tarnwick
