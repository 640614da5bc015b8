#include <malloc.h>
#include <signal.h>

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/cli_app.hpp"
#include "app/data_run_command.hpp"
#include "app/follow_command.hpp"
#include "app/run_request.hpp"
#include "app/status_command.hpp"
#include "app/updates/update_service.hpp"
#include "model/bmrs_services.hpp"
#include "platform/log.hpp"
#include "platform/standard_streams.hpp"
#include "settings/settings.hpp"

namespace {

// The fatal line of a failed command, and the exit status that tells of it.
int Fail(std::string_view text) {
    tarnwick::log::Print(text);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarnwick;

    // A service manager or script may start the program with a standard stream closed (`>&-`):
    // the first database socket would then take its number and receive the log and progress.
    OpenClosedStandardStreams();

    // Answers arrive, and rows are packed, in blocks of about 1 MiB on many threads. Left to
    // itself the allocator soon keeps such blocks in each thread's own arena after they are freed,
    // where only that thread can use them again, so the memory kept would grow with -j whatever
    // is actually held. Given their own mappings, they go back to the system as they are freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);

    // A closed standard output (a reader such as `head` that has seen enough) must not end a
    // run: writing to it fails instead, the progress display stops, and the run goes on with its
    // log on standard error.
    signal(SIGPIPE, SIG_IGN);

    const UpdateService updates(settings::kUpdateBaseUrl, settings::kVersion,
                                settings::kProductName);
    Cli cli = MakeCommandLine(updates, BmrsServices());
    Result<std::optional<CommandRequest>> validated =
        cli.Run(std::vector<std::string>(argv, argv + argc));
    if (!validated) {
        return Fail("Error running CLI App: " + validated.error().text());
    }
    if (!validated->has_value()) {
        return 0;  // help was shown: there is nothing to do
    }
    const Status done = std::visit(
        [&updates](const auto& request) -> Status {
            using Request = std::decay_t<decltype(request)>;
            if constexpr (std::is_same_v<Request, StatusRequest>) {
                return ShowLoadStatus(request.db, std::cout);
            } else if constexpr (std::is_same_v<Request, FollowRequest>) {
                return FollowCommand(request, updates);
            } else {
                return RunDataCommand(request, updates);
            }
        },
        **validated);
    return done ? 0 : Fail(done.error().text());
}
