#pragma once

#include <string_view>

#include "app/app.hpp"
#include "app/run_request.hpp"
#include "app/updates/update_service.hpp"
#include "model/bmrs_services.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The `run` command, after its options were parsed into `given`: it refuses a `from` date later
// than the `to` date and options that do not fit the source; then makes the update offer through
// `updates` and asks for the database password (neither without `prompt`, see
// AskStartupQuestions), and selects the services that `services` (`-s` as written) names from
// the catalogue, or the native datasets with --tables insights. The request is complete only
// when all of that succeeded.
Result<RunRequest> RunAction(const cli::Context& context, RunRequest given,
                             std::string_view services, const ServiceCatalogue& catalogue,
                             const UpdateService& updates);

}  // namespace tarnwick
