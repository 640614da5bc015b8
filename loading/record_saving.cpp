#include "loading/record_saving.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "loading/upsert.hpp"
#include "model/table_definition.hpp"
#include "platform/console_text.hpp"

namespace tarnwick {
namespace {

// The rows of one layout in a response, or why its reader made none.
struct LayoutGroup {
    LayoutRows* rows;       // handed on to the write, which lets them go
    std::size_t count = 0;  // of rows, as the group came

    const Layout& layout() const { return *rows->layout; }

    Status Save(DbSession& db, UpsertNotes* notes) const {
        if (rows->rejected) {
            return *rows->rejected;
        }
        return InsertWithUpdateOnConflict(db, *rows->layout, std::move(rows->rows), notes);
    }
};

// Runs the jobs on at most `workers` threads, the calling one among them, and returns the error
// of the job that failed first in time. Each job's notes go into its place in `notes`.
Status SaveSideBySide(DbSession& db, const std::vector<LayoutGroup>& jobs, std::size_t workers,
                      SavedRecordTally* tally, std::vector<UpsertNotes>& notes) {
    notes.assign(jobs.size(), UpsertNotes{});
    std::atomic<std::size_t> next = 0;
    std::mutex lock;
    Status first;
    auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            if (Status saved = jobs[i].Save(db, &notes[i]); !saved) {
                std::lock_guard guard(lock);
                if (first.ok()) {
                    first = std::move(saved);
                }
            } else if (tally != nullptr) {
                tally->Add(TableLabel(jobs[i].layout()), jobs[i].count);
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < std::min(workers, jobs.size()); ++i) {
            helpers.emplace_back(work);
        }
        work();
    }
    return first;
}

}  // namespace

Status RecordSaver::Save(ParsedData& data) {
    std::vector<LayoutGroup> jobs;
    for (LayoutRows& rows : data.Rows) {
        if (rows.rejected || !rows.rows.empty()) {
            jobs.push_back(LayoutGroup{.rows = &rows, .count = rows.rows.size()});
        }
    }
    std::string unknown;  // the notices of this response
    for (const std::string& recordType : data.UnknownTypes) {
        if (reported_.insert(recordType).second) {
            unknown += EscapedForConsole(recordType);
            unknown += " message is not accounted for\n";
        }
    }
    std::vector<UpsertNotes> notes;
    Status saved = SaveSideBySide(db_, jobs, kMaxSavingWorkers, tally_, notes);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        for (std::string_view column : notes[i].nul_columns) {
            if (nul_named_.emplace(jobs[i].layout().name, column).second) {
                unknown += fmt::format("{} {} held a NUL character: stored as U+FFFD\n",
                                       jobs[i].layout().name, column);
            }
        }
    }
    if (!unknown.empty()) {
        std::fwrite(unknown.data(), 1, unknown.size(), stdout);
        std::fflush(stdout);
    }
    return saved;
}

}  // namespace tarnwick
