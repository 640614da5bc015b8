#pragma once

#include "app/terminal/question_console.hpp"
#include "app/updates/update_service.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Whether the startup check may ask the user about a newer version.
enum class UpdateQuestion {
    ask,       // offer the download on the console
    log_only,  // write one log line that names the newer version, and go on
};

// Checks for a newer version before a data run and, with `ask`, offers its download on `console`
// (in raw mode only while the question is on screen; never while waiting on the network).
// Returns no error when there is no update service, no newer version, or the user declines;
// after a finished download it returns an error whose text is the replacement instructions, so
// that the run stops. A failed check is returned as the error.
Status StartupChecks(const UpdateService& updates, QuestionConsole& console,
                     UpdateQuestion question);

}  // namespace tarnwick
