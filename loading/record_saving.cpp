/*
 * Writes the rows of parsed responses to the database and reports what could not be stored as it
 * came. Save gives each layout's group of a whole response to a worker, but hands the response to
 * SavePart when more parts follow or earlier ones are still open. SavePart keeps one open write
 * per layout in parted_ and commits them one after another at the last part. Both ways add to the
 * tally only after a successful write, and Announce uses sets kept across calls to avoid repeating
 * a notice.
 */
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

    // Moves the rows out of the response, so a group can be saved once and its size must be read
    // from count afterwards.
    Status Save(DbSession& db, UpsertNotes* notes) const {
        if (rows->rejected) {
            return *rows->rejected;
        }
        return InsertWithUpdateOnConflict(db, *rows->layout, std::move(rows->rows), notes);
    }
};

}  // namespace

// The write of an answer that comes in parts, from its first part to its last, of one layout.
struct RecordSaver::PartedWrite {
    PartedWrite(DbSession& db, const Layout& layout) : upsert(db, layout, &notes) {}

    // Declared before upsert, whose constructor receives its address: members are built in this
    // order and destroyed in reverse.
    UpsertNotes notes;
    PartedUpsert upsert;
    std::size_t count = 0;  // of rows, as the parts came
};

RecordSaver::RecordSaver(DbSession& db, SavedRecordTally* tally) : db_(db), tally_(tally) {}

// Defined here because destroying the map's unique_ptrs needs the complete PartedWrite, which the
// header only declares.
RecordSaver::~RecordSaver() = default;

Status RecordSaver::Save(ParsedResponse& data) {
    // The last part has more_parts unset, so the open writes in parted_ are what mark it as a
    // part: flags true, true, false all lead to SavePart.
    if (data.more_parts || !parted_.empty()) {
        return SavePart(data);
    }
    std::vector<LayoutGroup> jobs;
    for (LayoutRows& rows : data.rows) {
        // A rejected group is kept even without rows, so that its error reaches the caller.
        if (rows.rejected || !rows.rows.empty()) {
            jobs.push_back(LayoutGroup{.rows = &rows, .count = rows.rows.size()});
        }
    }
    // Sized before the workers start and not resized while they run, so each can fill its own
    // element without a lock.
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
    std::vector<std::pair<const Layout*, const UpsertNotes*>> written;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        written.emplace_back(&jobs[i].layout(), &notes[i]);
    }
    Announce(data.unknown_types, written);
    return saved;
}

Status RecordSaver::SavePart(ParsedResponse& part) {
    for (LayoutRows& rows : part.rows) {
        if (rows.rejected) {
            // Dropping all open writes, those of other layouts included, keeps any part of the
            // answer from being stored.
            parted_.clear();
            return *rows.rejected;
        }
        // The first part with rows of a layout finds an empty pointer here and opens the write;
        // later parts add to it.
        std::unique_ptr<PartedWrite>& write = parted_[rows.layout];
        if (!write) {
            write = std::make_unique<PartedWrite>(db_, *rows.layout);
        }
        write->count += rows.rows.size();
        if (Status added = write->upsert.Add(std::move(rows.rows)); !added) {
            parted_.clear();
            return added;
        }
    }
    if (part.more_parts) {
        return kOk;
    }
    Status saved = kOk;
    std::vector<std::pair<const Layout*, const UpsertNotes*>> written;
    // Each layout commits by itself: a failed commit does not stop the next ones, and those
    // already made stay. The first error met is the one returned.
    for (auto& [layout, write] : parted_) {
        Status committed = write->upsert.Commit();
        if (committed && tally_ != nullptr) {
            tally_->Add(TableLabel(*layout), write->count);
        } else if (!committed && saved) {
            saved = std::move(committed);
        }
        written.emplace_back(layout, &write->notes);
    }
    Announce(part.unknown_types, written);
    parted_.clear();
    return saved;
}

void RecordSaver::Announce(
    const std::vector<std::string>& unknown_types,
    const std::vector<std::pair<const Layout*, const UpsertNotes*>>& written) {
    std::string notices;
    for (const std::string& record_type : unknown_types) {
        if (reported_.insert(record_type).second) {
            notices += EscapedForConsole(record_type);
            notices += " message is not accounted for\n";
        }
    }
    for (const auto& [layout, notes] : written) {
        for (std::string_view column : notes->nul_columns) {
            // The set holds views, not copies, so the texts of both names must outlive the saver.
            if (nul_named_.emplace(layout->name, column).second) {
                notices += fmt::format("{} {} held a NUL character: stored as U+FFFD\n",
                                       layout->name, column);
            }
        }
    }
    if (!notices.empty()) {
        std::fwrite(notices.data(), 1, notices.size(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace tarnwick
