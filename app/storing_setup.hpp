#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/run_request.hpp"
#include "app/schedules/periodic_job.hpp"
#include "app/updates/update_service.hpp"
#include "loading/connection_settings.hpp"
#include "loading/saved_record_tally.hpp"
#include "loading/session.hpp"
#include "pipeline/data_run.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// What the commands that store data (`run` and `follow`) set up around their work.

// The database `db`, connected, with the legacy tables and the load ledger created and then
// whatever `more` creates. A table of the ledger's name that is someone else's stops it before
// any table is made.
Result<std::unique_ptr<DbSession>> OpenStore(
    const DbOptions& db, const std::function<Status(DbSession&)>& more = nullptr);

// With `--tables insights`, the native tables of the request's datasets; otherwise nothing.
Status CreateRequestedNativeTables(DbSession& db, const RunRequest& request);

// Logs a newer version every 12 hours while it lives, when there is an update service.
class VersionCheck {
  public:
    explicit VersionCheck(const UpdateService& updates);

  private:
    std::optional<PeriodicJob> job_;
};

// What a command has stored, and its closing summary: logged once, when the command ends or when
// a signal ends the process first.
class ClosingSummary {
  public:
    SavedRecordTally& Saved() { return saved_; }
    ResponseCounts& Responses() { return responses_; }

    // Saving begins: from now on the summary is owed, timed from `started`.
    void Begin(std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now());
    // Logs the summary unless it is not owed (yet or any more); safe on the signal watch's thread.
    void Log();

  private:
    SavedRecordTally saved_;
    ResponseCounts responses_;
    std::chrono::steady_clock::time_point started_;
    std::atomic<bool> owed_ = false;
};

}  // namespace tarnwick
