/*
 * Runs the built program once for each call and gathers what it left: exit status, console text
 * and standard error. RunInsights and RunInsightsWith both pass through Run, which builds the
 * command line from the fixture's database and server, waits for the password prompt, types the
 * password, calls the optional callback and then waits for the end. InsightsSample stands apart
 * and reads recorded answers from the source tree for the tests' fakes.
 */
#include "tests/insights_run_fixture.hpp"

#include <fstream>
#include <sstream>

namespace tarnwick::testing {

std::string InsightsSample(const std::string& name) {
    std::ifstream in(std::string(TARNWICK_SOURCE_DIR) + "/testdata/insights/" + name,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // An empty file fails like a missing one. This is an EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    EXPECT_FALSE(text.str().empty()) << "missing test data " << name;
    return text.str();
}

DataRunOutcome InsightsRunFixture::RunInsights(const std::string& service, const std::string& from,
                                               const std::string& to,
                                               std::chrono::milliseconds limit,
                                               const std::function<void(PtyProcess&)>& meanwhile) {
    return Run({}, service, from, to, limit, meanwhile);
}

DataRunOutcome InsightsRunFixture::RunInsightsWith(const std::vector<std::string>& extra,
                                                   const std::string& service,
                                                   const std::string& from, const std::string& to,
                                                   std::chrono::milliseconds limit) {
    return Run(extra, service, from, to, limit, nullptr);
}

DataRunOutcome InsightsRunFixture::Run(const std::vector<std::string>& extra,
                                       const std::string& service, const std::string& from,
                                       const std::string& to, std::chrono::milliseconds limit,
                                       const std::function<void(PtyProcess&)>& meanwhile) {
    std::vector<std::string> arguments{
        "run",         "--source", "insights",   "-j", parallel_,         "-s", service,       "-f",
        from,          "-t",       to,           "-N", database_->name(), "-H", server_->host, "-U",
        server_->user, "-P",       server_->port};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    PtyProcess program(TarnwickProgram(), arguments, PtyProcess::Options{true, {}});
    DataRunOutcome outcome;
    if (!WaitForPasswordPrompt(program)) {
        ADD_FAILURE() << "no password prompt:\n"
                      << program.Console().Output() << program.StandardError();
        // The status is still empty here, so a caller's comparison with 0 or 1 fails too.
        return outcome;
    }
    // A carriage return is what the Enter key sends on a terminal.
    program.Console().Type(server_->password + "\r");
    if (meanwhile) {
        meanwhile(program);
    }
    outcome.status = program.Wait(limit);
    outcome.console = program.Console().Output();
    outcome.errors = program.StandardError();
    return outcome;
}

}  // namespace tarnwick::testing
