#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// The records each table has committed during a data run. The save tasks add to it side by side.
class SavedRecordTally {
  public:
    // Counts `records` rows of `table` whose transaction has committed.
    void Add(std::string_view table, std::size_t records);

    // The tables with at least one record, in table (registry) order, with their counts.
    std::vector<std::pair<std::string, std::size_t>> InTableOrder() const;

  private:
    mutable std::mutex lock_;
    std::map<std::string, std::size_t, std::less<>> counts_;
};

}  // namespace tarnwick
