/*
 * Turns libpq results and connection errors into the values and texts that callers use. A PgResult
 * may hold no handle: ok, affected_rows, error_text and sql_state answer for that case themselves,
 * while get passes the handle straight to libpq. The views from get and sql_state point into the
 * held result, so they last no longer than the PgResult does.
 */
#include "loading/pq_handles.hpp"

#include <fmt/format.h>

#include <charconv>

namespace tarnwick {
namespace {

// Trailing line ends and blanks go first, so none of them turns into a blank at the end:
// "a\n\tb\n" becomes "a b".
std::string Tidy(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    // A line end and the indentation after it become one blank.
    std::string tidy;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            tidy += text[i];
            continue;
        }
        tidy += ' ';
        while (i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
            ++i;
        }
    }
    return tidy;
}

}  // namespace

bool PgResult::ok() const {
    if (!result_) {
        return false;
    }
    ExecStatusType status = PQresultStatus(result_.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// A NULL reads as an empty text here, the same as an empty value; is_null tells them apart.
std::string_view PgResult::get(int row, int col) const {
    const char* value = PQgetvalue(result_.get(), row, col);
    return {value, static_cast<std::size_t>(PQgetlength(result_.get(), row, col))};
}

std::optional<std::int64_t> PgResult::affected_rows() const {
    if (!result_) {
        return std::nullopt;
    }
    // libpq gives the count as text, "5" for the tag "INSERT 0 5", and an empty text for a command
    // without a count. The number must fill the whole text to be accepted.
    std::string_view tuples = PQcmdTuples(result_.get());
    std::int64_t rows = 0;
    auto [end, ec] = std::from_chars(tuples.data(), tuples.data() + tuples.size(), rows);
    if (tuples.empty() || ec != std::errc() || end != tuples.data() + tuples.size()) {
        return std::nullopt;
    }
    return rows;
}

std::string PgResult::error_text() const {
    if (!result_) {
        return "no result from the server";
    }
    const char* severity = PQresultErrorField(result_.get(), PG_DIAG_SEVERITY_NONLOCALIZED);
    const char* message = PQresultErrorField(result_.get(), PG_DIAG_MESSAGE_PRIMARY);
    const char* code = PQresultErrorField(result_.get(), PG_DIAG_SQLSTATE);
    // A result that libpq made itself can lack these fields; its plain message serves then.
    if (severity != nullptr && message != nullptr && code != nullptr) {
        return fmt::format("{}: {} (SQLSTATE {})", severity, message, code);
    }
    return Tidy(PQresultErrorMessage(result_.get()));
}

std::string_view PgResult::sql_state() const {
    const char* code = result_ ? PQresultErrorField(result_.get(), PG_DIAG_SQLSTATE) : nullptr;
    return code != nullptr ? code : "";
}

std::string ConnectionErrorText(const PGconn* conn) {
    if (conn == nullptr) {
        return "out of memory opening a connection";
    }
    return Tidy(PQerrorMessage(conn));
}

}  // namespace tarnwick
