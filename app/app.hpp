#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/option.hpp"
#include "platform/error.hpp"

namespace tarnwick::cli {

class App;
struct Command;

// What an action sees of the command line: the parsed option values and the arguments left.
class Context {
  public:
    Context(const App& app, const Command& command) : app_(&app), command_(&command) {}

    const App& app() const { return *app_; }
    const Command& command() const { return *command_; }

    // Whether the option (by long name) was given on the command line.
    bool IsSet(std::string_view name) const;
    // The date of the option (by long name): the given one, else its default; the zero date when
    // it has neither.
    std::chrono::sys_seconds Date(std::string_view name) const;

    // The arguments after the options.
    const std::vector<std::string>& Args() const { return args_; }

  private:
    friend class App;
    const OptionValue* Find(std::string_view name) const;

    const App* app_;
    const Command* command_;
    std::map<std::string, OptionValue, std::less<>> given_;
    std::map<std::string, OptionValue, std::less<>> defaults_;
    std::vector<std::string> args_;
};

// A command of the application, named by the first argument that is not an option.
struct Command {
    std::string name;
    std::vector<std::string> aliases;
    std::string usage;
    std::vector<Option> options;
    // Called once the options are parsed and the required ones are present.
    std::function<Status(Context&)> action;
};

// A command-line application of commands with options. It adds a "help" command (alias "h") and
// a "--help"/"-h" option to the application and to each command. Usage errors are printed with
// the help that fits them and returned.
class App {
  public:
    std::vector<Command> commands;
    std::string usage = "A new cli application";

    // Where help and usage errors go, and where the unknown-command message goes.
    std::ostream* out;
    std::ostream* err;
    // Ends the process; replaceable so that tests can watch the exit status.
    std::function<void(int)> exit;
    // Read once per command line: every "today" and "yesterday" in it names a day of that one
    // reading, so that a command line read as midnight passes cannot get a wrong range.
    std::function<std::chrono::system_clock::time_point()> clock;

    App();

    // Parses `arguments` (the program path first) and runs the command they name.
    Status Run(const std::vector<std::string>& arguments);

    // Parses `arguments` as Run does, writing the same help and usage errors, but runs no
    // command: the command named with its options read (their destinations called), or nothing
    // when only help was asked for.
    Result<std::optional<Context>> Parse(const std::vector<std::string>& arguments);

    // The program name shown in help: the file name of the program path.
    const std::string& Name() const { return name_; }

    std::string AppHelp() const;
    std::string CommandHelp(const Command& command) const;

    // The help command: the application's help, or the help of the command named first in
    // `arguments`; a name that is no command is written to err and ends the process with
    // status 3 ("No help topic for '...'").
    Status ShowHelpTopic(const std::vector<std::string>& arguments) const;

  private:
    Result<std::optional<Context>> ParseCommand(const Command& command,
                                                const std::vector<std::string>& arguments) const;
    const Command* FindCommand(std::string_view name) const;

    Command help_command_;
    std::string name_;
    std::chrono::sys_seconds now_{};
};

}  // namespace tarnwick::cli
