#pragma once

#include "app/app.hpp"
#include "app/cli_args.hpp"
#include "platform/error.hpp"
#include "support/updates/update_service.hpp"
#include "utils/config/service_config.hpp"

namespace tarnwick {

// The `follow` command, after its options were parsed: it takes only --source insights, checks
// --parallel and --poll, makes the update offer and asks for the database password as `run` does
// (neither with NoPasswordPrompt), and looks the services up in the catalogue (with --tables
// insights, the datasets in the native catalogue).
Status FollowAction(const cli::Context& context, CliArgs& args, const ServiceCatalogue& catalogue,
                    const UpdateService& updates);

}  // namespace tarnwick
