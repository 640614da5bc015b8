/*
 * Prepares the database and the side jobs of a storing command. OpenStore connects and then
 * creates tables in a fixed order, stopping at the first failure. The version check is a periodic
 * job held in an optional, and the closing summary pairs its tallies with an atomic flag that
 * tells whether it is still to be logged.
 */
#include "app/storing_setup.hpp"

#include "app/updates/version_check_job.hpp"
#include "loading/connect.hpp"
#include "loading/load_ledger.hpp"
#include "loading/native_table_creation.hpp"
#include "loading/table_creation.hpp"
#include "model/native_dataset.hpp"
#include "model/native_layouts.hpp"
#include "pipeline/run_summary.hpp"
#include "platform/log.hpp"

namespace tarnwick {

Status CreateRequestedNativeTables(DbSession& db, const RunRequest& request) {
    if (request.tables != TableFamily::insights) {
        return kOk;
    }
    std::vector<const Layout*> native;
    for (const std::string& code : request.services) {
        native.push_back(&NativeLayoutOf(*FindNativeDataset(code)));
    }
    return CreateNativeTables(db, native);
}

Result<std::unique_ptr<DbSession>> OpenStore(const DbOptions& db,
                                             const std::function<Status(DbSession&)>& more) {
    Result<std::unique_ptr<DbSession>> session = ConnectToDb(db);
    if (!session) {
        return Wrap("Error connecting to Database", session.error());
    }
    for (const auto& create : {CheckLoadLedger, CreateAllRawTables, CreateLoadLedger}) {
        if (Status created = create(**session); !created) {
            return Wrap("Error creating the Database tables", created.error());
        }
    }
    // An empty function is skipped, since calling one would throw; the default nullptr arrives
    // here as such.
    if (more) {
        if (Status created = more(**session); !created) {
            return Wrap("Error creating the Database tables", created.error());
        }
    }
    return session;
}

VersionCheck::VersionCheck(const UpdateService& updates) {
    constexpr std::chrono::hours kInterval{12};
    if (updates.Exists()) {
        // The job keeps a reference to `updates`, so the service must outlive this object.
        job_.emplace(kInterval,
                     [&updates](std::stop_token stop) { LogLatestVersion(updates, stop); });
    }
}

void ClosingSummary::Begin(std::chrono::steady_clock::time_point started) {
    // The start time is stored before the flag, so that a thread which sees the flag set also sees
    // the time.
    started_ = started;
    owed_ = true;
}

void ClosingSummary::Log() {
    // The exchange reads and clears the flag in one step, so of two threads calling at once only
    // one prints.
    if (owed_.exchange(false)) {
        log::Print(FormatRunSummary(saved_.InTableOrder(), responses_,
                                    std::chrono::steady_clock::now() - started_));
    }
}

}  // namespace tarnwick
