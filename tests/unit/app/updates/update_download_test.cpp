/*
 * Downloads an update from a fake HTTP service into a temporary working directory, then checks the
 * returned instructions or error, the files on disk and, in some tests, the requests the service
 * saw. A test sets the fake's reply and any file already in place, calls Download, and then looks
 * at the directory. File names are relative, so the tests depend on the fixture's temporary
 * directory being the current one. Comparing the whole listing, not just the expected file, is
 * what shows that no partial download stays behind.
 */
#include "app/updates/update_service.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/fakes/fake_http_server.hpp"
#include "tests/support/fakes/fake_update_service.hpp"
#include "tests/support/update_test_helpers.hpp"

namespace tarnwick {
namespace {

using testing::FakeUpdateService;
using testing::TemporaryWorkingDirectory;

// An executable-like body: every byte value, and more than one network read's worth.
std::string SampleExecutable() {
    std::string body;
    // The pattern repeats after 256 bytes, so the body is 1171 full rounds and 224 bytes more. It
    // holds zero bytes and bytes above 127, so a download that treated it as text would fail the
    // comparison.
    for (int i = 0; i < 300000; ++i) {
        body += static_cast<char>(i % 256);
    }
    return body;
}

class DownloadLatestUpdateTest : public ::testing::Test {
  protected:
    // A new UpdateService is built for each call, so nothing carries over between downloads but
    // the fake's state and the directory.
    Result<std::string> Download(const std::string& version) {
        return UpdateService(service_.BaseUrl(), "0.0.1-beta.3", "Tarnwick").Download(version);
    }

    // GoogleTest builds a new fixture per test, so the request log and the directory start afresh.
    FakeUpdateService service_{0};
    TemporaryWorkingDirectory directory_;
};

// The version passed in shows up in the file name but not in the request, which asks for the
// latest download whatever it is.
TEST_F(DownloadLatestUpdateTest, SavesTheBodyAndReturnsTheInstructions) {
    std::string executable = SampleExecutable();
    service_.SetDownloadBody(executable);

    Result<std::string> instructions = Download("0.0.2");

    ASSERT_TRUE(instructions.ok()) << instructions.error().text();
    EXPECT_EQ(*instructions, testing::kInstructionsFor002);
    EXPECT_EQ(directory_.Entries(), std::vector<std::string>{"tarnwick_v0.0.2.exe"});
    EXPECT_EQ(testing::ReadFile("tarnwick_v0.0.2.exe"), executable);
    EXPECT_EQ(service_.Requests(),
              std::vector<std::string>{"/product/versions/Tarnwick/download-latest/"
                                       "?architecture=amd64&operating_system=windows"});
}

TEST_F(DownloadLatestUpdateTest, FileIsCreatedWithMode0666LessTheUmask) {
    service_.SetDownloadBody("MZ");
    // The umask belongs to the whole process, so it is put back before the first assertion, which
    // could leave the test early. Here 0666 less 027 gives 0640.
    mode_t previous = ::umask(027);
    Result<std::string> instructions = Download("0.0.2");
    ::umask(previous);
    ASSERT_TRUE(instructions.ok()) << instructions.error().text();
    struct stat info {};
    ASSERT_EQ(::stat("tarnwick_v0.0.2.exe", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// The saved name comes from the version, not from the address redirected to, which spells it with
// a dash.
TEST_F(DownloadLatestUpdateTest, FollowsARedirectToTheFile) {
    service_.RedirectDownloadTo("/files/tarnwick-0.0.2.exe");
    service_.SetDownloadBody("new executable");

    Result<std::string> instructions = Download("0.0.2");

    ASSERT_TRUE(instructions.ok()) << instructions.error().text();
    EXPECT_EQ(*instructions, testing::kInstructionsFor002);
    EXPECT_EQ(testing::ReadFile("tarnwick_v0.0.2.exe"), "new executable");
    // An assertion, because the next line indexes the second request.
    ASSERT_EQ(service_.Requests().size(), 2u);
    EXPECT_EQ(service_.Requests()[1], "/files/tarnwick-0.0.2.exe");
}

// The old content is longer than the 5 new bytes, so writing over it without truncating would
// leave its tail in the file.
TEST_F(DownloadLatestUpdateTest, ReplacesAFileLeftFromBefore) {
    std::ofstream("tarnwick_v0.0.2.exe") << "an older and much longer download";
    service_.SetDownloadBody("short");
    ASSERT_TRUE(Download("0.0.2").ok());
    EXPECT_EQ(directory_.Entries(), std::vector<std::string>{"tarnwick_v0.0.2.exe"});
    EXPECT_EQ(testing::ReadFile("tarnwick_v0.0.2.exe"), "short");
}

TEST_F(DownloadLatestUpdateTest, FailedDownloadLeavesNothingBehind) {
    const std::string executable = SampleExecutable();
    struct FailureCase {
        std::string name;
        FakeUpdateService::Reply reply;
        std::string error;  // words of the expected error
    };
    // The third value of a reply is the point where the body breaks off, and nullopt sends it
    // whole. The cut replies carry status 200, so success can't be judged by the status alone.
    const std::vector<FailureCase> cases = {
        {"404",
         {404, "not found page", std::nullopt},
         "0.0.2 update download failed with status code 404"},
        {"500", {500, "", std::nullopt}, "0.0.2 update download failed with status code 500"},
        {"body cut short", {200, executable, 100000}, "Get \""},
        {"body cut at once", {200, executable, 0}, "Get \""},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        service_.SetDownloadReply(c.reply);
        Result<std::string> instructions = Download("0.0.2");
        ASSERT_FALSE(instructions.ok());
        EXPECT_NE(instructions.error().text().find(c.error), std::string::npos)
            << instructions.error().text();
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(directory_.Entries().empty()) << directory_.Entries().front();
    }
}

// The reply breaks off after 1000 of 300000 bytes, so data does arrive before the failure. The
// earlier file must still be whole, which rules out writing to the final name while the transfer
// runs.
TEST_F(DownloadLatestUpdateTest, FailedDownloadKeepsAFileLeftFromBefore) {
    std::ofstream("tarnwick_v0.0.2.exe") << "an earlier download";
    service_.SetDownloadReply({200, SampleExecutable(), 1000});
    ASSERT_FALSE(Download("0.0.2").ok());
    EXPECT_EQ(directory_.Entries(), std::vector<std::string>{"tarnwick_v0.0.2.exe"});
    EXPECT_EQ(testing::ReadFile("tarnwick_v0.0.2.exe"), "an earlier download");
}

TEST_F(DownloadLatestUpdateTest, FileThatCannotBePutInPlaceLeavesNothingElse) {
    // A directory holding the final name makes the last step fail after the body has come in. What
    // was fetched must then be gone too.
    std::filesystem::create_directory("tarnwick_v0.0.2.exe");
    service_.SetDownloadBody("new executable");

    Result<std::string> instructions = Download("0.0.2");

    ASSERT_FALSE(instructions.ok());
    EXPECT_EQ(instructions.error().text(), "saving tarnwick_v0.0.2.exe: Is a directory");
    EXPECT_EQ(directory_.Entries(), std::vector<std::string>{"tarnwick_v0.0.2.exe"});
    EXPECT_TRUE(std::filesystem::is_empty("tarnwick_v0.0.2.exe"));
}

TEST_F(DownloadLatestUpdateTest, VersionThatIsNoPlainNameWritesNothing) {
    service_.SetDownloadBody("payload");
    std::filesystem::create_directory("sub");
    // Working one level down keeps a path that climbs out of "sub" within reach of the listing: a
    // file written one level up would show beside "sub".
    std::filesystem::current_path("sub");
    for (const char* version : {"../../evil", "0.0.2/../../x", "../x", "0.0.2/x", "", "0.0.2\\x"}) {
        SCOPED_TRACE(version);
        Result<std::string> instructions = Download(version);
        ASSERT_FALSE(instructions.ok());
        EXPECT_NE(instructions.error().text().find("not a plain version string"), std::string::npos)
            << instructions.error().text();
    }
    EXPECT_EQ(directory_.Entries(), std::vector<std::string>{"sub"});
    EXPECT_TRUE(std::filesystem::is_empty(directory_.path() / "sub"));
    // No request at all means the version is checked before the network is used.
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(DownloadLatestUpdateTest, UnreachableServiceLeavesNothingBehind) {
    testing::RefusingServer nobody;
    Result<std::string> instructions =
        UpdateService(nobody.BaseUrl(), "0.0.1-beta.3", "Tarnwick").Download("0.0.2");
    ASSERT_FALSE(instructions.ok());
    EXPECT_FALSE(instructions.error().text().empty());
    EXPECT_TRUE(directory_.Entries().empty());
}

}  // namespace
}  // namespace tarnwick
