#pragma once

#include <stop_token>

#include "app/run_request.hpp"
#include "app/updates/update_service.hpp"
#include "loading/load_ledger.hpp"
#include "loading/saved_record_tally.hpp"
#include "loading/session.hpp"
#include "pipeline/data_run.hpp"
#include "platform/error.hpp"
#include "platform/http/http_client.hpp"

namespace tarnwick {

// The `run` command after its command line was validated: each service in turn, under one closing
// summary on standard error. Connects, creates the tables and the load ledger, reads the ledger
// for --missing, and walks every service's dates. A failure is returned, with its step's words,
// once every thread and connection of the run has ended; the closing summary is logged before it.
// SIGINT and SIGTERM log the summary of what was committed and end the process as the signal's
// default action does.
Status RunDataCommand(const RunRequest& request, const UpdateService& updates);

// The date walk of `run`: each service of `request` in turn over its dates, into the tables of
// `db` with the load ledger, under a progress line on a console. Dates of `leave_out` (when given)
// are not asked for. What is saved is added to `saved` and `responses`. A stop requested on
// `stop` ends the walk early, with the error it met.
Status WalkServiceDates(DbSession& db, const RunRequest& request, const LoadedDates* leave_out,
                        SavedRecordTally& saved, ResponseCounts& responses,
                        std::stop_token stop = {});

// An Insights answer moves at least 1 kB a second; a server that drips its bytes slower, for the
// built-in time, fails the transfer, which is then tried again as any failed one.
HttpLimits InsightsLimits();

}  // namespace tarnwick
