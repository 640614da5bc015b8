/*
 * Turns a command line into a chosen command with its option values, and renders the help text.
 * App::Run goes through Parse, which reads the options before the command name, finds the command
 * and passes the remaining arguments to ParseCommand; that fills a Context, which Run hands to the
 * command's action. Option values travel two ways: into the Context's maps, and through an
 * option's destination when it has one. An empty optional from either parse step means that help
 * was printed and nothing is left to run. Parse sets name_ and now_ first, because the help text
 * and the option parsing use them.
 */
#include "app/app.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdlib>
#include <iostream>

#include "platform/quote_for_message.hpp"

namespace tarnwick::cli {
namespace {

// The static gives one instance at a fixed address, so callers can keep a pointer to it beside
// pointers to a command's own options. It has no destination; HelpAsked looks for its result among
// the parsed values.
const Option& HelpOption() {
    static const Option help = FlagOption("help", "h", "show help", nullptr);
    return help;
}

// Both separators count on every platform, so "bin/tool" and "bin\tool" both give "tool". A path
// without a separator is returned whole.
std::string FileName(std::string_view path) {
    std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The first match wins. ParseCommand puts the help option last, so a command's own option with the
// name or alias "h" would take precedence over it.
const Option* FindOption(const std::vector<const Option*>& options, std::string_view name) {
    for (const Option* option : options) {
        if (option->name == name || (!option->alias.empty() && option->alias == name)) {
            return option;
        }
    }
    return nullptr;
}

// The options at the front of `arguments`, read the way Go's flag package reads them: one or two
// dashes, the value joined by "=" or in the next argument, "--" or the first argument that is not
// an option ending the options. Returns the arguments left.
Result<std::vector<std::string>> ParseOptions(
    const std::vector<const Option*>& options, const std::vector<std::string>& arguments,
    std::map<std::string, OptionValue, std::less<>>& given, std::chrono::sys_seconds now) {
    std::size_t next = 0;
    while (next < arguments.size()) {
        const std::string& argument = arguments[next];
        // A lone "-" or an empty argument is too short to be an option, so it ends the options and
        // stays among the arguments left.
        if (argument.size() < 2 || argument[0] != '-') {
            break;
        }
        std::size_t dashes = 1;
        if (argument[1] == '-') {
            dashes = 2;
            if (argument.size() == 2) {
                // The "--" itself is consumed and does not appear among the arguments returned.
                ++next;
                break;
            }
        }
        std::string name = argument.substr(dashes);
        // Rejects "---x" and "--=x". It also guarantees a character before any "=", which is why
        // the search below can start at index 1.
        if (name.empty() || name[0] == '-' || name[0] == '=') {
            return Error(fmt::format("bad flag syntax: {}", argument));
        }
        ++next;

        std::optional<std::string> value;
        // Splits at the first "=": "--dbhost=a=b" gives the name "dbhost" and the value "a=b".
        // "--dbhost=" gives an empty value, which still counts as one, so the next argument is not
        // taken for it.
        if (std::size_t equals = name.find('=', 1); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const Option* option = FindOption(options, name);
        if (option == nullptr) {
            // fixed text: scripts match this line word for word
            return Error(fmt::format("flag provided but not defined: -{}", name));
        }

        // A flag takes a value only through "=". In "-w false" the flag is on, and "false" becomes
        // the first argument left.
        if (option->kind == ValueKind::flag) {
            Result<OptionValue> on =
                value ? ParseValue(ValueKind::flag, *value) : OptionValue::Flag(true);
            if (!on) {
                return Error(fmt::format("invalid boolean value {} for -{}: {}",
                                         QuoteForMessage(*value), name, on.error().text()));
            }
            // Stored under the long name even when the alias was typed, because lookups use the
            // long name. A repeated option overwrites its earlier value and calls its destination
            // again.
            given[option->name] = *on;
            if (option->destination) {
                option->destination(*on);
            }
            continue;
        }
        // The next argument is taken as it stands, even with a leading dash: "-s -f" gives s the
        // value "-f".
        if (!value && next < arguments.size()) {
            value = arguments[next++];
        }
        if (!value) {
            return Error(fmt::format("flag needs an argument: -{}", name));
        }
        Result<OptionValue> parsed = ParseValue(option->kind, *value, now);
        if (parsed) {
            // A value that parses but is not an allowed choice becomes a failed result here, so
            // that both failures share the message below.
            if (Status allowed = CheckChoice(*option, *value); !allowed) {
                parsed = allowed.error();
            }
        }
        if (!parsed) {
            return Error(fmt::format("invalid value {} for flag -{}: {}", QuoteForMessage(*value),
                                     name, parsed.error().text()));
        }
        given[option->name] = *parsed;
        if (option->destination) {
            option->destination(*parsed);
        }
    }
    return std::vector<std::string>(arguments.begin() + static_cast<std::ptrdiff_t>(next),
                                    arguments.end());
}

// The value matters as well as the presence: "--help=false" is entered in the map but asks for no
// help.
bool HelpAsked(const std::map<std::string, OptionValue, std::less<>>& given) {
    auto help = given.find(HelpOption().name);
    return help != given.end() && help->second.on;
}

// Rows of two columns, the first padded to the widest.
std::string Table(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::size_t width = 0;
    for (const auto& [label, text] : rows) {
        width = std::max(width, label.size());
    }
    std::string table;
    for (const auto& [label, text] : rows) {
        // With the labels "run" and "status" the width is 6, so "run" is padded with three spaces
        // before the two that separate the columns.
        table += fmt::format("   {:<{}}  {}\n", label, width, text);
    }
    return table;
}

// An option "key" with the alias "k" and the value name "KEY" becomes "--key KEY, -k KEY". A flag
// shows no value name, and another kind without one shows "value".
std::string OptionLabel(const Option& option) {
    std::string value_name;
    if (option.kind != ValueKind::flag) {
        std::string name = ValueName(option.usage);
        value_name = fmt::format(" {}", name.empty() ? "value" : name);
    }
    auto spelled = [&](const std::string& name) {
        return fmt::format("{}{}{}", name.size() == 1 ? "-" : "--", name, value_name);
    };
    std::string label = spelled(option.name);
    if (!option.alias.empty()) {
        label += ", " + spelled(option.alias);
    }
    return label;
}

std::string OptionsTable(const std::vector<Option>& options) {
    std::vector<const Option*> shown;
    for (const Option& option : options) {
        shown.push_back(&option);
    }
    // Help is added here, so even the empty list that AppHelp passes gives one row.
    shown.push_back(&HelpOption());
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Option* option : shown) {
        std::string text = UsageWithoutBackquotes(option->usage);
        if (!option->default_text.empty()) {
            text += fmt::format(" (default: {})", option->default_text);
        }
        rows.emplace_back(OptionLabel(*option), std::move(text));
    }
    return Table(rows);
}

std::string CommandLabel(const Command& command) {
    std::string label = command.name;
    for (const std::string& alias : command.aliases) {
        label += ", " + alias;
    }
    return label;
}

}  // namespace

const OptionValue* Context::Find(std::string_view name) const {
    // A given value hides the default of the same name. The pointer returned leads into this
    // context's own maps.
    if (auto given = given_.find(name); given != given_.end()) {
        return &given->second;
    }
    if (auto preset = defaults_.find(name); preset != defaults_.end()) {
        return &preset->second;
    }
    return nullptr;
}

bool Context::IsSet(std::string_view name) const {
    return given_.contains(name);
}

std::chrono::sys_seconds Context::Date(std::string_view name) const {
    const OptionValue* value = Find(name);
    return value ? value->date : std::chrono::sys_seconds{};
}

App::App()
    : out(&std::cout), err(&std::cerr), exit([](int status) {
          std::cout.flush();
          std::exit(status);
      }) {
    // Help is kept outside `commands`, so that replacing that list leaves it in place.
    help_command_.name = "help";
    help_command_.aliases = {"h"};
    help_command_.usage = "Shows a list of commands or help for one command";
    help_command_.action = [](Context& context) {
        return context.app().ShowHelpTopic(context.Args());
    };
}

Status App::Run(const std::vector<std::string>& arguments) {
    Result<std::optional<Context>> parsed = Parse(arguments);
    if (!parsed) {
        return parsed.error();
    }
    if (!parsed->has_value()) {
        return kOk;
    }
    // The reference leads into `parsed`, which stays alive until the action returns. A command
    // without an action succeeds and does nothing.
    Context& context = **parsed;
    return context.command().action ? context.command().action(context) : kOk;
}

Result<std::optional<Context>> App::Parse(const std::vector<std::string>& arguments) {
    name_ = arguments.empty() ? std::string() : FileName(arguments.front());
    std::vector<std::string> user_arguments;
    if (!arguments.empty()) {
        user_arguments.assign(arguments.begin() + 1, arguments.end());
    }

    std::map<std::string, OptionValue, std::less<>> given;
    // An unset clock falls back to the system clock. The reading is cut to whole seconds and kept
    // for ParseCommand, which must not take a second one.
    now_ = std::chrono::floor<std::chrono::seconds>(clock ? clock()
                                                          : std::chrono::system_clock::now());
    // Only help is accepted before the command name: "-s BOD run" fails here as an undefined flag.
    Result<std::vector<std::string>> rest =
        ParseOptions({&HelpOption()}, user_arguments, given, now_);
    if (!rest) {
        *out << "Incorrect Usage. " << rest.error().text() << "\n\n" << AppHelp() << std::flush;
        return rest.error();
    }
    if (HelpAsked(given) || rest->empty()) {
        *out << AppHelp() << std::flush;
        return std::optional<Context>();
    }
    if (const Command* command = FindCommand(rest->front())) {
        return ParseCommand(*command, std::vector<std::string>(rest->begin() + 1, rest->end()));
    }
    // The first argument names no command, so ShowHelpTopic reports it. When a replaced `exit`
    // returns, the error is passed on to the caller.
    if (Status shown = ShowHelpTopic(*rest); !shown) {
        return shown.error();
    }
    return std::optional<Context>();
}

Result<std::optional<Context>> App::ParseCommand(const Command& command,
                                                 const std::vector<std::string>& arguments) const {
    Context context(*this, command);
    std::vector<const Option*> options;
    // Defaults reach the destinations before any typed option is read, so that a typed value
    // overwrites its default. In the opposite order the default would win.
    for (const Option& option : command.options) {
        options.push_back(&option);
        if (option.default_value) {
            context.defaults_[option.name] = *option.default_value;
            if (option.destination) {
                option.destination(*option.default_value);
            }
        }
    }
    options.push_back(&HelpOption());

    Result<std::vector<std::string>> rest = ParseOptions(options, arguments, context.given_, now_);
    if (!rest) {
        *out << "Incorrect Usage: " << rest.error().text() << "\n\n"
             << CommandHelp(command) << std::flush;
        return rest.error();
    }
    // This comes before the check for required options, so that "run --help" works without them.
    if (HelpAsked(context.given_)) {
        *out << CommandHelp(command) << std::flush;
        return std::optional<Context>();
    }
    context.args_ = std::move(*rest);

    std::vector<std::string> missing;
    for (const Option& option : command.options) {
        // Waivers are asked only after all options have been read, so their order does not matter:
        // a waiver of --key that depends on --source holds whichever of the two comes first.
        bool waived = option.waived && option.waived();
        if (option.required && !waived && !context.IsSet(option.name)) {
            missing.push_back(option.name);
        }
    }
    if (!missing.empty()) {
        *out << CommandHelp(command) << std::flush;
        if (missing.size() == 1) {
            return Error(fmt::format("Required flag {} not set", QuoteForMessage(missing.front())));
        }
        return Error(fmt::format("Required flags {} not set",
                                 QuoteForMessage(fmt::format("{}", fmt::join(missing, ", ")))));
    }
    return std::optional<Context>(std::move(context));
}

Status App::ShowHelpTopic(const std::vector<std::string>& arguments) const {
    if (arguments.empty()) {
        *out << AppHelp() << std::flush;
        return kOk;
    }
    if (const Command* command = FindCommand(arguments.front())) {
        *out << CommandHelp(*command) << std::flush;
        return kOk;
    }
    std::string message = fmt::format("No help topic for '{}'", arguments.front());
    *err << message << "\n" << std::flush;
    // The default `exit` does not come back; the return below serves a replacement that does.
    exit(3);
    return Error(message);
}

// The listed commands are tried before the built-in help, so one of them named "help" or "h" would
// hide it. The pointer leads into `commands` and is good only until that list changes.
const Command* App::FindCommand(std::string_view name) const {
    auto named = [&](const Command& command) {
        if (command.name == name) {
            return true;
        }
        for (const std::string& alias : command.aliases) {
            if (alias == name) {
                return true;
            }
        }
        return false;
    };
    for (const Command& command : commands) {
        if (named(command)) {
            return &command;
        }
    }
    return named(help_command_) ? &help_command_ : nullptr;
}

std::string App::AppHelp() const {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Command& command : commands) {
        rows.emplace_back(CommandLabel(command), command.usage);
    }
    rows.emplace_back(CommandLabel(help_command_), help_command_.usage);
    // fixed text: the help's layout, headings and all
    return fmt::format(
        "NAME:\n   {0} - {1}\n\nUSAGE:\n   {0} [global options] command [command options] "
        "[arguments...]\n\nCOMMANDS:\n{2}\nGLOBAL OPTIONS:\n{3}",
        name_, usage, Table(rows), OptionsTable({}));
}

std::string App::CommandHelp(const Command& command) const {
    // Compared by address, not by name. This works because FindCommand returns the address of
    // help_command_ itself; a copy of it would show "[arguments...]".
    std::string arguments = &command == &help_command_ ? "[command]" : "[arguments...]";
    return fmt::format(
        "NAME:\n   {0} {1} - {2}\n\nUSAGE:\n   {0} {1} [command options] {3}\n\nOPTIONS:\n{4}",
        name_, command.name, command.usage, arguments, OptionsTable(command.options));
}

}  // namespace tarnwick::cli
