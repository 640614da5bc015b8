#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/terminal/custom_terminal.hpp"
#include "platform/console/console.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Answer key (upper case) to the answer it stands for, e.g. {"N", "No"}, {"Y", "Yes"}.
using ObjectivesMap = std::map<std::string, std::string>;

// Asks `statement` with its listed answers until the user types one of the keys (blanks around it
// and letter case do not matter) and returns that key's value. End of input, or a failing read or
// write of the terminal, is returned as the error.
Result<std::string> AskObjectivesQuestion(CustomTerminal& terminal, std::string_view statement,
                                          const ObjectivesMap& objectives_map);

// The full question: "<statement> [Type in any of:  K1, K2]\nK1) V1\nK2) V2\n", keys in byte order.
std::string ObjectivesQuestionText(std::string_view statement, const ObjectivesMap& objectives_map);

// Reads a password without echo, such as the console's hidden line read of standard input.
using PasswordReader = std::function<Result<std::string>()>;

// Reads a password through `read_password` into `password_ptr`, between `initial_statement` and
// `final_statement` on standard output. On failure the field is unchanged.
Status PromptForPassword(std::string& password_ptr, std::string_view initial_statement,
                         std::string_view final_statement, const PasswordReader& read_password);

}  // namespace tarnwick
