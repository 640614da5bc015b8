#include "pipeline/run_summary.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tarnwick {

std::string FormatRunSummary(const std::vector<std::pair<std::string, std::size_t>>& tables,
                             const ResponseCounts& counts,
                             std::chrono::steady_clock::duration elapsed) {
    std::size_t records = 0;
    std::vector<std::string> perTable;
    for (const auto& [table, saved] : tables) {
        records += saved;
        perTable.push_back(fmt::format("{} {}", table, saved));
    }
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return fmt::format("saved {} records ({}) from {} responses, {} without content, in {:.1f} s",
                       records, fmt::join(perTable, ", "), counts.responses.load(),
                       counts.without_content.load(), seconds);
}

}  // namespace tarnwick
