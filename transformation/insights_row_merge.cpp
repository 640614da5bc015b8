/*
 * Merges items into rows by primary key. Keep turns a row's key members into a byte string, looks
 * up its hash, and either appends a new row or lets the stamps decide what the item changes in the
 * old one. The rows, their stamps and, for a pivoted dataset, their given members are parallel
 * lists under one index, so they must grow together. KeepEachPeriod calls Keep once for each
 * settlement period.
 */
#include "transformation/insights_row_merge.hpp"

#include <fmt/format.h>

#include <functional>
#include <type_traits>

#include "model/member_value.hpp"

namespace tarnwick {
namespace {

// Appends the bytes of a key member's value to a row's identity; a text goes with its length, so
// that no two keys make one identity.
void AppendIdentity(std::string& identity, const FieldValue& value) {
    std::visit(
        [&](const auto& held) {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::string>) {
                // Without the length, the texts "ab" and "c" would give the same bytes as "a" and
                // "bc".
                const std::size_t size = held.size();
                identity.append(reinterpret_cast<const char*>(&size), sizeof size);
                identity += held;
            } else if constexpr (std::is_same_v<Held, Stamp>) {
                const auto count = held ? held->time_since_epoch().count() : 0;
                identity.append(reinterpret_cast<const char*>(&count), sizeof count);
            } else if constexpr (std::is_arithmetic_v<Held>) {
                identity.append(reinterpret_cast<const char*>(&held), sizeof held);
            } else if constexpr (std::is_same_v<Held, std::monostate>) {
                identity += '\0';
            } else {
                const auto seconds = held.instant().seconds.time_since_epoch().count();
                identity.append(reinterpret_cast<const char*>(&seconds), sizeof seconds);
            }
        },
        value);
}

}  // namespace

RowMerger::RowMerger(const Layout& layout, bool pivot) : layout_(layout), pivot_(pivot) {
    for (std::size_t i = 0; i < layout.members.size(); ++i) {
        if (layout.members[i].key) {
            key_members_.push_back(i);
        }
    }
}

// The row made of the key in identity_, whose hash is `hash`, if there is one. Only hashes are
// indexed; a row found by its hash is told apart by its key.
std::optional<std::size_t> RowMerger::FindRow(std::size_t hash) {
    // Expects identity_ to hold the key already. Different keys can share a hash, so each
    // candidate is unpacked and its key built again to compare; the two kept_ members are buffers
    // reused between calls.
    auto [candidate, end] = row_index_.equal_range(hash);
    for (; candidate != end; ++candidate) {
        rows_.Get(candidate->second, kept_row_);
        kept_identity_.clear();
        for (std::size_t member : key_members_) {
            AppendIdentity(kept_identity_, kept_row_.values[member]);
        }
        if (kept_identity_ == identity_) {
            return candidate->second;
        }
    }
    return std::nullopt;
}

void RowMerger::Keep(const Row& row, std::vector<bool> given, const ItemStamp& stamp) {
    identity_.clear();
    for (std::size_t member : key_members_) {
        AppendIdentity(identity_, row.values[member]);
    }
    const std::size_t hash = std::hash<std::string>{}(identity_);
    const std::optional<std::size_t> found = FindRow(hash);
    if (!found) {
        // The index is read from the size before the row is added, which is the place the new row
        // takes.
        row_index_.emplace(hash, rows_.size());
        rows_.Add(row);
        stamps_.push_back(stamp);
        if (pivot_) {
            given_.push_back(std::move(given));
        }
        return;
    }
    const std::size_t kept_at = *found;
    ItemStamp& kept_stamp = stamps_[kept_at];
    // An equal stamp counts as latest, which lets the later item in the document win. A missing
    // time or number compares below any present one.
    const bool latest = !(stamp < kept_stamp);
    if (pivot_) {
        // The record type and the active flag are given by every item alike.
        Row kept = rows_.Get(kept_at);
        std::vector<bool>& kept_given = given_[kept_at];
        for (std::size_t i = 0; i < given.size(); ++i) {
            // If an item stamped 10:00 gave column A and one stamped 09:55 brings A and B, A stays
            // and only B is filled.
            if (given[i] && (latest || !kept_given[i])) {
                kept.values[i] = row.values[i];
                kept_given[i] = true;
            }
        }
        rows_.Replace(kept_at, kept);
    } else if (latest) {
        // The new row has the same key as the old one, so row_index_ needs no change.
        rows_.Replace(kept_at, row);
    }
    if (latest) {
        kept_stamp = stamp;
    }
}

Status RowMerger::KeepEachPeriod(Row& row, std::vector<bool> given, const ItemStamp& stamp,
                                 std::size_t period_member, int from, int last) {
    const Member& member = layout_.members[period_member];
    // Marks the period as given, so that the merge of a pivoted row counts it; an empty list stays
    // empty.
    if (!given.empty()) {
        given[period_member] = true;
    }
    for (int period = from; period <= last; ++period) {
        // Periods 12 to 14 make three calls of Keep, each with the same stamp. `row` is
        // overwritten every time and ends holding the last period. If `from` is above `last`,
        // nothing is kept.
        if (Status stored =
                StoreMemberText(member, fmt::format("{}", period), row.values[period_member]);
            !stored) {
            return stored;
        }
        Keep(row, given, stamp);
    }
    return kOk;
}

}  // namespace tarnwick
