/*
 * Asks a fake HTTP service for the latest version through LatestNewerVersion and checks the result
 * against the running version. A success holds the newer version's name, or an empty string when
 * the served one is not newer; a failure holds an error text. The tests set the version reply
 * before asking, because the call fetches it at once. They cover the comparison, the decoding of
 * the JSON reply, the request address, other statuses and the size limits.
 */
#include "app/updates/update_service.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fakes/fake_http_server.hpp"
#include "tests/support/fakes/fake_update_service.hpp"

namespace tarnwick {
namespace {

using testing::FakeUpdateService;

// Takes the running version as `current`; the product name is fixed and becomes part of the
// request path.
UpdateService Asking(const FakeUpdateService& service, const std::string& current) {
    return UpdateService(service.BaseUrl(), current, "Tarnwick");
}

// The `error` field picks the branch in the loop below. An empty `newer` with an empty `error`
// means a successful check that found nothing newer.
struct QueryCase {
    std::string name;     // what the case shows
    std::string reply;    // the version query's 200 body
    std::string current;  // the running version
    std::string newer;    // the expected result when it succeeds
    std::string error;    // words of the expected error; empty when it succeeds
};

TEST(LatestNewerVersion, ComparesTheServedVersionWithTheRunningOne) {
    // Versions are compared by one weighted number, so different spellings can tie. A pre-release
    // number counts 127 and a step from beta to release counts 127 * 127, so beta.127 reaches the
    // release exactly and neither is newer. The path and escape cases parse as 0.0.2, since
    // further pieces are ignored, and rank above 0.0.1; only the later check for a plain string
    // stops them. Its message shows the escape character as the four characters \x1b.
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
    FakeUpdateService service(0);
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the reply of the case before, so one fake serves the whole table.
        service.SetVersionReply({200, c.reply, std::nullopt});
        Result<std::string> newer = Asking(service, c.current).LatestNewerVersion();
        if (c.error.empty()) {
            ASSERT_TRUE(newer.ok()) << newer.error().text();
            EXPECT_EQ(*newer, c.newer);
        } else {
            // The streamed value is read only if the call succeeded against expectation, when
            // there is a value to show.
            ASSERT_FALSE(newer.ok()) << *newer;
            EXPECT_NE(newer.error().text().find(c.error), std::string::npos)
                << newer.error().text();
        }
    }
}

TEST(LatestNewerVersion, AsksForTheProductWithThePlatformQuery) {
    FakeUpdateService service(0);
    service.SetLatestVersion("0.0.1-beta.3");
    ASSERT_TRUE(Asking(service, "0.0.1-beta.3").LatestNewerVersion().ok());
    // Comparing the full list also shows that a check makes just one request and that the running
    // version is not sent.
    EXPECT_EQ(service.Requests(),
              std::vector<std::string>{"/product/versions/Tarnwick/view-latest/"
                                       "?architecture=amd64&operating_system=windows"});
}

TEST(LatestNewerVersion, OtherStatusIsAnErrorNamingIt) {
    FakeUpdateService service(0);
    // 204 is in the list because a success status other than 200 is refused as well. The body
    // names a newer version, so a check that ignored the status would succeed and be caught.
    for (int status : {404, 500, 204}) {
        service.SetVersionReply({status, R"({"name":"9.9.9"})", std::nullopt});
        Result<std::string> newer = Asking(service, "0.0.1").LatestNewerVersion();
        ASSERT_FALSE(newer.ok());
        EXPECT_EQ(newer.error().text(),
                  "latest version check failed with status code: " + std::to_string(status));
    }
}

TEST(LatestNewerVersion, UnreachableServiceGivesTheClientsError) {
    testing::RefusingServer nobody;
    Result<std::string> newer =
        UpdateService(nobody.BaseUrl(), "0.0.1", "Tarnwick").LatestNewerVersion();
    ASSERT_FALSE(newer.ok());
    // The wording is left to the HTTP client, so only the presence of a text is checked.
    EXPECT_FALSE(newer.error().text().empty());
}

TEST(LatestNewerVersion, OversizedReplyOrNameIsRefusedWithoutEchoingIt) {
    const std::string long_name = "1.0.0-" + std::string(59, 'x') + ".1";  // 67 characters
    // These spaces alone fill the limit, and the 22 bytes of JSON around them push the reply over
    // it. The JSON stays valid, so nothing but its size can be the reason to refuse it.
    const std::string spaces(UpdateService::kMaxReplyBytes, ' ');
    struct OversizeCase {
        std::string name;
        std::string reply;
        std::string error;
    };
    // The run of 1048576 opening brackets would be deeply nested arrays to a parser, and the
    // expected error shows that the size is checked before decoding. The long name would parse as
    // version 1.0.0 with a tail, so its length alone refuses it.
    const std::vector<OversizeCase> cases = {
        {"reply over 64 KiB", R"({"name":"0.0.2",)" + spaces + R"("x":1})",
         "the latest version reply is refused: it is longer than 65536 bytes"},
        {"reply of 1 MB", std::string(1 << 20, '['),
         "the latest version reply is refused: it is longer than 65536 bytes"},
        {"name over 64 characters", R"({"name":")" + long_name + R"("})",
         "the latest version name is refused: it is 67 characters long, more than 64"},
    };
    FakeUpdateService service(0);
    for (const OversizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        service.SetVersionReply({200, c.reply, std::nullopt});
        Result<std::string> newer = Asking(service, "0.0.1").LatestNewerVersion();
        ASSERT_FALSE(newer.ok());
        EXPECT_NE(newer.error().text().find(c.error), std::string::npos) << newer.error().text();
        // A bound far below the reply sizes proves that the reply is not copied into the message.
        EXPECT_LT(newer.error().text().size(), 200u);
    }
    // At the limits themselves the reply is read.
    const std::string name64 = "1.0.0-" + std::string(56, 'x') + ".1";
    ASSERT_EQ(name64.size(), 64u);
    std::string reply = R"({"name":")" + name64 + R"("})";
    // JSON allows spaces after the closing brace, so padding brings the reply to exactly
    // kMaxReplyBytes without changing its meaning. The text before it is 75 bytes: 64 of name and
    // 11 around it.
    reply += std::string(UpdateService::kMaxReplyBytes - reply.size(), ' ');
    service.SetVersionReply({200, reply, std::nullopt});
    Result<std::string> newer = Asking(service, "0.0.1").LatestNewerVersion();
    ASSERT_TRUE(newer.ok()) << newer.error().text();
    EXPECT_EQ(*newer, name64);
}

}  // namespace
}  // namespace tarnwick
