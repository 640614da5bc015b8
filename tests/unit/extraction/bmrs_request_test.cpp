/*
 * Checks how the query string and address of a BMRS request are built, and what comes back when
 * such a request is sent. The first tests compare text only. The others send real HTTP requests
 * through an HttpClient to fake servers and look at the body, the service name or the error, and
 * at the calls the fake recorded. Parameters are compared as sets or maps, so the tests hold
 * whatever order they are sent in.
 */
#include "extraction/bmrs_request.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "extraction/bmrs_source.hpp"
#include "extraction/request_sending.hpp"
#include "tests/support/fakes/fake_bmrs_api.hpp"
#include "tests/support/fakes/fake_http_server.hpp"

namespace tarnwick {
namespace {

using testing::BmrsAnswer;
using testing::BmrsCall;
using testing::FakeBmrsApi;

// A set drops the order and any repeated part. A trailing "&" leaves no trace either, since
// getline gives no empty last part, so callers check for it on their own.
std::set<std::string> SplitAtAmpersands(const std::string& text) {
    std::set<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, '&');) {
        parts.insert(part);
    }
    return parts;
}

std::string ReadTestData(const std::string& name) {
    // Binary mode keeps line ends as they are in the file. A file that can't be opened gives an
    // empty string and no error, so the caller has to check for that.
    std::ifstream in(std::string{TARNWICK_SOURCE_DIR} + "/testdata/extraction/" + name,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GenerateQueryParamString, JoinsPairsWithoutATrailingAmpersand) {
    EXPECT_EQ(QueryString({}), "");
    EXPECT_EQ(QueryString({{"SettlementDate", "2021-03-01"}}), "SettlementDate=2021-03-01");

    const std::string two =
        QueryString({{"SettlementDate", "2021-03-01"}, {"SettlementPeriod", "7"}});
    EXPECT_EQ(SplitAtAmpersands(two),
              (std::set<std::string>{"SettlementDate=2021-03-01", "SettlementPeriod=7"}));
    // The length is 44 in either order: 25 and 18 characters and one "&". A trailing or doubled
    // "&", which the split may hide, would change it.
    EXPECT_EQ(two.size(), std::string{"SettlementDate=2021-03-01&SettlementPeriod=7"}.size());

    // Every "&" at the end goes, also one that a value brought along.
    EXPECT_EQ(QueryString({{"X", "a&&"}}), "X=a");
}

TEST(BmrsUrl, EncodesTheKeyAndAppendsTheExtraParametersUnencoded) {
    // The key is percent-encoded because a raw "&" would end the parameter and a raw "#" the
    // query. With no extra parameters the address ends without an "&".
    EXPECT_EQ(BmrsUrl("https://bmrs.test", "FUELINST", "key 1#&+", {}),
              "https://bmrs.test/BMRS/FUELINST/v1?APIKey=key%201%23%26%2B&ServiceType=XML");

    const std::string prefix = "https://bmrs.test/BMRS/B1610/v1?APIKey=k&ServiceType=XML&";
    const std::string url =
        BmrsUrl("https://bmrs.test", "B1610", "k",
                {{"FromDateTime", "2021-03-01 00:00:00"}, {"ToDateTime", "2021-03-02 00:00:00"}});
    // rfind from position 0 tests for a prefix. It must hold before substr cuts the prefix off.
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    EXPECT_EQ(SplitAtAmpersands(url.substr(prefix.size())),
              (std::set<std::string>{"FromDateTime=2021-03-01 00:00:00",
                                     "ToDateTime=2021-03-02 00:00:00"}));
    EXPECT_NE(url.back(), '&');
}

// One request sent as a BMRS walk sends it: to its address, under the BMRS source's policy.
Result<RawResponse> SendBmrsRequest(HttpClient& client, const std::string& base_url,
                                    const std::string& service, const std::string& api_key,
                                    const QueryParams& params) {
    // Only the policy is wanted from the source, so a default query is enough to build it. The
    // service name goes along as well, and the tests find it again in the response.
    return SendWalkRequest(client, {BmrsUrl(base_url, service, api_key, params)},
                           BmrsSource(BmrsQuery{}).policy, service, {});
}

class BmrsRequestTest : public ::testing::Test {
  protected:
    Result<RawResponse> Request(const std::string& service, const QueryParams& params) {
        // The key is fixed so that tests can look for it in the recorded query.
        return SendBmrsRequest(*client_, bmrs_.BaseUrl(), service, "the-key", params);
    }

    // The fake starts with the Echo rule, and the tests replace it before their first request. The
    // client is declared after it and so is destroyed before the server.
    FakeBmrsApi bmrs_{FakeBmrsApi::Echo, 0};
    std::unique_ptr<HttpClient> client_ = MakeHttpClient(testing::ShortLimits());
};

TEST_F(BmrsRequestTest, AsksForTheServiceAndHandsBackTheWholeBody) {
    // The body names another service than the one asked for, so a match on "BOD" shows that the
    // response's service comes from the request and not from the data.
    bmrs_.SetAnswerRule(
        [](const BmrsCall&) { return BmrsAnswer("<response>FUELINST data</response>"); });

    const Result<RawResponse> data =
        Request("BOD", {{"SettlementDate", "2021-03-01"}, {"SettlementPeriod", "7"}});

    ASSERT_TRUE(data.ok()) << data.error().text();
    EXPECT_EQ(data->service, "BOD");
    EXPECT_EQ(data->body, "<response>FUELINST data</response>");
    const std::vector<BmrsCall> seen = bmrs_.Calls();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].service, "BOD");
    EXPECT_EQ(seen[0].query, (std::map<std::string, std::string>{{"APIKey", "the-key"},
                                                                 {"ServiceType", "XML"},
                                                                 {"SettlementDate", "2021-03-01"},
                                                                 {"SettlementPeriod", "7"}}));
}

TEST_F(BmrsRequestTest, A200WithAnEmptyBodyGivesEmptyData) {
    // An empty body under status 200 is data, not a failure, unlike the 204 in the next test.
    bmrs_.SetAnswerRule([](const BmrsCall&) { return std::string{}; });

    const Result<RawResponse> data = Request("FREQ", {});

    ASSERT_TRUE(data.ok()) << data.error().text();
    EXPECT_EQ(data->service, "FREQ");
    EXPECT_EQ(data->body, "");
}

TEST_F(BmrsRequestTest, AnyOtherStatusIsAnError) {
    for (const int status : {204, 403, 404, 500}) {
        // The status is captured by value, so the rule keeps its own copy for as long as the fake
        // holds it.
        bmrs_.SetAnswerRule([status](const BmrsCall&) { return BmrsAnswer::WithStatus(status); });

        const Result<RawResponse> data = Request("BOD", {});

        ASSERT_FALSE(data.ok()) << status;
        EXPECT_EQ(data.error().text(),
                  "error status was " + std::to_string(status) + " instead of 200");
    }
}

TEST_F(BmrsRequestTest, ARedirectEndingIn200GivesTheFinalBody) {
    FakeBmrsApi moved([](const BmrsCall&) { return BmrsAnswer("<response>moved</response>"); }, 0);
    // The rule copies the key it received into the new address, so the second server sees it only
    // if the first request carried it. The rule refers to `moved`, so no request may reach bmrs_
    // once that server is gone.
    bmrs_.SetAnswerRule([&](const BmrsCall& call) {
        BmrsAnswer answer = BmrsAnswer::WithStatus(301);
        answer.headers["Location"] =
            moved.BaseUrl() + "/BMRS/NEW/v1?APIKey=" + call.query.at("APIKey");
        return answer;
    });

    const Result<RawResponse> data = Request("OLD", {});

    ASSERT_TRUE(data.ok()) << data.error().text();
    // The service stays the one asked for, although the final address names NEW.
    EXPECT_EQ(data->service, "OLD");
    EXPECT_EQ(data->body, "<response>moved</response>");
    ASSERT_EQ(moved.Calls().size(), 1u);
    EXPECT_EQ(moved.Calls()[0].query.at("APIKey"), "the-key");
}

TEST_F(BmrsRequestTest, AGzipCompressedBodyArrivesPlain) {
    const std::string document = ReadTestData("B1610-2.xml");
    // Guards against a missing test file, which would make the comparison below pass on two empty
    // strings.
    ASSERT_FALSE(document.empty());
    bmrs_.SetAnswerRule([&](const BmrsCall&) {
        BmrsAnswer answer(testing::Gzip(document));
        answer.headers["Content-Encoding"] = "gzip";
        // A content type the server library would not compress a second time.
        answer.content_type = "application/octet-stream";
        return answer;
    });

    const Result<RawResponse> data =
        Request("B1610", {{"SettlementDate", "2015-12-01"}, {"SettlementPeriod", "1"}});

    ASSERT_TRUE(data.ok()) << data.error().text();
    // Equality with the original shows that the client has undone the compression before the body
    // is handed back.
    EXPECT_EQ(data->body, document);
}

TEST(BmrsRequestFailures, ARefusedConnectionNamesTheAddressWithoutTheKey) {
    testing::RefusingServer refusing;
    const std::unique_ptr<HttpClient> client = MakeHttpClient(testing::ShortLimits());

    const Result<RawResponse> data = SendBmrsRequest(
        *client, refusing.BaseUrl(), "BOD", "SECRET-KEY", {{"SettlementDate", "2021-03-01"}});

    ASSERT_FALSE(data.ok());
    // The closing quote right after "v1" shows that the address is cut before the query, which is
    // where the key stands.
    EXPECT_EQ(data.error().text().rfind("Get \"" + refusing.BaseUrl() + "/BMRS/BOD/v1\": ", 0), 0u)
        << data.error().text();
    EXPECT_EQ(data.error().text().find("SECRET-KEY"), std::string::npos) << data.error().text();
}

}  // namespace
}  // namespace tarnwick
