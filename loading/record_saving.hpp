#pragma once

// The loading stage's side of the database: the rows of each response, one group per layout,
// stored a few groups side by side.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "loading/saved_record_tally.hpp"
#include "loading/session.hpp"
#include "loading/upsert.hpp"
#include "model/layout.hpp"
#include "model/record.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// The most groups of one response that are stored at once, each on a connection of its own.
inline constexpr std::size_t kMaxSavingWorkers = 4;

// Stores the responses of one data run. A record type without a layout is reported once per
// run on standard output ("<type> message is not accounted for", control characters escaped)
// and its records are dropped. A text that holds a NUL character is stored with U+FFFD in its
// place, and each record type and column where that happened is named once per run.
class RecordSaver {
  public:
    // Each group's records are added to `tally` (when given) once they are committed.
    explicit RecordSaver(DbSession& db, SavedRecordTally* tally = nullptr);

    RecordSaver(const RecordSaver&) = delete;
    RecordSaver& operator=(const RecordSaver&) = delete;
    ~RecordSaver();

    // Saves every group of the response (its rows of each layout), at most kMaxSavingWorkers at
    // a time, and returns the error of the group that failed first in time: a group its reader
    // rejected fails with the reader's error. A failing group does not stop the others, and
    // nothing interrupts the call: every group is saved or has failed when it returns. The rows
    // of `data` are handed on to the write and left empty.
    //
    // The parts of an answer in parts are written as they come, each layout in one transaction
    // that the last part commits; a failure before the last part stores nothing of the answer,
    // and neither does a saver dropped before it.
    Status Save(ParsedResponse& data);

  private:
    struct PartedWrite;

    Status SavePart(ParsedResponse& part);
    // Names, once a run, the record types without a layout and the columns where a NUL was
    // replaced.
    void Announce(const std::vector<std::string>& unknown_types,
                  const std::vector<std::pair<const Layout*, const UpsertNotes*>>& written);

    DbSession& db_;
    SavedRecordTally* tally_;
    std::map<const Layout*, std::unique_ptr<PartedWrite>> parted_;  // of the answer in parts
    std::set<std::string, std::less<>> reported_;                   // record types without a layout
    std::set<std::pair<std::string_view, std::string_view>> nul_named_;  // type, column
};

}  // namespace tarnwick
