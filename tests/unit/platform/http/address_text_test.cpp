#include "platform/http/address_text.hpp"

#include <gtest/gtest.h>

#include "platform/http/redirect_target.hpp"

namespace tarnwick {
namespace {

TEST(EncodeBlanks, OnlyBlanksChange) {
    EXPECT_EQ(EncodeBlanks("http://h/BMRS/X/v1?APIKey=k&From=2021-03-01 00:00:00&To=a b"),
              "http://h/BMRS/X/v1?APIKey=k&From=2021-03-01%2000:00:00&To=a%20b");
    EXPECT_EQ(EncodeBlanks("http://h/p?a=%41+b&c=é"), "http://h/p?a=%41+b&c=é");
    EXPECT_EQ(EncodeBlanks(""), "");
}

TEST(PercentEncoded, KeepsOnlyUnreservedBytes) {
    EXPECT_EQ(PercentEncoded("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(PercentEncoded("a b#c&d+e=f%g?h/"), "a%20b%23c%26d%2Be%3Df%25g%3Fh%2F");
    EXPECT_EQ(PercentEncoded("\xC3\xA9\n"), "%C3%A9%0A");
    EXPECT_EQ(PercentEncoded(""), "");
}

TEST(AddressForErrors, KeepsSchemeHostPortAndPathOnly) {
    struct Case {
        const char* url;
        const char* quoted;
    };
    const Case cases[] = {
        {"https://api.example.com/BMRS/BOD/v1?APIKey=secret&ServiceType=XML",
         "https://api.example.com/BMRS/BOD/v1"},
        {"http://127.0.0.1:18080/BMRS/B1610/v1?APIKey=secret&From=2021-03-01 00:00:00",
         "http://127.0.0.1:18080/BMRS/B1610/v1"},
        {"http://user:password@example.com/path#fragment", "http://example.com/path"},
        {"http://example.com", "http://example.com/"},
        // Not readable as an address: still cut at the query and without the user part.
        {"http://user:pw@exa mple^com/x?APIKey=secret", "http://exa%20mple^com/x"},
        {"no address at all?APIKey=secret", "no%20address%20at%20all"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddressForErrors(c.url), c.quoted) << c.url;
    }
}

TEST(WithoutQueries, DropsEveryQueryRun) {
    EXPECT_EQ(WithoutQueries("Issue another request to 'http://h/p?APIKey=s&x=1' now"),
              "Issue another request to 'http://h/p' now");
    EXPECT_EQ(WithoutQueries("Maximum (10) redirects followed"), "Maximum (10) redirects followed");
    EXPECT_EQ(WithoutQueries("a?b c?d"), "a c");
}

TEST(ResolveRedirect, SendsTheDecodedPathAndTheQueryAsGiven) {
    struct Case {
        const char* location;
        const char* url;
        const char* request_target;
    };
    const Case cases[] = {
        {"/files/tarnwick%5Fv0.0.2.exe", "http://u.test:81/files/tarnwick%5Fv0.0.2.exe",
         "/files/tarnwick_v0.0.2.exe"},
        {"https://cdn.test/a%2Fb/c?sig=x%2By&e=1", "https://cdn.test/a%2Fb/c?sig=x%2By&e=1",
         "/a/b/c?sig=x%2By&e=1"},
        {"next", "http://u.test:81/product/versions/Tarnwick/download-latest/next",
         "/product/versions/Tarnwick/download-latest/next"},
        {"/with%20blank", "http://u.test:81/with%20blank", "/with%20blank"},
    };
    for (const Case& c : cases) {
        const Result<RedirectTarget> next = ResolveRedirect(
            "http://u.test:81/product/versions/Tarnwick/download-latest/?architecture=amd64",
            c.location);
        ASSERT_TRUE(next.ok()) << c.location << ": " << next.error().text();
        EXPECT_EQ(next->url, c.url);
        EXPECT_EQ(next->request_target, c.request_target);
    }
}

TEST(ResolveRedirect, RefusesTargetsThatWouldBreakTheRequest) {
    for (const char* location : {"/a%0D%0AX-Injected:%201", "/tab%09here", "/del%7F",
                                 "ftp://u.test/file", "file:///etc/passwd"}) {
        const Result<RedirectTarget> next =
            ResolveRedirect("http://u.test/start?APIKey=secret", location);
        ASSERT_FALSE(next.ok()) << location;
        EXPECT_EQ(next.error().text().find("secret"), std::string::npos) << next.error().text();
    }
}

}  // namespace
}  // namespace tarnwick
