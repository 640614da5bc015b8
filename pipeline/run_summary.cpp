/*
 * Builds the closing line in one pass over the tables, which adds up the total and collects the
 * figure of each table, so the total is the sum of the figures in brackets.
 */
#include "pipeline/run_summary.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tarnwick {

std::string FormatRunSummary(const std::vector<std::pair<std::string, std::size_t>>& tables,
                             const ResponseCounts& counts,
                             std::chrono::steady_clock::duration elapsed) {
    std::size_t records = 0;
    std::vector<std::string> per_table;
    for (const auto& [table, saved] : tables) {
        records += saved;
        per_table.push_back(fmt::format("{} {}", table, saved));
    }
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // With no tables the brackets stay empty: "saved 0 records () from ...".
    return fmt::format("saved {} records ({}) from {} responses, {} without content, in {:.1f} s",
                       records, fmt::join(per_table, ", "), counts.responses.load(),
                       counts.without_content.load(), seconds);
}

}  // namespace tarnwick
