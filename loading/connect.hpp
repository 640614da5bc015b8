#pragma once

#include <memory>

#include "loading/connection_settings.hpp"
#include "loading/session.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Opens the session of a data run and proves the server answers with "SELECT NOW()". Options
// that cannot be used fail with "failed to connect to db error: ..."; a failed liveness
// statement returns its own error unchanged.
Result<std::unique_ptr<DbSession>> ConnectToDb(const DbOptions& options,
                                               SessionOptions session_options = {});

}  // namespace tarnwick
