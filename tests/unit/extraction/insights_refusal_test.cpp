/*
 * Checks how an error body from the Insights API becomes text in a failure message. The first test
 * passes bodies straight to InsightsRefusalText and compares the quoted summary, which is empty
 * when a body offers nothing to quote. The second has InsightsStatusFailure build the whole
 * message from request target, status and body.
 */
#include "extraction/insights_refusal.hpp"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(InsightsRefusal, TitleAndErrorsOfTheErrorText) {
    struct Case {
        std::string body;
        std::string text;
    };
    // Each of the 320 characters takes two bytes, 640 in all. A cut at 300 characters therefore
    // leaves 600 bytes, while a cut at 300 bytes would leave just 150 characters.
    std::string accents;
    for (int i = 0; i < 320; ++i) {
        accents += "\xc3\xa9";
    }
    const Case cases[] = {
        {R"({"type":"https://tools.ietf.org/html/rfc7231#section-6.5.1",
             "title":"One or more validation errors occurred.","status":400,
             "traceId":"00-ab-cd-00","errors":{"publishDateTimeTo":
             ["The date range must not exceed 1 day."],"format":["Unknown format.","Try json."]}})",
         R"("One or more validation errors occurred. publishDateTimeTo: The date range must not )"
         R"(exceed 1 day.; format: Unknown format. Try json.")"},
        {R"({"title":"Not Found","status":404})", R"("Not Found")"},
        {R"({"errors":["from is required","to is required"]})",
         R"("from is required; to is required")"},
        {R"({"title":"Bad\nrequest\t\u0001","errors":null})", R"("Bad\nrequest\t\x01")"},
        {R"({"title":"say \"no\""})", R"("say \"no\"")"},
        // 300 characters, not bytes, and never half of one.
        {R"({"title":")" + accents + R"("})", "\"" + accents.substr(0, 600) + "\""},
        {"{}", ""},
        {"[]", ""},
        {R"({"title":null})", ""},
        {"<html>Bad Request</html>", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InsightsRefusalText(c.body), c.text) << c.body;
    }
}

TEST(InsightsRefusal, ARefusedRequestsFailureCarriesWhatTheApiSaid) {
    const std::string body = R"({"title":"Bad","errors":{"to":["Too far."]}})";
    EXPECT_EQ(InsightsStatusFailure("/datasets/FREQ?x=1", 400, body),
              R"(GET /datasets/FREQ?x=1: error status was 400 instead of 200: "Bad to: Too far.")");
    // With no text to quote, the message ends at the status, without a trailing colon.
    EXPECT_EQ(InsightsStatusFailure("/datasets/FREQ?x=1", 404, "{}"),
              "GET /datasets/FREQ?x=1: error status was 404 instead of 200");
    // The body quoted for the 400 above is left out for a 500.
    EXPECT_EQ(InsightsStatusFailure("/datasets/FREQ?x=1", 500, body),
              "GET /datasets/FREQ?x=1: error status was 500 instead of 200");
}

}  // namespace
}  // namespace tarnwick
