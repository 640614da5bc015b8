#pragma once

#include <ostream>

#include "app/cli_args.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The `status` command after its command line was validated: the report of what the database
// holds, written to `out`.
Status ShowLoadStatus(const CliArgs& args, std::ostream& out);

}  // namespace tarnwick
