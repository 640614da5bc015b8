#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/run_request.hpp"
#include "app/updates/update_service.hpp"
#include "model/bmrs_services.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The program's command line: the commands `services`, `run`, `status` and `follow`. Its options
// fill one record of what was given, which the command's action checks and completes into the
// request. The options refer to the Cli itself, so it stays where it was made.
class Cli {
  public:
    // The options as given so far, defaults first.
    struct GivenOptions {
        // What a request takes as it is given; the dates and the services are read by the action.
        RunRequest run;
        // `-s` as written: a name, a comma-separated list of them, or "all".
        std::string services;
        std::int64_t poll_seconds = kDefaultPollSeconds;
    };

    // The run and follow actions make their update offer through `updates`; both it and
    // `catalogue` must outlive the Cli.
    Cli(const UpdateService& updates, const ServiceCatalogue& catalogue);
    Cli(const Cli&) = delete;
    Cli& operator=(const Cli&) = delete;

    cli::App app;

    // Runs the command line on the process arguments (program path first). Returns the request
    // that a command's action completed, nothing when there is nothing to do (help was shown),
    // or the error that ended the command line.
    Result<std::optional<CommandRequest>> Run(const std::vector<std::string>& arguments);

    // The options as the command line has given them so far.
    const GivenOptions& Given() const { return given_; }

  private:
    GivenOptions given_;
    std::optional<CommandRequest> request_;
};

// Builds the application with the commands `services`, `run`, `status` and `follow` (and their
// options). The run and follow actions make their update offer through `updates`, which must
// outlive the Cli.
Cli MakeCommandLine(const UpdateService& updates, const ServiceCatalogue& catalogue);

}  // namespace tarnwick
