#include "loading/record_saving.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <optional>
#include <stop_token>

#include "loading/upsert.hpp"
#include "model/table_definition.hpp"
#include "platform/console_text.hpp"
#include "platform/run_on_threads.hpp"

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

}  // namespace

Status RecordSaver::Save(ParsedResponse& data) {
    std::vector<LayoutGroup> jobs;
    for (LayoutRows& rows : data.rows) {
        if (rows.rejected || !rows.rows.empty()) {
            jobs.push_back(LayoutGroup{.rows = &rows, .count = rows.rows.size()});
        }
    }
    std::string unknown;  // the notices of this response
    for (const std::string& record_type : data.unknown_types) {
        if (reported_.insert(record_type).second) {
            unknown += EscapedForConsole(record_type);
            unknown += " message is not accounted for\n";
        }
    }
    std::vector<UpsertNotes> notes(jobs.size());
    // Each group's notes go into its place in `notes`.
    Status saved = RunOnThreads(jobs.size(), kMaxSavingWorkers, OnFailure::finish_all, {},
                                [&](std::size_t i, std::stop_token) {
                                    Status group = jobs[i].Save(db_, &notes[i]);
                                    if (group && tally_ != nullptr) {
                                        tally_->Add(TableLabel(jobs[i].layout()), jobs[i].count);
                                    }
                                    return group;
                                });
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
