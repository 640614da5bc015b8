#pragma once

#include "app/cli_args.hpp"
#include "platform/error.hpp"
#include "support/updates/update_service.hpp"

namespace tarnwick {

// The `run` command after its command line was validated: each service in turn, under one closing
// summary on standard error. Connects, creates the tables and the load ledger, reads the ledger
// for --missing, and walks every service's dates. A failure is returned, with its step's words,
// once every thread and connection of the run has ended; the closing summary is logged before it.
// SIGINT and SIGTERM log the summary of what was committed and end the process as the signal's
// default action does.
Status RunDataCommand(const CliArgs& args, const UpdateService& updates);

}  // namespace tarnwick
