/*
 * Counts committed records per table under one mutex and lists the counts in the order of the
 * layouts. Add uses the text it is given as the key, and InTableOrder looks up the first layouts
 * by table and the native ones by name, so a count under another text is not listed.
 */
#include "loading/saved_record_tally.hpp"

#include "model/native_layouts.hpp"
#include "model/registry.hpp"

namespace tarnwick {

void SavedRecordTally::Add(std::string_view table, std::size_t records) {
    std::lock_guard guard(lock_);
    auto counted = counts_.find(table);
    if (counted == counts_.end()) {
        counted = counts_.emplace(std::string(table), 0).first;
    }
    counted->second += records;
}

std::vector<std::pair<std::string, std::size_t>> SavedRecordTally::InTableOrder() const {
    std::lock_guard guard(lock_);
    std::vector<std::pair<std::string, std::size_t>> tables;
    for (const Layout& layout : AllLayouts()) {
        auto counted = counts_.find(layout.table);
        if (counted != counts_.end() && counted->second > 0) {
            tables.emplace_back(counted->first, counted->second);
        }
    }
    for (const Layout& layout : NativeLayouts()) {
        auto counted = counts_.find(layout.name);
        if (counted != counts_.end() && counted->second > 0) {
            tables.emplace_back(counted->first, counted->second);
        }
    }
    return tables;
}

}  // namespace tarnwick
