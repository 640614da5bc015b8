#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::testing {

// What a program that ran to its end (or was killed) left behind.
struct ProcessOutcome {
    std::optional<int> status;  // empty when it ran past its time and was killed
    std::string standard_output;
    std::string standard_error;
};

// Runs `program` with `arguments` (not counting the program itself), its standard input a pipe
// carrying `input` and then closed, and collects both outputs. Never waits beyond `timeout`.
// `environment` ("NAME=value" entries) is the program's whole environment when given, as from
// `env -i`; else it gets the test's own. Throws std::runtime_error when the program cannot be
// started.
ProcessOutcome RunProcess(
    const std::string& program, const std::vector<std::string>& arguments,
    const std::string& input = "", std::chrono::milliseconds timeout = std::chrono::seconds(20),
    const std::optional<std::vector<std::string>>& environment = std::nullopt);

}  // namespace tarnwick::testing
