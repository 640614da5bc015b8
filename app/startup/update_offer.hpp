#pragma once

#include <string>

#include "app/terminal/question_console.hpp"
#include "app/updates/update_service.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Asks "A new version ... Do you wish to download it?" with the answers Y and N on `console`.
// On Yes it downloads `new_version` and returns the replacement instructions as the error, so
// that the run stops; on No it returns no error.
Status OfferUpdateDownload(const UpdateService& updates, QuestionConsole& console,
                           const std::string& new_version);

}  // namespace tarnwick
