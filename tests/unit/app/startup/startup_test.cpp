/*
 * Runs StartupChecks against a fake update service and a scripted terminal. The version reply
 * decides whether a question is asked, the scripted lines answer it, and the tests then compare
 * the terminal output, the error text, the files left in the directory and the requests the
 * service received. ScriptedConsole notes the number of requests as each exchange ends, which
 * shows whether the download was asked for during the question or after it.
 */
#include "app/startup/startup.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fakes/fake_update_service.hpp"
#include "tests/support/update_test_helpers.hpp"

namespace tarnwick {
namespace {

using testing::FakeUpdateService;
using testing::TemporaryWorkingDirectory;

// A line terminal fed with the lines a user would type; it records everything written to it.
class ScriptedTerminal : public CustomTerminal {
  public:
    explicit ScriptedTerminal(std::vector<std::string> lines)
        : lines_(lines.begin(), lines.end()) {}

    // Hands out the lines in order. Running out is reported as end of input and not as a blank
    // line, so a question repeated more often than the script expects ends with an error instead
    // of looping.
    Result<std::string> ReadLine() override {
        if (lines_.empty()) {
            return Error("EOF", ErrorKind::end_of_input);
        }
        std::string line = lines_.front();
        lines_.pop_front();
        return line;
    }

    // A write that fails records nothing, so output() holds just the text that got through.
    Result<std::size_t> Write(std::string_view text) override {
        if (failWritesContaining_ && text.find(*failWritesContaining_) != std::string_view::npos) {
            return Error("write /dev/tty: input/output error");
        }
        output_ += text;
        return text.size();
    }

    // Applies to later writes and looks at one write at a time, so words split over two writes
    // would not match.
    void FailWritesContaining(std::string words) { failWritesContaining_ = std::move(words); }
    const std::string& output() const { return output_; }
    std::size_t unread_lines() const { return lines_.size(); }

  private:
    std::deque<std::string> lines_;
    std::string output_;
    std::optional<std::string> failWritesContaining_;
};

// Hands the scripted terminal to each exchange, and notes what the service had been asked by the
// time each exchange ended.
class ScriptedConsole : public QuestionConsole {
  public:
    // Keeps a reference to the service, which must outlive the console.
    ScriptedConsole(std::vector<std::string> lines, const FakeUpdateService& service)
        : terminal(std::move(lines)), service_(service) {}

    // The count is taken after the exchange has returned, whether it succeeded or failed, and the
    // outcome is passed on unchanged.
    Status Exchange(const std::function<Status(CustomTerminal&)>& exchange) override {
        Status outcome = exchange(terminal);
        requests_at_ends.push_back(service_.Requests().size());
        return outcome;
    }

    ScriptedTerminal terminal;
    // One entry for each exchange, so an empty vector means that the console was never used.
    std::vector<std::size_t> requests_at_ends;

  private:
    const FakeUpdateService& service_;
};

// Line feeds are plain here and no input prompt follows, because the scripted terminal records
// text exactly as it is written.
const char* const kQuestion =
    "A new version 0.0.2 is available for download. Do you wish to download it? "
    "[Type in any of:  N, Y]\nN) No\nY) Yes\n";
const char* const kTryAgain = "Your answer is not among those provided. Try Again.\n";
const char* const kStarted = "Update Download started.\n";

// One run of the startup checks: what the service replies, what the user types and what must be
// left afterwards. The fields also choose the checks: with no error text the outcome must be ok,
// and with nothing shown there must have been no exchange.
struct OfferCase {
    std::string name;
    FakeUpdateService::Reply version_reply;
    FakeUpdateService::Reply download_reply;
    // Every line must be used up, so an answer too many fails the case just as one too few does.
    std::vector<std::string> answers;
    std::string error;  // the exact error text; empty when the run goes on
    std::string shown;  // what the terminal showed
    std::vector<std::string> files;
    // Compared only when exactly one file is expected.
    std::string file_content;  // of the one file, if any
};

FakeUpdateService::Reply Ok(const std::string& body) {
    return {200, body, std::nullopt};
}

// The version goes into the JSON as it is, so it must not contain a quote or a backslash.
FakeUpdateService::Reply Named(const std::string& version) {
    return Ok("{\"name\":\"" + version + "\"}");
}

class StartupChecksTest : public ::testing::Test {
  protected:
    // Builds an updater that takes itself for version 0.0.1-beta.3. The cases rely on this: 0.0.2
    // is newer and gets offered, while 0.0.1-alpha.9 is older and does not.
    UpdateService Updates() const {
        return UpdateService(service_.BaseUrl(), "0.0.1-beta.3", "Tarnwick");
    }

    FakeUpdateService service_{0};
    TemporaryWorkingDirectory directory_;
};

TEST_F(StartupChecksTest, OffersANewerVersionAndActsOnTheAnswer) {
    const std::string q = kQuestion;
    // A completed download is also an error outcome, since the run has to stop and its error text
    // carries the instructions. The binary body is built with its length, 14, because it holds a
    // zero byte: without the length the string would end after "MZ" and the check that the file is
    // written whole would be lost.
    const std::vector<OfferCase> cases = {
        {"same version asks nothing", Named("0.0.1-beta.3"), Ok("x"), {}, "", "", {}, ""},
        {"older alpha asks nothing", Named("0.0.1-alpha.9"), Ok("x"), {}, "", "", {}, ""},
        {"N continues", Named("0.0.2"), Ok("x"), {"N"}, "", q, {}, ""},
        {"n with blanks continues", Named("0.0.2"), Ok("x"), {"  n "}, "", q, {}, ""},
        {"no repeats the question",
         Named("0.0.2"),
         Ok("x"),
         {"no", "N"},
         "",
         q + kTryAgain + q,
         {},
         ""},
        {"Y downloads and stops with the instructions",
         Named("0.0.2"),
         Ok(std::string("MZ\0\x90 new build", 14)),
         {"Y"},
         testing::kInstructionsFor002,
         q + kStarted,
         {"tarnwick_v0.0.2.exe"},
         std::string("MZ\0\x90 new build", 14)},
        {"y after a wrong answer downloads",
         Named("0.0.2"),
         Ok("new build"),
         {"yes", "y"},
         testing::kInstructionsFor002,
         q + kTryAgain + q + kStarted,
         {"tarnwick_v0.0.2.exe"},
         "new build"},
        {"failed download leaves nothing behind",
         Named("0.0.2"),
         {404, "gone", std::nullopt},
         {"Y"},
         "0.0.2 update download failed with status code 404",
         q + kStarted,
         {},
         ""},
        {"version out of range",
         Named("128.0.0"),
         Ok("x"),
         {},
         "parsing \"128\" as a version number: value out of range",
         "",
         {},
         ""},
        {"reply without a name",
         Ok(R"({"latest":"0.0.2"})"),
         Ok("x"),
         {},
         "malformed version \"\": fewer than three numbers before the pre-release part",
         "",
         {},
         ""},
        {"version query not answered with 200",
         {500, "{}", std::nullopt},
         Ok("x"),
         {},
         "latest version check failed with status code: 500",
         "",
         {},
         ""},
        {"version name with a path",
         Named("0.0.2.x/../../evil"),
         Ok("x"),
         {},
         "the update service named the latest version \"0.0.2.x/../../evil\", which is not a "
         "plain version string",
         "",
         {},
         ""},
    };
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case downloaded, such as tarnwick_v0.0.2.exe, because the
        // listing below is compared in full.
        for (const std::string& file : directory_.Entries()) {
            std::filesystem::remove_all(directory_.path() / file);
        }
        service_.SetVersionReply(c.version_reply);
        service_.SetDownloadReply(c.download_reply);
        ScriptedConsole console(c.answers, service_);
        const ScriptedTerminal& terminal = console.terminal;
        // The service is shared by all the cases and its request list keeps growing, so each case
        // counts from here.
        const std::size_t requests_before = service_.Requests().size();

        Status outcome = StartupChecks(Updates(), console, UpdateQuestion::ask);

        if (c.error.empty()) {
            EXPECT_TRUE(outcome.ok()) << outcome.error().text();
        } else {
            ASSERT_FALSE(outcome.ok());
            EXPECT_EQ(outcome.error().text(), c.error);
        }
        EXPECT_EQ(terminal.output(), c.shown);
        // Together with the output this shows that each scripted answer was read by a question.
        EXPECT_EQ(terminal.unread_lines(), 0u);
        EXPECT_EQ(directory_.Entries(), c.files);
        if (c.files.size() == 1) {
            EXPECT_EQ(testing::ReadFile(c.files[0]), c.file_content);
        }
        // The question is the only exchange, and it ends before the download is asked for.
        if (c.shown.empty()) {
            EXPECT_TRUE(console.requests_at_ends.empty());
        } else {
            // One more request than before is the version query. A download asked for inside the
            // exchange would make it two.
            EXPECT_EQ(console.requests_at_ends, std::vector<std::size_t>{requests_before + 1});
        }
    }
}

TEST_F(StartupChecksTest, EndOfInputAtTheQuestionIsTheError) {
    service_.SetLatestVersion("0.0.2");
    // With no lines scripted, the first read at the question already meets the end of input.
    ScriptedConsole console({}, service_);
    Status outcome = StartupChecks(Updates(), console, UpdateQuestion::ask);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind(), ErrorKind::end_of_input);
    EXPECT_TRUE(directory_.Entries().empty());
}

TEST_F(StartupChecksTest, FailedWriteOfTheStartNoticeStopsBeforeTheDownload) {
    service_.SetLatestVersion("0.0.2");
    service_.SetDownloadBody("new build");
    ScriptedConsole console({"Y"}, service_);
    // The question does not contain these words and still gets through, so the failure comes after
    // the answer Y and just before the download.
    console.terminal.FailWritesContaining("Update Download started.");
    Status outcome = StartupChecks(Updates(), console, UpdateQuestion::ask);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().text(), "write /dev/tty: input/output error");
    EXPECT_TRUE(directory_.Entries().empty());
    EXPECT_EQ(service_.Requests().size(), 1u);  // the version query only
}

TEST_F(StartupChecksTest, WithoutAnUpdateServiceNothingIsAsked) {
    UpdateService none("", "0.0.1-beta.3", "Tarnwick");
    // The Y is there to be taken if a question were asked by mistake; the empty output and
    // exchange list show that it was not.
    ScriptedConsole console({"Y"}, service_);
    EXPECT_FALSE(none.Exists());
    EXPECT_TRUE(StartupChecks(none, console, UpdateQuestion::ask).ok());
    EXPECT_EQ(console.terminal.output(), "");
    EXPECT_TRUE(console.requests_at_ends.empty());
    EXPECT_TRUE(Updates().Exists());
}

TEST_F(StartupChecksTest, WithoutTheQuestionANewerVersionIsLoggedAndTheRunGoesOn) {
    service_.SetLatestVersion("0.0.2");
    service_.SetDownloadBody("new build");
    // An unwanted question would find this Y and start the download, which would leave a file in
    // the directory.
    ScriptedConsole console({"Y"}, service_);
    ::testing::internal::CaptureStderr();
    // The message goes to standard error, so the capture surrounds just this call.
    Status outcome = StartupChecks(Updates(), console, UpdateQuestion::log_only);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(outcome.ok()) << outcome.error().text();
    // Searched for rather than compared whole, so whatever the log puts ahead of the message does
    // not matter.
    EXPECT_NE(log.find(" A new version 0.0.2 is available for download; run without "
                       "--no-password-prompt to be offered it\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(console.terminal.output(), "");
    EXPECT_TRUE(console.requests_at_ends.empty());
    EXPECT_TRUE(directory_.Entries().empty());

    // The version is queried in this mode too, so a failing reply is still returned as an error.
    service_.SetVersionReply({503, "", std::nullopt});
    Status failed = StartupChecks(Updates(), console, UpdateQuestion::log_only);
    ASSERT_FALSE(failed.ok()) << "an unreachable service still stops the run";
    EXPECT_EQ(failed.error().text(), "latest version check failed with status code: 503");
}

}  // namespace
}  // namespace tarnwick
