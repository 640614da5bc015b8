#pragma once

#include <memory>
#include <string_view>

#include "platform/wait_group.hpp"
#include "utils/cli/app.hpp"
#include "utils/cli/cli_args.hpp"
#include "utils/config/service_config.hpp"

namespace tarnwick {

// The program's command line and the one CliArgs record that its options and its run action fill.
struct Cli {
    cli::App App;
    std::shared_ptr<CliArgs> Args;
};

// Builds the application with the commands `services` and `run` (and the eight options of run).
// Args starts with the version, product name and update service address set. A successful run
// action counts `waitGroup` down once CliArgs is complete; `waitGroup` must outlive the Cli.
Cli GenerateCliApp(std::string_view version, std::string_view appServiceBaseUrl,
                   std::string_view productName, const ServiceCatalogue& permittedServiceConfigs,
                   WaitGroup& waitGroup);

}  // namespace tarnwick
