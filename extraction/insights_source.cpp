/*
 * Connects the Insights datasets to the walk: record type names go in, and a RequestSource comes
 * out whose requests_for builds the requests of a date on demand. Names are looked up once, when
 * the source is made, so an unknown one gives a notice then and not again at each date.
 * NativeSource takes its policy from InsightsPolicy too, so a change there reaches both sources.
 */
#include "extraction/insights_source.hpp"

#include <fmt/format.h>

#include "extraction/insights_refusal.hpp"
#include "extraction/insights_request.hpp"

namespace tarnwick {

RequestPolicy InsightsPolicy() {
    RequestPolicy policy;
    policy.refusal_text = InsightsRefusalText;
    policy.retry_waits = {std::chrono::seconds{1}, std::chrono::seconds{2},
                          std::chrono::seconds{4}};
    return policy;
}

WalkRequest InsightsWalkRequest(const std::string& base_url, InsightsRequest request,
                                std::string dataset) {
    // The shown text leaves out base_url, while kept_date goes along so that the walk knows which
    // items to store.
    return WalkRequest{.url = base_url + request.target,
                       .shown_as = "GET " + request.target,
                       .dataset = std::move(dataset),
                       .kept_date = request.kept_date};
}

RequestSource InsightsSource(const std::vector<std::string>& messages,
                             const std::string& base_url) {
    RequestSource source;
    std::vector<const InsightsDataset*> datasets;
    for (const std::string& message : messages) {
        const InsightsDataset* dataset = FindInsightsDataset(message);
        if (dataset == nullptr) {
            source.notices.push_back(fmt::format("{} has no Insights dataset", message));
        } else {
            datasets.push_back(dataset);
        }
    }
    // The closure copies the list, but the list holds pointers, so the datasets must outlive the
    // source.
    source.requests_for = [datasets, base_url](std::chrono::sys_seconds settlement_date) {
        const auto day = std::chrono::floor<std::chrono::days>(settlement_date);
        std::vector<WalkRequest> requests;
        for (const InsightsDataset* dataset : datasets) {
            for (InsightsRequest& request : InsightsRequests(*dataset, day)) {
                requests.push_back(InsightsWalkRequest(base_url, std::move(request),
                                                       std::string{dataset->message}));
            }
        }
        return requests;
    };
    source.policy = InsightsPolicy();
    return source;
}

}  // namespace tarnwick
