#pragma once

// The statement log: failed statements, slow statements and a failed session opening, written
// to standard output, in colour when it is a terminal. Statements that succeed quickly are never
// logged.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "loading/sql_params.hpp"

namespace tarnwick {

class StatementLog {
  public:
    // Receives each complete entry, line ends included.
    using Sink = std::function<void(std::string_view)>;

    static constexpr std::chrono::milliseconds kSlowThreshold{200};

    // Without a sink the entries go to standard output: in colour when it is a terminal, else as
    // plain text and without the failed opening, which the fatal line that follows repeats. A
    // sink of the caller's gets every entry, in colour or not as `colour` says.
    explicit StatementLog(Sink sink = {}, bool colour = true);

    void Failed(const std::source_location& where, std::string_view error,
                std::chrono::nanoseconds elapsed, std::optional<std::int64_t> rows,
                std::string_view statement);
    void Slow(const std::source_location& where, std::chrono::nanoseconds elapsed,
              std::optional<std::int64_t> rows, std::string_view statement);
    void FailedOpening(const std::source_location& where, std::string_view error);

  private:
    void Write(std::string_view entry);

    Sink sink_;
    bool colour_ = true;
    bool shows_opening_ = true;
};

// The statement with each $n replaced by the readable form of the n-th parameter.
std::string RenderStatement(std::string_view statement, const SqlParams& params);

// "file:line" of a call, the file relative to the top of the source tree where it lies in it.
std::string LocationText(const std::source_location& where);

}  // namespace tarnwick
