/*
 * Runs the DownloadLatestUpdate slot against a scripted loopback service, inside a temporary
 * directory. The tests set the download reply, call the slot, and then compare the returned text,
 * the files left in the directory and the recorded requests. The working directory and the umask
 * belong to the whole process, so these tests must not run side by side in threads of one process.
 */
#include "support/updates/update_download.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/updates/test_update_service.hpp"

namespace tarnwick {
namespace {

using testing::TemporaryWorkingDirectory;
using testing::TestUpdateService;

// An executable-like body: every byte value, and more than one network read's worth.
std::string SampleExecutable() {
    std::string body;
    // The values start again after 256 bytes, so 300000 bytes make 1171 full rounds and 224 bytes
    // more. Zero bytes are among them, which would expose code that treats the body as a C string.
    for (int i = 0; i < 300000; ++i) {
        body += static_cast<char>(i % 256);
    }
    return body;
}

// GoogleTest builds a new fixture for each test, so requests and files do not carry over. The
// directory is destroyed before the service, in reverse order of declaration.
class DownloadLatestUpdateTest : public ::testing::Test {
  protected:
    TestUpdateService service_;
    TemporaryWorkingDirectory directory_;
};

TEST_F(DownloadLatestUpdateTest, SavesTheBodyAndReturnsTheInstructions) {
    std::string executable = SampleExecutable();
    service_.SetDownloadReply({200, executable});

    Result<std::string> instructions =
        DownloadLatestUpdate(service_.BaseUrl(), "0.0.2", "Tarnwick");

    ASSERT_TRUE(instructions.ok()) << instructions.error().text();
    EXPECT_EQ(*instructions, testing::kInstructionsFor002);
    EXPECT_EQ(directory_.Entries(), std::vector<std::string>{"tarnwick_v0.0.2.exe"});
    EXPECT_EQ(testing::ReadFile("tarnwick_v0.0.2.exe"), executable);
    EXPECT_EQ(service_.Requests(),
              std::vector<std::string>{"/product/versions/Tarnwick/download-latest/"
                                       "?architecture=amd64&operating_system=windows"});
}

TEST_F(DownloadLatestUpdateTest, FileIsCreatedWithMode0666LessTheUmask) {
    service_.SetDownloadReply({200, "MZ"});
    // The mask 027 takes write from the group and everything from others, so 0666 becomes 0640.
    // The old mask is put back before the first ASSERT, which could otherwise leave the test with
    // the changed mask still in force.
    mode_t previous = ::umask(027);
    Result<std::string> instructions =
        DownloadLatestUpdate(service_.BaseUrl(), "0.0.2", "Tarnwick");
    ::umask(previous);
    ASSERT_TRUE(instructions.ok()) << instructions.error().text();
    struct stat info {};
    ASSERT_EQ(::stat("tarnwick_v0.0.2.exe", &info), 0);
    // The mask 0777 drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(DownloadLatestUpdateTest, FollowsARedirectToTheFile) {
    service_.RedirectDownloadTo("/files/tarnwick-0.0.2.exe");
    service_.SetDownloadReply({200, "new executable"});

    Result<std::string> instructions =
        DownloadLatestUpdate(service_.BaseUrl(), "0.0.2", "Tarnwick");

    ASSERT_TRUE(instructions.ok()) << instructions.error().text();
    EXPECT_EQ(*instructions, testing::kInstructionsFor002);
    EXPECT_EQ(testing::ReadFile("tarnwick_v0.0.2.exe"), "new executable");
    // Both hops are recorded, the download route first and the redirect target second. The size
    // must be asserted before element 1 is read.
    ASSERT_EQ(service_.Requests().size(), 2u);
    EXPECT_EQ(service_.Requests()[1], "/files/tarnwick-0.0.2.exe");
}

TEST_F(DownloadLatestUpdateTest, EmptiesAFileLeftFromBefore) {
    // The temporary stream closes at the end of this statement, so the old text is on file before
    // the download. Without truncation the result would be "shortder and much longer download".
    std::ofstream("tarnwick_v0.0.2.exe") << "an older and much longer download";
    service_.SetDownloadReply({200, "short"});
    ASSERT_TRUE(DownloadLatestUpdate(service_.BaseUrl(), "0.0.2", "Tarnwick").ok());
    EXPECT_EQ(testing::ReadFile("tarnwick_v0.0.2.exe"), "short");
}

TEST_F(DownloadLatestUpdateTest, OtherStatusLeavesAnEmptyFile) {
    service_.SetDownloadReply({404, "not found page"});

    Result<std::string> instructions =
        DownloadLatestUpdate(service_.BaseUrl(), "0.0.2", "Tarnwick");

    ASSERT_FALSE(instructions.ok());
    EXPECT_EQ(instructions.error().text(), "0.0.2 update download failed with status code 404");
    // ReadFile also gives an empty text for a file that is not there, so this listing is what
    // proves that the file exists.
    EXPECT_EQ(directory_.Entries(), std::vector<std::string>{"tarnwick_v0.0.2.exe"});
    EXPECT_EQ(testing::ReadFile("tarnwick_v0.0.2.exe"), "");
}

TEST_F(DownloadLatestUpdateTest, FileThatCannotBeCreatedFailsBeforeAnyRequest) {
    // A directory of the same name makes open fail even for a user whom file permissions would not
    // stop.
    std::filesystem::create_directory("tarnwick_v0.0.2.exe");
    service_.SetDownloadReply({200, "new executable"});

    Result<std::string> instructions =
        DownloadLatestUpdate(service_.BaseUrl(), "0.0.2", "Tarnwick");

    ASSERT_FALSE(instructions.ok());
    EXPECT_EQ(instructions.error().text(), "open tarnwick_v0.0.2.exe: Is a directory");
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(DownloadLatestUpdateTest, VersionThatIsNoPlainNameWritesNothing) {
    service_.SetDownloadReply({200, "payload"});
    std::filesystem::create_directory("sub");
    // Working one level down lets the test look for stray files both in the current directory and
    // in its parent, which is the one that Entries lists.
    std::filesystem::current_path("sub");
    // Besides paths with "/", the list has an empty version, which would give "tarnwick_v.exe",
    // and a backslash, which separates directories on Windows.
    for (const char* version : {"../../evil", "0.0.2/../../x", "../x", "0.0.2/x", "", "0.0.2\\x"}) {
        SCOPED_TRACE(version);
        Result<std::string> instructions =
            DownloadLatestUpdate(service_.BaseUrl(), version, "Tarnwick");
        ASSERT_FALSE(instructions.ok());
        EXPECT_NE(instructions.error().text().find("not a plain version string"), std::string::npos)
            << instructions.error().text();
    }
    EXPECT_EQ(directory_.Entries(), std::vector<std::string>{"sub"});
    EXPECT_TRUE(std::filesystem::is_empty(directory_.path() / "sub"));
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(DownloadLatestUpdateTest, UnreachableServiceKeepsTheCreatedFile) {
    testing::RefusingServer nobody;
    Result<std::string> instructions = DownloadLatestUpdate(nobody.BaseUrl(), "0.0.2", "Tarnwick");
    ASSERT_FALSE(instructions.ok());
    EXPECT_FALSE(instructions.error().text().empty());
    // The file was created before the connection was tried, and the failure does not remove it.
    EXPECT_EQ(directory_.Entries(), std::vector<std::string>{"tarnwick_v0.0.2.exe"});
}

}  // namespace
}  // namespace tarnwick
