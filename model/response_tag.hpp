#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace tarnwick {

// Where a response stands in the walk that asked for it: set by the walk, carried unchanged with
// the response and its rows to whoever is told that the rows are stored (the progress line, the
// load ledger).
struct ResponseTag {
    // For an Insights response, the catalogue record type whose dataset the body holds; empty for
    // a BMRS response, whose items name their own record type.
    std::string dataset = {};
    // The settlement date the response answers; none outside a date walk.
    std::optional<std::chrono::sys_days> date = {};
    // How many responses the walk asks for that date in all: the date is complete once that many
    // are stored.
    std::size_t of_date = 0;
    // How many of those are asked for this response's dataset (two windows of a 25-hour day).
    std::size_t of_dataset = 0;
};

}  // namespace tarnwick
