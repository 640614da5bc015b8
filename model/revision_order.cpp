/*
 * Compares two rows as revisions of one record by walking the layout's revision parts from left to
 * right, where the first part that differs decides. Each part's column name is turned into a
 * member index, and the same index picks the value out of both rows, so a row must hold its values
 * in member order.
 */
#include "model/revision_order.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace tarnwick {
namespace {

// Position gives the rank, so the order matters. RevisionCondition writes the same list into its
// SQL, and the two must change together.
constexpr std::array<std::string_view, 7> kSettlementRuns = {"II", "SF", "R1", "R2",
                                                             "R3", "RF", "DF"};

template <class T>
int Order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int ComparePart(const NativeRevisionPart& part, const FieldValue& a, const FieldValue& b) {
    const bool a_null = std::holds_alternative<std::monostate>(a);
    const bool b_null = std::holds_alternative<std::monostate>(b);
    if (a_null || b_null) {
        // The flags are negated so that NULL is false and sorts first: NULL against a value gives
        // -1, two NULLs give 0.
        return Order(!a_null, !b_null);
    }
    if (part.order == RevisionOrder::settlement_run) {
        const std::string* a_text = std::get_if<std::string>(&a);
        const std::string* b_text = std::get_if<std::string>(&b);
        return Order(a_text ? SettlementRunRank(*a_text) : 0,
                     b_text ? SettlementRunRank(*b_text) : 0);
    }
    // Once the alternatives are known to match, std::get<T>(b) below cannot throw.
    if (a.index() != b.index()) {
        return Order(a.index(), b.index());
    }
    return std::visit(
        [&]<class T>(const T& held) {
            const T& other = std::get<T>(b);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return 0;
            } else if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T> ||
                                 std::is_same_v<T, Stamp>) {
                return Order(held, other);
            } else {
                return Order(held.Value(), other.Value());
            }
        },
        a);
}

}  // namespace

int SettlementRunRank(std::string_view run_type) {
    for (std::size_t i = 0; i < kSettlementRuns.size(); ++i) {
        if (kSettlementRuns[i] == run_type) {
            return static_cast<int>(i) + 1;
        }
    }
    // Below II's 1, so an unknown run type counts as earlier than any listed one.
    return 0;
}

int CompareRevisions(const Layout& layout, const Row& a, const Row& b) {
    for (const NativeRevisionPart& part : layout.revision) {
        const std::size_t member = MemberIndex(layout, part.column);
        if (const int order = ComparePart(part, a.values[member], b.values[member]); order != 0) {
            return order;
        }
    }
    return 0;
}

std::size_t MemberIndex(const Layout& layout, std::string_view column) {
    for (std::size_t i = 0; i < layout.members.size(); ++i) {
        if (layout.members[i].column == column) {
            return i;
        }
    }
    std::fprintf(stderr, "table %.*s has no column %.*s\n", static_cast<int>(layout.table.size()),
                 layout.table.data(), static_cast<int>(column.size()), column.data());
    // CompareRevisions indexes both rows with the result unchecked, so there is no usable value to
    // return here.
    std::abort();
}

}  // namespace tarnwick
