/*
 * Formats entries about failed and slow statements and a failed opening, and hands each to a sink.
 * Failed, Slow and FailedOpening build the text, plain or with terminal colour codes, and Write
 * adds the stamp and line end and calls the sink once per entry. They print the statement as
 * passed; RenderStatement is the separate step that puts parameter values into it.
 */
#include "loading/statement_log.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <mutex>

#include "platform/log.hpp"

namespace tarnwick {
namespace {

double Milliseconds(std::chrono::nanoseconds elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

std::string RowsText(std::optional<std::int64_t> rows) {
    // An unknown count shows as "-", so it cannot be taken for 0 rows.
    return rows ? fmt::format("{}", *rows) : "-";
}

void WriteToStandardOutput(std::string_view entry) {
    // One lock for the whole process, shared by each StatementLog without a sink, so entries from
    // several threads do not mix.
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::fwrite(entry.data(), 1, entry.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

StatementLog::StatementLog(Sink sink, bool colour) : sink_(std::move(sink)), colour_(colour) {
    // The argument has been moved from, so the member is tested. Without a sink the caller's
    // `colour` is overridden.
    if (!sink_) {
        sink_ = WriteToStandardOutput;
        colour_ = log::OutputIsTerminal();
        shows_opening_ = colour_;
    }
}

void StatementLog::Failed(const std::source_location& where, std::string_view error,
                          std::chrono::nanoseconds elapsed, std::optional<std::int64_t> rows,
                          std::string_view statement) {
    // Both forms carry the same fields in the same order, such as "[12.500ms] [rows:3]"; a change
    // to one belongs in the other.
    if (!colour_) {
        Write(fmt::format("{} {}\n[{:.3f}ms] [rows:{}] {}", LocationText(where), error,
                          Milliseconds(elapsed), RowsText(rows), statement));
        return;
    }
    Write(
        fmt::format("\x1b[31;1m{} \x1b[35;1m{}\n\x1b[0m\x1b[33m[{:.3f}ms] \x1b[34;1m[rows:{}]"
                    "\x1b[0m {}",
                    LocationText(where), error, Milliseconds(elapsed), RowsText(rows), statement));
}

void StatementLog::Slow(const std::source_location& where, std::chrono::nanoseconds elapsed,
                        std::optional<std::int64_t> rows, std::string_view statement) {
    // The elapsed time is not compared with kSlowThreshold here; the caller decides what is slow.
    if (!colour_) {
        Write(fmt::format("{} SLOW SQL >= {}ms\n[{:.3f}ms] [rows:{}] {}", LocationText(where),
                          kSlowThreshold.count(), Milliseconds(elapsed), RowsText(rows),
                          statement));
        return;
    }
    Write(
        fmt::format("\x1b[32m{} \x1b[33mSLOW SQL >= {}ms\n\x1b[0m\x1b[31;1m[{:.3f}ms] "
                    "\x1b[33m[rows:{}]\x1b[35m {}\x1b[0m",
                    LocationText(where), kSlowThreshold.count(), Milliseconds(elapsed),
                    RowsText(rows), statement));
}

void StatementLog::FailedOpening(const std::source_location& where, std::string_view error) {
    if (!shows_opening_) {
        return;
    }
    // Only a caller's sink without colour gets here: for standard output shows_opening_ equals
    // colour_.
    if (!colour_) {
        Write(fmt::format("{}\n[error] failed to initialize database, got error {}",
                          LocationText(where), error));
        return;
    }
    Write(
        fmt::format("\x1b[35m{}\n\x1b[0m\x1b[31m[error] \x1b[0m"
                    "failed to initialize database, got error {}",
                    LocationText(where), error));
}

void StatementLog::Write(std::string_view entry) {
    // On a terminal the entry starts on a line of its own, whatever the cursor stands on.
    sink_(fmt::format("{}{} {}\n", colour_ ? "\r\n" : "", log::Stamp(), entry));
}

std::string RenderStatement(std::string_view statement, const SqlParams& params) {
    std::string rendered;
    rendered.reserve(statement.size());
    std::size_t i = 0;
    while (i < statement.size()) {
        char c = statement[i];
        std::size_t digits_end = i + 1;
        // Takes all the digits, so $12 is parameter 12 and not $1 followed by a 2. A $ without
        // digits is copied like other characters.
        while (c == '$' && digits_end < statement.size() && statement[digits_end] >= '0' &&
               statement[digits_end] <= '9') {
            ++digits_end;
        }
        if (digits_end == i + 1) {
            rendered += c;
            ++i;
            continue;
        }
        std::size_t number = 0;
        for (std::size_t d = i + 1; d < digits_end; ++d) {
            number = number * 10 + static_cast<std::size_t>(statement[d] - '0');
        }
        // $0 and numbers beyond the list stay as written. Inserted values are not scanned again,
        // so a "$1" inside a value survives.
        if (number >= 1 && number <= params.size()) {
            rendered += params.Readable(number - 1);
        } else {
            rendered.append(statement.substr(i, digits_end - i));
        }
        i = digits_end;
    }
    return rendered;
}

std::string LocationText(const std::source_location& where) {
    std::string_view file = where.file_name();
#ifdef TARNWICK_DB_TREE_ROOT
    std::string_view root = TARNWICK_DB_TREE_ROOT;
    // Only the root's own characters are removed, so a root without its closing slash leaves one
    // at the front of the path.
    if (file.starts_with(root)) {
        file.remove_prefix(root.size());
    }
#endif
    return fmt::format("{}:{}", file, where.line());
}

}  // namespace tarnwick
