/*
 * Turns parsed options into a request, replacing the password in its own copy of them only after a
 * successful prompt.
 */
#include "app/status_action.hpp"

#include "app/startup_questions.hpp"

namespace tarnwick {

Result<StatusRequest> StatusAction(DbOptions db, bool prompt) {
    if (prompt) {
        Result<std::string> password = AskDbPassword();
        if (!password) {
            return password.error();
        }
        db.password = std::move(password).value();
    }
    return StatusRequest{.db = std::move(db)};
}

}  // namespace tarnwick
