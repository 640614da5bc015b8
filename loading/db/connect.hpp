#pragma once

#include <memory>
#include <string>

#include "loading/db/session.hpp"
#include "platform/error.hpp"
#include "utils/cli/cli_args.hpp"

namespace tarnwick {

// "host=%s user=%s password=%s dbname=%s port=%d sslmode=disable TimeZone=Europe/London", each
// value written by the connection-string quoting rules.
std::string BuildConnectionString(const CliArgs& args);

// Opens the session of a data run and proves the server answers with "SELECT NOW()". A string
// that cannot be read fails with "failed to connect to db error: ..."; a failed liveness
// statement returns its own error unchanged.
Result<std::unique_ptr<DbSession>> ConnectToDb(CliArgs cliArgs, SessionOptions options = {});

}  // namespace tarnwick
