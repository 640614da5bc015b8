/*
 * Builds the text of a multiple-choice question, asks it through a terminal until an answer
 * matches, and reads passwords through a function given by the caller. Answers are trimmed and put
 * in upper case before the lookup, so the map's keys must themselves be in upper case to be found.
 * The password prompt takes no terminal and writes to standard output.
 */
#include "app/terminal/prompts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace tarnwick {
namespace {

std::string UpperCase(std::string text) {
    // std::toupper is defined only for unsigned char values and EOF, hence the parameter type: a
    // negative char must not reach it.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Only the space character is trimmed: a tab around an answer stays part of it.
std::string_view TrimBlanks(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    // Blank or empty input becomes an empty answer, which is then looked up like any other.
    if (first == std::string_view::npos) {
        return {};
    }
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

Result<std::string> InputFromTerminal(CustomTerminal& terminal, std::string_view statement) {
    Result<std::size_t> written = terminal.Write(statement);
    if (!written) {
        return written.error();
    }
    return terminal.ReadLine();
}

// Writes `question` and reads answers until one is a key of `objectives_map`; after each other
// answer it writes "Your answer is not among those provided. Try Again.\n" and asks again.
Result<std::string> ResponseToObjectiveQuestion(CustomTerminal& terminal, std::string_view question,
                                                const ObjectivesMap& objectives_map) {
    for (;;) {
        Result<std::string> typed = InputFromTerminal(terminal, question);
        if (!typed) {
            return typed.error();
        }
        // A typed " y " is trimmed to "y" and looked up as "Y".
        std::string answer = UpperCase(std::string(TrimBlanks(*typed)));
        if (auto found = objectives_map.find(answer); found != objectives_map.end()) {
            return found->second;
        }
        Result<std::size_t> written =
            terminal.Write("Your answer is not among those provided. Try Again.\n");
        if (!written) {
            return written.error();
        }
    }
}

}  // namespace

std::string ObjectivesQuestionText(std::string_view statement,
                                   const ObjectivesMap& objectives_map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : objectives_map) {
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());

    std::string options = "Type in any of: ";
    std::string lines;
    for (const std::string& key : keys) {
        std::string upper = UpperCase(key);
        options += fmt::format(" {},", upper);
        // The key is shown in upper case but looked up as it is spelled in the map, since at()
        // throws for a key it does not hold.
        lines += fmt::format("\n{}) {}", upper, objectives_map.at(key));
    }
    // Each key leaves a comma behind it, so the last one is cut: N and Y give "Type in any of:  N,
    // Y", with two spaces after the colon.
    while (!options.empty() && options.back() == ',') {
        options.pop_back();
    }
    return fmt::format("{} [{}]{}\n", statement, options, lines);
}

Result<std::string> AskObjectivesQuestion(CustomTerminal& terminal, std::string_view statement,
                                          const ObjectivesMap& objectives_map) {
    // The built text is a temporary that lives until this call returns, so the view of it stays
    // valid through all the retries.
    return ResponseToObjectiveQuestion(terminal, ObjectivesQuestionText(statement, objectives_map),
                                       objectives_map);
}

Status PromptForPassword(std::string& password_ptr, std::string_view initial_statement,
                         std::string_view final_statement, const PasswordReader& read_password) {
    // Failed writes to standard output do not stop the prompt: the read is what matters.
    static_cast<void>(
        console::WriteBytes(console::StandardOutput(), fmt::format("{}\n", initial_statement)));
    Result<std::string> password = read_password();
    if (!password) {
        return password.error();
    }
    password_ptr = std::move(*password);
    static_cast<void>(
        console::WriteBytes(console::StandardOutput(), fmt::format("\n{}\n", final_statement)));
    return kOk;
}

}  // namespace tarnwick
