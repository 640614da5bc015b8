#pragma once

#include "app/app.hpp"
#include "app/cli_args.hpp"
#include "app/updates/update_service.hpp"
#include "model/bmrs_services.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The `follow` command, after its options were parsed: it takes only --source insights, checks
// --parallel and --poll, makes the update offer and asks for the database password as `run` does
// (neither with NoPasswordPrompt), and looks the services up in the catalogue.
Status FollowAction(const cli::Context& context, CliArgs& args, const ServiceCatalogue& catalogue,
                    const UpdateService& updates);

}  // namespace tarnwick
