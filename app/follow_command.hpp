#pragma once

#include "app/run_request.hpp"
#include "app/updates/update_service.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The `follow` command after its command line was validated. Connects, creates the tables (with
// --tables insights, the followed datasets' native tables too), the load ledger and
// tarnwick_cursors; fills each dataset's gap from its cursor (the first time, from the start of
// today) to today with the date walk of `run`; then, every poll_seconds, asks the API which
// datasets were updated and polls those, and every dataset at least every safety interval, the
// polls of one look side by side (at most -j at a time), storing each poll's rows with its
// cursor in one transaction. SIGINT or SIGTERM ends it: the
// write in hand is finished, the closing summary logged, and success returned; a second signal
// ends the process at once. A failure is returned with its step's words.
Status FollowCommand(const FollowRequest& request, const UpdateService& updates);

}  // namespace tarnwick
