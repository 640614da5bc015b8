/*
 * Checks the startup update check from the version query to the file on disk, against a test
 * update service, a scripted terminal and a temporary working directory. Most tests set the
 * service's replies, run StartupChecks and compare the returned status, the terminal's text and
 * the files left behind. The last two replace single operations through their slots to see which
 * ones are called.
 */
#include "support/startup/startup.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "support/startup/update_offer.hpp"
#include "support/updates/latest_version_query.hpp"
#include "support/updates/test_update_service.hpp"
#include "support/updates/update_download.hpp"

namespace tarnwick {
namespace {

using testing::ReplacedSlot;
using testing::TemporaryWorkingDirectory;
using testing::TestUpdateService;

// A line terminal fed with the lines a user would type; it records everything written to it.
class ScriptedTerminal : public CustomTerminal {
  public:
    explicit ScriptedTerminal(std::vector<std::string> lines)
        : lines_(lines.begin(), lines.end()) {}

    Result<std::string> ReadLine() override {
        // Running out of lines acts like a closed terminal, so a question asked once too often
        // ends in an error and not in a hang.
        if (lines_.empty()) {
            return Error("EOF", ErrorKind::end_of_input);
        }
        std::string line = lines_.front();
        lines_.pop_front();
        return line;
    }

    Result<std::size_t> Write(std::string_view text) override {
        // A refused write is not recorded, so output() holds only what was written successfully.
        if (failWritesContaining_ && text.find(*failWritesContaining_) != std::string_view::npos) {
            return Error("write /dev/tty: input/output error");
        }
        output_ += text;
        return text.size();
    }

    void FailWritesContaining(std::string words) { failWritesContaining_ = std::move(words); }
    const std::string& output() const { return output_; }
    // Lets a test see that all scripted answers were used, and so that the question was asked as
    // often as expected.
    std::size_t unreadLines() const { return lines_.size(); }

  private:
    std::deque<std::string> lines_;
    std::string output_;
    std::optional<std::string> failWritesContaining_;
};

// The question is compared in full, line breaks included, so a change to its wording must be made
// here too.
const char* const kQuestion =
    "A new version 0.0.2 is available for download. Do you wish to download it? "
    "[Type in any of:  N, Y]\nN) No\nY) Yes\n";
const char* const kTryAgain = "Your answer is not among those provided. Try Again.\n";
const char* const kStarted = "Update Download started.\n";

// One row of the table below: what the service replies, what the user types, and everything that
// can be seen afterwards.
struct OfferCase {
    std::string name;
    TestUpdateService::Reply versionReply;
    TestUpdateService::Reply downloadReply;
    std::vector<std::string> answers;
    std::string error;  // the exact error text; empty when the run goes on
    std::string shown;  // what the terminal showed
    std::vector<std::string> files;
    std::string fileContent;  // of the one file, if any
};

// The JSON body with which the service names its latest version.
std::string Name(const std::string& version) {
    return "{\"name\":\"" + version + "\"}";
}

class StartupChecksTest : public ::testing::Test {
  protected:
    // The running version is a pre-release, so the cases can offer the same version, an older
    // alpha and a newer release.
    BrenlowArgs Args() const { return BrenlowArgs{"0.0.1-beta.3", "Tarnwick", service_.BaseUrl()}; }

    TestUpdateService service_;
    TemporaryWorkingDirectory directory_;
};

// The cases cover no offer, a refusal, a download, wrong answers repeated until a valid one, and
// replies that must stop the run before any question is shown.
TEST_F(StartupChecksTest, OffersANewerVersionAndActsOnTheAnswer) {
    const std::string q = kQuestion;
    const std::vector<OfferCase> cases = {
        {"same version asks nothing", {200, Name("0.0.1-beta.3")}, {200, "x"}, {}, "", "", {}, ""},
        {"older alpha asks nothing", {200, Name("0.0.1-alpha.9")}, {200, "x"}, {}, "", "", {}, ""},
        {"N continues", {200, Name("0.0.2")}, {200, "x"}, {"N"}, "", q, {}, ""},
        {"n with blanks continues", {200, Name("0.0.2")}, {200, "x"}, {"  n "}, "", q, {}, ""},
        {"no repeats the question",
         {200, Name("0.0.2")},
         {200, "x"},
         {"no", "N"},
         "",
         q + kTryAgain + q,
         {},
         ""},
        {"Y downloads and stops with the instructions",
         {200, Name("0.0.2")},
         {200, std::string("MZ\0\x90 new build", 14)},
         {"Y"},
         testing::kInstructionsFor002,
         q + kStarted,
         {"tarnwick_v0.0.2.exe"},
         std::string("MZ\0\x90 new build", 14)},
        {"y after a wrong answer downloads",
         {200, Name("0.0.2")},
         {200, "new build"},
         {"yes", "y"},
         testing::kInstructionsFor002,
         q + kTryAgain + q + kStarted,
         {"tarnwick_v0.0.2.exe"},
         "new build"},
        {"failed download leaves an empty file",
         {200, Name("0.0.2")},
         {404, "gone"},
         {"Y"},
         "0.0.2 update download failed with status code 404",
         q + kStarted,
         {"tarnwick_v0.0.2.exe"},
         ""},
        {"version out of range",
         {200, Name("128.0.0")},
         {200, "x"},
         {},
         "parsing \"128\" as a version number: value out of range",
         "",
         {},
         ""},
        {"reply without a name",
         {200, R"({"latest":"0.0.2"})"},
         {200, "x"},
         {},
         "malformed version \"\": fewer than three numbers before the pre-release part",
         "",
         {},
         ""},
        {"version query not answered with 200",
         {500, Name("0.0.2")},
         {200, "x"},
         {},
         "latest version check failed with status code: 500",
         "",
         {},
         ""},
        {"version name with a path",
         {200, Name("0.0.2.x/../../evil")},
         {200, "x"},
         {},
         "the update service named the latest version \"0.0.2.x/../../evil\", which is not a "
         "plain version string",
         "",
         {},
         ""},
    };
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the fixture's one directory, so a file downloaded by an earlier case
        // would otherwise be counted in the next.
        for (const std::string& file : directory_.Entries()) {
            std::filesystem::remove_all(directory_.path() / file);
        }
        service_.SetVersionReply(c.versionReply);
        service_.SetDownloadReply(c.downloadReply);
        // A new terminal for each case starts with empty output and only that case's answers.
        ScriptedTerminal terminal(c.answers);

        Status outcome = StartupChecks(terminal, Args());

        // A Status holds a value only when there is an error, so a run that goes on has none. A
        // finished download also counts as an error here, with the instructions as its text.
        if (c.error.empty()) {
            EXPECT_FALSE(outcome.has_value()) << outcome->text();
        } else {
            ASSERT_TRUE(outcome.has_value());
            EXPECT_EQ(outcome->text(), c.error);
        }
        EXPECT_EQ(terminal.output(), c.shown);
        // An answer left over would mean that the check stopped asking too early.
        EXPECT_EQ(terminal.unreadLines(), 0u);
        EXPECT_EQ(directory_.Entries(), c.files);
        // The content is compared only where a file is expected. One case has a zero byte in its
        // 14-byte content, which shows that the download is not cut off there.
        if (c.files.size() == 1) {
            EXPECT_EQ(testing::ReadFile(c.files[0]), c.fileContent);
        }
    }
}

// With no lines to read, the first ReadLine fails. Its kind must reach the caller unchanged, and
// nothing may be downloaded without an answer.
TEST_F(StartupChecksTest, EndOfInputAtTheQuestionIsTheError) {
    service_.SetLatestVersion("0.0.2");
    ScriptedTerminal terminal({});
    Status outcome = StartupChecks(terminal, Args());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->kind(), ErrorKind::end_of_input);
    EXPECT_TRUE(directory_.Entries().empty());
}

// The user has agreed, but the notice cannot be written. The write error must come back before a
// file is created or the download requested.
TEST_F(StartupChecksTest, FailedWriteOfTheStartNoticeStopsBeforeTheDownload) {
    service_.SetLatestVersion("0.0.2");
    service_.SetDownloadReply({200, "new build"});
    ScriptedTerminal terminal({"Y"});
    // Only the notice matches these words, so the question before it is still written and
    // answered.
    terminal.FailWritesContaining("Update Download started.");
    Status outcome = StartupChecks(terminal, Args());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->text(), "write /dev/tty: input/output error");
    EXPECT_TRUE(directory_.Entries().empty());
    EXPECT_EQ(service_.Requests().size(), 1u);  // the version query only
}

TEST_F(StartupChecksTest, WithoutAnUpdateServiceNothingIsAsked) {
    int checks = 0;
    // Counts the queries and would offer a newer version, so a check that ignored the empty
    // address would show up both in the count and on the terminal.
    ReplacedSlot slot(GetLatestUpdateVersion, GetLatestUpdateVersionOperation(
                                                  [&](const std::string&, const std::string&,
                                                      const std::string&) -> Result<std::string> {
                                                      ++checks;
                                                      return std::string("0.0.2");
                                                  }));
    BrenlowArgs args{"0.0.1-beta.3", "Tarnwick", ""};
    ScriptedTerminal terminal({"Y"});
    EXPECT_FALSE(HasUpdateService(args));
    EXPECT_FALSE(StartupChecks(terminal, args).has_value());
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(terminal.output(), "");
    // The fixture's arguments carry the test service's address, which covers the opposite answer.
    EXPECT_TRUE(HasUpdateService(Args()));
}

TEST_F(StartupChecksTest, CallersReachEachOperationThroughItsSlot) {
    // The check, the offer and the download each replaced: the chain still runs through them.
    std::vector<std::string> calls;
    // The replacement records its arguments, which shows that version and product name are passed
    // in the right order.
    ReplacedSlot check(
        GetLatestUpdateVersion,
        GetLatestUpdateVersionOperation([&](const std::string& base, const std::string& current,
                                            const std::string& product) -> Result<std::string> {
            calls.push_back("check " + current + " " + product);
            EXPECT_EQ(base, service_.BaseUrl());
            return std::string("3.0.0");
        }));
    // Returns instructions without touching the disk, so the text that StartupChecks gives back
    // can only have come from here.
    ReplacedSlot download(
        DownloadLatestUpdate,
        DownloadLatestUpdateOperation([&](const std::string&, const std::string& version,
                                          const std::string&) -> Result<std::string> {
            calls.push_back("download " + version);
            return std::string("put it in place");
        }));
    ScriptedTerminal terminal({"Y"});
    Status outcome = StartupChecks(terminal, Args());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->text(), "put it in place");
    // Compared before the next StartupChecks, which adds another "check" entry to the list.
    EXPECT_EQ(calls, (std::vector<std::string>{"check 0.0.1-beta.3 Tarnwick", "download 3.0.0"}));

    // From here on the prompt is replaced as well. The only scripted answer is already used up, so
    // the next run would end in an end-of-input error if it still asked the real question.
    ReplacedSlot prompt(promptForUpdateDownload,
                        PromptForUpdateDownloadOperation(
                            [&](CustomTerminal&, const BrenlowArgs&, const std::string& version) {
                                return Status(Error("offered " + version));
                            }));
    Status offered = StartupChecks(terminal, Args());
    ASSERT_TRUE(offered.has_value());
    // The version still comes from the replaced query, which shows that its result is handed on to
    // the prompt.
    EXPECT_EQ(offered->text(), "offered 3.0.0");

    // Replaces the outermost step while the prompt replacement would still return an error, so a
    // result without one shows that StartupChecks went through this slot.
    ReplacedSlot whole(downloadUpdateIfAvailable,
                       DownloadUpdateIfAvailableOperation(
                           [](CustomTerminal&, const BrenlowArgs&) { return Status(kOk); }));
    EXPECT_FALSE(StartupChecks(terminal, Args()).has_value());
}

}  // namespace
}  // namespace tarnwick
