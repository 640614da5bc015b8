/*
 * Calls the GetLatestUpdateVersion slot against a scripted service on a loopback port and checks
 * the version or error that comes back. A test first sets the service's reply, which is a 404
 * until then, and then queries it. The service also records request targets, so the address that
 * was asked for can be compared as a whole.
 */
#include "support/updates/latest_version_query.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http/testing/fake_http_server.hpp"
#include "support/updates/test_update_service.hpp"

namespace tarnwick {
namespace {

using testing::TestUpdateService;

// One row of the comparison table. An empty error selects the success branch, so a row that must
// fail needs some error words; its newer text is then not looked at. In a row that succeeds, an
// empty newer means that the served version is not newer.
struct QueryCase {
    std::string name;     // what the case shows
    std::string reply;    // the version query's 200 body
    std::string current;  // the running version
    std::string newer;    // the expected result when it succeeds
    std::string error;    // words of the expected error; empty when it succeeds
};

TEST(GetLatestUpdateVersion, ComparesTheServedVersionWithTheRunningOne) {
    // Ties are listed in both directions, because an empty result says just "not newer" and one
    // direction alone would also pass for an older version. They show that 127 of one place weigh
    // as much as 1 of the next: 0.127.0 ties with 1.0.0, and beta.127 with the release. An rc adds
    // its number to the release, so 0.0.1-rc.1 beats 0.0.1.
    const std::vector<QueryCase> cases = {
        {"same version", R"({"name":"0.0.1-beta.3"})", "0.0.1-beta.3", "", ""},
        {"release beats beta", R"({"name":"0.0.1"})", "0.0.1-beta.3", "0.0.1", ""},
        {"alpha loses to beta", R"({"name":"0.0.1-alpha.9"})", "0.0.1-beta.3", "", ""},
        {"rc weighs as release plus number", R"({"name":"0.0.1-rc.1"})", "0.0.1", "0.0.1-rc.1", ""},
        {"beta 127 equals release", R"({"name":"0.0.1-beta.127"})", "0.0.1", "", ""},
        {"release equals beta 127", R"({"name":"0.0.1"})", "0.0.1-beta.127", "", ""},
        {"0.127.0 equals 1.0.0", R"({"name":"0.127.0"})", "1.0.0", "", ""},
        {"1.0.0 equals 0.127.0", R"({"name":"1.0.0"})", "0.127.0", "", ""},
        {"key in any case", R"({"NaMe":"0.0.2","other":[1,2]})", "0.0.1-beta.3", "0.0.2", ""},
        {"last spelling of name wins", R"({"name":"0.0.2","NAME":"0.0.3"})", "0.0.1", "0.0.3", ""},
        {"number out of range", R"({"name":"128.0.0"})", "0.0.1-beta.3", "",
         "parsing \"128\" as a version number: value out of range"},
        {"no name member", R"({"version":"9.9.9"})", "0.0.1-beta.3", "", "malformed version \"\""},
        {"null reply", "null", "0.0.1-beta.3", "", "malformed version \"\""},
        {"name not a string", R"({"name":2})", "0.0.1-beta.3", "", "is number, not a string"},
        {"not an object", R"(["0.0.2"])", "0.0.1-beta.3", "", "expected a JSON object, got array"},
        {"not JSON", "<html>", "0.0.1-beta.3", "", "decoding the latest version reply: "},
        {"running version malformed", R"({"name":"0.0.2"})", "1.0.0-beta", "", "has no number"},
        {"path in a newer name", R"({"name":"0.0.2.x/../../evil"})", "0.0.1", "",
         "not a plain version string"},
        {"escape sequence in a newer name", R"({"name":"0.0.2.\u001b[2J"})", "0.0.1", "",
         "\"0.0.2.\\x1b[2J\", which is not a plain version string"},
    };
    TestUpdateService service;
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One service serves the whole table; the new reply takes the place of the previous row's.
        service.SetVersionReply({200, c.reply});
        Result<std::string> newer =
            GetLatestUpdateVersion(service.BaseUrl(), c.current, "Tarnwick");
        // A failed ASSERT leaves the test, so later rows do not run, while a failed EXPECT lets
        // the loop go on.
        if (c.error.empty()) {
            ASSERT_TRUE(newer.ok()) << newer.error().text();
            EXPECT_EQ(*newer, c.newer);
        } else {
            ASSERT_FALSE(newer.ok()) << *newer;
            // A row holds part of the message, such as the prefix "decoding the latest version
            // reply: ", so the rest may change.
            EXPECT_NE(newer.error().text().find(c.error), std::string::npos)
                << newer.error().text();
        }
    }
}

TEST(GetLatestUpdateVersion, AsksForTheProductWithThePlatformQuery) {
    TestUpdateService service;
    service.SetLatestVersion("0.0.1-beta.3");
    ASSERT_TRUE(GetLatestUpdateVersion(service.BaseUrl(), "0.0.1-beta.3", "Tarnwick").ok());
    // Comparing the whole list also proves that exactly one request was made.
    EXPECT_EQ(service.Requests(),
              std::vector<std::string>{"/product/versions/Tarnwick/view-latest/"
                                       "?architecture=amd64&operating_system=windows"});
}

TEST(GetLatestUpdateVersion, OtherStatusIsAnErrorNamingIt) {
    TestUpdateService service;
    for (int status : {404, 500, 204}) {
        // The body names a much newer version, so a query that ignored the status would succeed
        // with 9.9.9. 204 shows that a success status other than 200 is refused too.
        service.SetVersionReply({status, R"({"name":"9.9.9"})"});
        Result<std::string> newer = GetLatestUpdateVersion(service.BaseUrl(), "0.0.1", "Tarnwick");
        ASSERT_FALSE(newer.ok());
        EXPECT_EQ(newer.error().text(),
                  "latest version check failed with status code: " + std::to_string(status));
    }
}

TEST(GetLatestUpdateVersion, UnreachableServiceGivesTheClientsError) {
    testing::RefusingServer nobody;
    Result<std::string> newer = GetLatestUpdateVersion(nobody.BaseUrl(), "0.0.1", "Tarnwick");
    ASSERT_FALSE(newer.ok());
    // The wording belongs to the HTTP client, so the test asks just for some text.
    EXPECT_FALSE(newer.error().text().empty());
}

}  // namespace
}  // namespace tarnwick
