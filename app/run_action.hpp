#pragma once

#include "app/app.hpp"
#include "app/cli_args.hpp"
#include "app/updates/update_service.hpp"
#include "model/bmrs_services.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The `run` command, after its options were parsed: it refuses a `from` date later than the `to`
// date; then, once standard input is known to be a console, it makes the update offer through
// `updates` (the console raw only for its question), turns the dates into the half-open range
// [from, to + 1 day) in UTC, asks for the database password without echo, and looks the service
// up in the catalogue. With NoPasswordPrompt it never touches the console: a newer version is
// only logged and the password is left to libpq. CliArgs is complete only when all of that
// succeeded.
Status RunAction(const cli::Context& context, CliArgs& args, const ServiceCatalogue& catalogue,
                 const UpdateService& updates);

}  // namespace tarnwick
