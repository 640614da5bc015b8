#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/cli_args.hpp"
#include "platform/error.hpp"
#include "support/updates/update_service.hpp"
#include "utils/config/service_config.hpp"

namespace tarnwick {

// The program's command line: the commands `services`, `run` and `status`, and the one CliArgs
// record that the options and actions of run and status fill.
class Cli {
  public:
    cli::App app;

    // Runs the command line on the process arguments (program path first). Returns the settings
    // of the data run that `run` validated, nothing when there is no run to do (help was shown),
    // or the error that ended the command line.
    Result<std::optional<CliArgs>> Run(const std::vector<std::string>& arguments);

    // The record as the options and the run action have filled it so far.
    const CliArgs& Args() const { return *args_; }

  private:
    friend Cli MakeCommandLine(const UpdateService&, const ServiceCatalogue&);

    std::shared_ptr<CliArgs> args_;
    std::shared_ptr<bool> validated_;  // set by a run action that completed CliArgs
};

// Builds the application with the commands `services`, `run` and `status` (and their options). The
// run action makes its update offer through `updates`, which must outlive the Cli.
Cli MakeCommandLine(const UpdateService& updates, const ServiceCatalogue& permittedServiceConfigs);

}  // namespace tarnwick
