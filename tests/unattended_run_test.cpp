// Data runs with nobody at the console (--no-password-prompt), as a scheduler starts them: no
// terminal, standard input from a pipe, an environment holding only what the test gives; and the
// closing summary line of a data run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/process_runner.hpp"
#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_bmrs_api.hpp"
#include "tests/support/fakes/fake_update_service.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The 30 FREQ items of a real response, dated by the request.
std::string FreqAnswer(const BmrsCall& call) {
    std::ifstream in(std::string(TARNWICK_SOURCE_DIR) + "/testdata/e2e/FREQ.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return ReplaceAll(text.str(), "{{date}}", call.query.at("FromDateTime").substr(0, 10));
}

std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class UnattendedRun : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        home_ = std::filesystem::temp_directory_path() / ("tarnwick-home-" + database_->name());
        std::filesystem::create_directories(home_);
    }
    void TearDown() override {
        if (!home_.empty()) {
            std::filesystem::remove_all(home_);
        }
    }

    // A password file in the home folder that only its owner can read, as libpq wants it.
    std::string PasswordFile() {
        const std::filesystem::path file = home_ / "pgpass";
        std::ofstream(file) << server_->host << ':' << server_->port << ":*:" << server_->user
                            << ':' << server_->password << '\n';
        ::chmod(file.c_str(), 0600);
        return file.string();
    }

    // `tarnwick run -w ...` for FREQ over the dates, with exactly `environment`.
    ProcessOutcome Run(const std::string& from, const std::string& to,
                       std::vector<std::string> environment, const std::string& input = "") {
        environment.push_back("HOME=" + home_.string());
        return RunProcess(
            TarnwickProgram(),
            {"run", "-w", "-k", "key", "-s", "FREQ", "-f", from, "-t", to, "-N", database_->name(),
             "-H", server_->host, "-U", server_->user, "-P", server_->port},
            input, 60s, environment);
    }

    std::string Count(const std::string& table) {
        return database_->Scalar("SELECT count(*) FROM \"" + table + "\"");
    }

    std::filesystem::path home_;
    FakeUpdateService updates_;
};

TEST_F(UnattendedRun, PasswordFromTheEnvironmentWhateverStandardInputHolds) {
    FakeBmrsApi bmrs(FreqAnswer);
    ProcessOutcome run = Run("2021-03-01", "2021-03-02", {"PGPASSWORD=" + server_->password},
                             "y\nnot-the-password\n");
    ASSERT_EQ(run.status, 0) << run.standard_output << run.standard_error;
    EXPECT_EQ(Count("FREQ"), "60");
    EXPECT_FALSE(Contains(run.standard_output, "password")) << "nothing is asked";
    EXPECT_FALSE(Contains(run.standard_output + run.standard_error, server_->password));
    EXPECT_EQ(updates_.Requests().size(), 1u) << "the update check is still made";

    // The summary's counts are the rows in the table: 2 dates x the 30 items of the response.
    EXPECT_EQ(Lines(run.standard_error), 1u) << run.standard_error;
    EXPECT_TRUE(Contains(run.standard_error,
                         " saved 60 records (FREQ 60) from 2 responses, 0 without content, in "))
        << run.standard_error;
    EXPECT_TRUE(run.standard_error.ends_with(" s\n")) << run.standard_error;
}

TEST_F(UnattendedRun, PasswordFromAPasswordFileInACronLikeEnvironment) {
    FakeBmrsApi bmrs(FreqAnswer);
    ProcessOutcome run = Run("2021-03-01", "2021-03-01", {"PGPASSFILE=" + PasswordFile()});
    ASSERT_EQ(run.status, 0) << run.standard_output << run.standard_error;
    EXPECT_EQ(Count("FREQ"), "30");
    EXPECT_FALSE(Contains(run.standard_output + run.standard_error, server_->password));
}

TEST_F(UnattendedRun, NoPasswordAnywhereIsTheConnectionError) {
    FakeBmrsApi bmrs(FreqAnswer);
    ProcessOutcome run =
        Run("2021-03-01", "2021-03-01", {"PGPASSFILE=" + (home_ / "missing").string()});
    ASSERT_EQ(run.status, 1) << run.standard_output << run.standard_error;
    EXPECT_EQ(Lines(run.standard_error), 1u)
        << "no summary: nothing was saved" << run.standard_error;
    EXPECT_TRUE(Contains(run.standard_error, " Error connecting to Database: "))
        << run.standard_error;
    EXPECT_TRUE(bmrs.Calls().empty());
    // A log file or the journal gets plain text: no colour of the statement log's entry.
    EXPECT_EQ((run.standard_output + run.standard_error).find('\x1b'), std::string::npos)
        << run.standard_output;
}

TEST_F(UnattendedRun, ANewerVersionIsLoggedAndTheRunGoesOn) {
    updates_.SetLatestVersion("0.0.2");
    FakeBmrsApi bmrs(FreqAnswer);
    ProcessOutcome run = Run("2021-03-01", "2021-03-01", {"PGPASSWORD=" + server_->password});
    ASSERT_EQ(run.status, 0) << run.standard_output << run.standard_error;
    EXPECT_EQ(Lines(run.standard_error), 2u) << run.standard_error;
    EXPECT_TRUE(Contains(run.standard_error, " A new version 0.0.2 is available for download"))
        << run.standard_error;
    EXPECT_FALSE(Contains(run.standard_output, "Do you wish to download it?"));
    EXPECT_EQ(Count("FREQ"), "30");
}

TEST_F(UnattendedRun, AFailedRunSummarisesWhatWasCommittedBeforeItsFatalLine) {
    // A table with a check that every reading breaks: the first insert fails.
    database_->Query(
        "CREATE TABLE \"FREQ\" (\"reportSnapshotTime\" text, \"spotTime\" text, \"frequency\" "
        "decimal CHECK (\"frequency\" < 0), PRIMARY KEY (\"reportSnapshotTime\", \"spotTime\"))");
    FakeBmrsApi bmrs(FreqAnswer);
    ProcessOutcome run = Run("2021-03-01", "2021-03-01", {"PGPASSWORD=" + server_->password});
    ASSERT_EQ(run.status, 1) << run.standard_output << run.standard_error;
    const std::size_t summary =
        run.standard_error.find(" saved 0 records () from 1 responses, 0 without content, in ");
    const std::size_t fatal = run.standard_error.find(" error loading data to DB: ");
    ASSERT_NE(summary, std::string::npos) << run.standard_error;
    ASSERT_NE(fatal, std::string::npos) << run.standard_error;
    EXPECT_LT(summary, fatal);
}

}  // namespace
}  // namespace tarnwick::testing
