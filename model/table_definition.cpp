/*
 * Writes the SQL text that creates a layout's table and decides when a stored row may be replaced.
 * An empty schema marks a legacy table, which carries a primary key; a layout with a schema is a
 * native table, whose key is a separate unique index. Quoting goes through QuoteIdentifier, and
 * the key expressions come from one function so that the index and a conflict target can be
 * written identically.
 */
#include "model/table_definition.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tarnwick {

std::string_view ColumnType(ValueKind kind) {
    // With no default case, compilers can warn when a new kind is not handled.
    switch (kind) {
        case ValueKind::float64:
        case ValueKind::float32:
            return "decimal";
        case ValueKind::int8:
        case ValueKind::uint8:
        case ValueKind::int16:
            // PostgreSQL has no one-byte integer; smallint is its smallest and also holds the full
            // 0 to 255 of uint8.
            return "smallint";
        case ValueKind::int64:
            return "bigint";
        case ValueKind::identity:
            // The database assigns the value itself, and a plain INSERT that supplies one is
            // refused.
            return "BIGINT NOT NULL GENERATED ALWAYS AS IDENTITY";
        case ValueKind::instant:
            return "timestamptz";
        case ValueKind::text:
        case ValueKind::elexon_time:
        case ValueKind::elexon_time_without_seconds:
        case ValueKind::elexon_date:
        case ValueKind::elexon_clock_time:
            return "text";
        case ValueKind::int32:
            return "integer";
        case ValueKind::float8:
            return "double precision";
        case ValueKind::boolean:
            return "boolean";
        case ValueKind::date:
            return "date";
        case ValueKind::timestamptz:
            return "timestamptz";
        case ValueKind::jsonb:
            return "jsonb";
    }
    return "text";
}

std::vector<std::string_view> KeyColumns(const Layout& layout) {
    std::vector<std::string_view> columns;
    for (const Member& member : layout.members) {
        if (member.key) {
            columns.push_back(member.column);
        }
    }
    return columns;
}

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        // The quote just copied is followed by a second one: a"b becomes "a""b".
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

std::string CreateTableStatement(const Layout& layout) {
    // The native statement can be repeated without harm; the legacy one below fails if the table
    // already exists.
    if (!layout.schema.empty()) {
        std::vector<std::string> columns;
        for (const Member& member : layout.members) {
            columns.push_back(fmt::format("{} {}{}", QuoteIdentifier(member.column),
                                          ColumnType(member.kind),
                                          member.nullable ? "" : " NOT NULL"));
        }
        return fmt::format("CREATE TABLE IF NOT EXISTS {} ({})", QualifiedTable(layout),
                           fmt::join(columns, ","));
    }
    std::string statement = "CREATE TABLE " + QuoteIdentifier(layout.table) + " (";
    for (const Member& member : layout.members) {
        statement += QuoteIdentifier(member.column);
        statement += ' ';
        statement += ColumnType(member.kind);
        // Every column may end in a comma because the PRIMARY KEY clause always follows. The
        // layout needs at least one key member, as an empty column list is not valid SQL.
        statement += ',';
    }
    statement += "PRIMARY KEY (";
    bool first = true;
    for (std::string_view column : KeyColumns(layout)) {
        if (!first) {
            statement += ',';
        }
        first = false;
        statement += QuoteIdentifier(column);
    }
    statement += "))";
    return statement;
}

std::string QualifiedTable(const Layout& layout) {
    if (layout.schema.empty()) {
        return QuoteIdentifier(layout.table);
    }
    return QuoteIdentifier(layout.schema) + "." + QuoteIdentifier(layout.table);
}

std::string TableLabel(const Layout& layout) {
    if (layout.schema.empty()) {
        return std::string(layout.table);
    }
    return fmt::format("{}.{}", layout.schema, layout.table);
}

std::vector<std::string> UniqueKeyExpressions(const Layout& layout) {
    std::vector<std::string> expressions;
    for (const NativeKeyPart& part : layout.unique_key) {
        // A fallback takes precedence over hashing. The outer parentheses are needed because
        // PostgreSQL wants an index expression, unlike a plain column, enclosed in them.
        if (!part.fallback.empty()) {
            expressions.push_back(fmt::format("(coalesce({},{}))", QuoteIdentifier(part.column),
                                              QuoteIdentifier(part.fallback)));
        } else if (part.hashed) {
            // The digest has a fixed 32 characters, so long text cannot exceed the size limit of
            // an index entry.
            expressions.push_back(fmt::format("(md5({}))", QuoteIdentifier(part.column)));
        } else {
            expressions.push_back(QuoteIdentifier(part.column));
        }
    }
    return expressions;
}

std::string UniqueIndexStatement(const Layout& layout) {
    // The index name takes no schema: PostgreSQL puts an index in the schema of its table.
    return fmt::format("CREATE UNIQUE INDEX IF NOT EXISTS {} ON {} ({}) NULLS NOT DISTINCT",
                       QuoteIdentifier(fmt::format("{}_key", layout.table)),
                       QualifiedTable(layout), fmt::join(UniqueKeyExpressions(layout), ","));
}

namespace {

// A revision part of the new row ("excluded") or the stored one, as a value that orders it.
std::string RevisionValue(const NativeRevisionPart& part, std::string_view row) {
    const std::string column = fmt::format("{}.{}", row, QuoteIdentifier(part.column));
    if (part.order == RevisionOrder::settlement_run) {
        // array_position counts from 1, so II gives 1 and DF gives 7; a run not in the array gives
        // NULL. Keep the array in step with kSettlementRuns.
        return fmt::format(
            "array_position(ARRAY['II','SF','R1','R2','R3','RF','DF']::text[],{})", column);
    }
    return column;
}

}  // namespace

std::string RevisionCondition(const Layout& layout) {
    if (layout.revision.empty()) {
        return {};
    }
    // Inside ON CONFLICT the stored row goes by the bare table name, without the schema.
    const std::string stored = QuoteIdentifier(layout.table);
    // Built from the last part: new >= stored on it, then for each earlier part new > stored, or
    // equal and the parts after it decide. A NULL is below every value.
    std::string condition;
    for (auto part = layout.revision.rbegin(); part != layout.revision.rend(); ++part) {
        const std::string a = RevisionValue(*part, "\"excluded\"");
        const std::string b = RevisionValue(*part, stored);
        // A plain > yields NULL when either side is NULL, so a value replacing a NULL has to be
        // spelled out.
        const std::string greater =
            fmt::format("{0}>{1} OR ({0} IS NOT NULL AND {1} IS NULL)", a, b);
        const std::string equal = fmt::format("{} IS NOT DISTINCT FROM {}", a, b);
        // For parts p, q this ends as (p greater OR (p equal AND (q greater OR q equal))).
        condition = condition.empty()
                        ? fmt::format("({} OR {})", greater, equal)
                        : fmt::format("({} OR ({} AND {}))", greater, equal, condition);
    }
    return " WHERE " + condition;
}

}  // namespace tarnwick
