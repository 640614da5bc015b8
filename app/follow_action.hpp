#pragma once

#include <cstdint>
#include <string_view>

#include "app/app.hpp"
#include "app/run_request.hpp"
#include "app/updates/update_service.hpp"
#include "model/bmrs_services.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The `follow` command, after its options were parsed into `given`: it takes only --source
// insights, checks --parallel and --poll, makes the update offer and asks for the database
// password as `run` does (neither without `prompt`), and selects the services that `services`
// (`-s` as written) names from the catalogue (with --tables insights, the datasets of the native
// catalogue).
Result<FollowRequest> FollowAction(const cli::Context& context, RunRequest given,
                                   std::string_view services, std::int64_t poll_seconds,
                                   const ServiceCatalogue& catalogue, const UpdateService& updates);

}  // namespace tarnwick
