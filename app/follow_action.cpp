/*
 * Turns the parsed `follow` options into the request FollowCommand runs, or returns the first
 * error met; source, --parallel and --poll are checked before the startup questions, the service
 * names after them.
 */
#include "app/follow_action.hpp"

#include <fmt/format.h>

#include "app/native_selection.hpp"
#include "app/service_selection.hpp"
#include "app/startup_questions.hpp"

namespace tarnwick {

Result<FollowRequest> FollowAction(const cli::Context& context, RunRequest given,
                                   std::string_view services, std::int64_t poll_seconds,
                                   const ServiceCatalogue& catalogue,
                                   const UpdateService& updates) {
    // `given` is moved from here, so later steps read and fill `request.run`.
    FollowRequest request{.run = std::move(given), .poll_seconds = poll_seconds};
    if (request.run.source != DataSource::insights) {
        return Error("follow is for --source insights only: the legacy BMRS API is not followed");
    }
    if (context.IsSet("parallel")) {
        if (Status checked = CheckParallel(request.run.parallel); !checked) {
            return checked.error();
        }
    }
    // With 0, the wait after a tick (the interval less the time the tick took) would never be
    // positive.
    if (request.poll_seconds < 1) {
        return Error(
            fmt::format("--poll {} is out of range: at least 1 second", request.poll_seconds));
    }

    Result<std::string> password = AskStartupQuestions(updates, request.run.prompt);
    if (!password) {
        return password.error();
    }
    request.run.db.password = std::move(password).value();

    // ChooseDatasets in the follow looks each native code up again and dereferences the result, so
    // those codes must come from the native catalogue.
    Result<std::vector<std::string>> selected = request.run.tables == TableFamily::insights
                                                    ? SelectNativeDatasets(services)
                                                    : SelectServices(services, catalogue);
    if (!selected) {
        return selected.error();
    }
    request.run.services = std::move(selected).value();
    return request;
}

}  // namespace tarnwick
