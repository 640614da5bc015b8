// The program's command line, parsed but never run: no command's action is called, so nothing is
// asked, fetched or stored. The input holds the arguments after the program path, separated by
// NUL bytes.

#include <string>
#include <vector>

#include "app/cli_app.hpp"
#include "app/updates/update_service.hpp"
#include "fuzz/fuzz_input.hpp"
#include "settings/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    std::vector<std::string> arguments{"tarnwick"};
    std::string_view text = fuzz::AsText(data, size);
    while (!text.empty()) {
        std::size_t end = text.find('\0');
        arguments.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }

    static const UpdateService no_updates("", settings::kVersion, settings::kProductName);
    fuzz::DiscardingStream nowhere;
    Cli cli = MakeCommandLine(no_updates, BmrsServices());
    cli.app.out = &nowhere;
    cli.app.err = &nowhere;
    cli.app.exit = [](int) {};
    (void)cli.app.Parse(arguments);
    return 0;
}
