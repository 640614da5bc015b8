#include "model/table_definition.hpp"

namespace tarnwick {

std::string_view ColumnType(ValueKind kind) {
    switch (kind) {
        case ValueKind::float64:
        case ValueKind::float32:
            return "decimal";
        case ValueKind::int8:
        case ValueKind::uint8:
        case ValueKind::int16:
            return "smallint";
        case ValueKind::int64:
            return "bigint";
        case ValueKind::identity:
            return "BIGINT NOT NULL GENERATED ALWAYS AS IDENTITY";
        case ValueKind::instant:
            return "timestamptz";
        case ValueKind::text:
        case ValueKind::elexon_time:
        case ValueKind::elexon_time_without_seconds:
        case ValueKind::elexon_date:
        case ValueKind::elexon_clock_time:
            return "text";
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
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

std::string CreateTableStatement(const Layout& layout) {
    std::string statement = "CREATE TABLE " + QuoteIdentifier(layout.table) + " (";
    for (const Member& member : layout.members) {
        statement += QuoteIdentifier(member.column);
        statement += ' ';
        statement += ColumnType(member.kind);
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

}  // namespace tarnwick
