#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fakes/fake_insights_api.hpp"

namespace tarnwick::testing {

// What the Insights API's own document says each requested endpoint takes: its query parameters
// (name, whether required, the value's form) and the longest window it answers, read from
// testdata/insights/openapi-requested-paths.json (the document's own words, unchanged).
class InsightsApiRules {
  public:
    InsightsApiRules();

    // The answer of the real API to a request it refuses: 404 for a path it does not serve, 400
    // with a validation error text for a parameter the endpoint does not take, a missing
    // required one, a value not of the parameter's form, or a window longer than the endpoint's
    // limit (or one that ends before it starts). Empty for a request it takes.
    std::optional<InsightsAnswer> Refusal(const InsightsCall& call) const;

    // The stated limit of a path's windows, if any (for the tests' own checks).
    std::optional<std::chrono::hours> Limit(const std::string& path) const;

    // What makes `body` unlike a real answer of `path`: another envelope than the document's
    // (a bare array or {"data":[...]}), or an item field its item schema does not have. Empty
    // when the body has the real shape.
    std::optional<std::string> ShapeFault(const std::string& path, const std::string& body) const;

    // An answer rule that refuses what the API refuses and otherwise answers by `answer`.
    FakeInsightsApi::AnswerRule Checked(FakeInsightsApi::AnswerRule answer) const;

  private:
    struct Parameter {
        bool required = false;
        std::string form;  // "date-time", "date", "integer", "enum" or "" (anything)
        std::vector<std::string> choices;
    };
    struct Endpoint {
        std::map<std::string, Parameter> parameters;
        std::optional<std::chrono::hours> limit;
        bool bare_array = false;            // a stream endpoint: the items without an envelope
        std::set<std::string> item_fields;  // the properties of the item schema
        std::map<std::string, Parameter> path_parameters;  // named {name} in the path
    };
    // The endpoint of a requested path: its own, or the one whose path template it fills (each
    // {name} segment given a value, checked against the parameter's form). Null for none.
    const Endpoint* Find(const std::string& path, std::string* refusal = nullptr) const;

    std::map<std::string, Endpoint> endpoints_;
};

}  // namespace tarnwick::testing
