#include <string>
#include <vector>

#include "platform/log.hpp"
#include "platform/wait_group.hpp"
#include "settings/settings.hpp"
#include "utils/cli/cli_app.hpp"
#include "utils/cli/cli_args.hpp"
#include "utils/config/service_config.hpp"

namespace tarnwick {
namespace {

// The data run that follows a validated command line. Returns the exit status.
int RunValidatedDataRun(const CliArgs& args) {
    static_cast<void>(args);
    return 0;
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
    using namespace tarnwick;

    ServiceCatalogue catalogue = GetConfig();
    WaitGroup cliWaitGroup;
    Cli cli = GenerateCliApp(settings::kVersion, settings::kUpdateBaseUrl, settings::kProductName,
                             catalogue, cliWaitGroup);
    cliWaitGroup.Add(1);
    ExitIfError(cli.App.Run(std::vector<std::string>(argv, argv + argc)),
                "Error running CLI App: ");
    // The command line ended without a data run to do: help was shown.
    if (!cliWaitGroup.IsZero()) {
        return 0;
    }
    return RunValidatedDataRun(*cli.Args);
}
