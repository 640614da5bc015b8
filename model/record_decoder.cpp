/*
 * Turns the records of one type into packed rows of its layout. DecodeRecords starts each row from
 * the zero row, asks a MemberMatcher which member each key fills, and stores the value there. The
 * matcher falls back on MatchMember only when the key at a position differs from the one last seen
 * there.
 */
#include "model/record_decoder.hpp"

#include <fmt/format.h>

#include "model/member_value.hpp"

namespace tarnwick {

namespace {

// Folds only A to Z, whatever the locale; other bytes must be equal as they stand.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// The records of one type mostly carry the same keys in the same order, so the member found for
// the key at each position is remembered and checked with one comparison for the next record.
class MemberMatcher {
  public:
    explicit MemberMatcher(const Layout& layout) : layout_(layout) {}

    int Match(std::size_t position, std::string_view key) {
        if (position >= seen_.size()) {
            seen_.resize(position + 1);
        }
        Seen& seen = seen_[position];
        // The flag keeps an unfilled slot, whose key is empty, from passing for a remembered empty
        // key. A record that lacks a key shifts the later ones, and those slots are then looked up
        // again and overwritten.
        if (!seen.known || seen.key != key) {
            seen = Seen{true, key, MatchMember(layout_, key)};
        }
        return seen.member;
    }

  private:
    struct Seen {
        bool known = false;
        std::string_view key;  // points into a record of the group being decoded
        int member = -1;
    };
    const Layout& layout_;
    std::vector<Seen> seen_;
};

}  // namespace

Result<PackedRows> DecodeRecords(const Layout& layout,
                                 std::span<const std::reference_wrapper<const Record>> records) {
    MemberMatcher matcher(layout);
    const Row zero = ZeroRow(layout);
    Row row;  // each record's, reused
    PackedRows rows;
    std::size_t number = 0;
    for (const Record& record : records) {
        ++number;
        // Also clears what the previous record left, so a member without a key in this record is
        // zero and not the last record's value.
        row = zero;
        std::size_t position = 0;
        for (const auto& [key, value] : record) {
            // The position advances for unmatched keys too, and their -1 is remembered, so they
            // cost one comparison in the next record as well.
            const int index = matcher.Match(position++, key);
            if (index < 0) {
                continue;
            }
            const Member& member = layout.members[static_cast<std::size_t>(index)];
            if (Status stored =
                    StoreMemberValue(member, value, row.values[static_cast<std::size_t>(index)]);
                !stored) {
                return Error(
                    fmt::format("error decoding {} records: record {}, key \"{}\" ({}): {}",
                                layout.name, number, key, member.name, stored.error().text()));
            }
        }
        rows.Add(row);
    }
    return rows;
}

int MatchMember(const Layout& layout, std::string_view key) {
    const std::vector<Member>& members = layout.members;
    // The exact pass covers all members before case is ignored. With source keys "Id" and "ID",
    // the key "ID" reaches index 1; a single mixed pass would stop at 0.
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].source_key == key) {
            return static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (EqualsIgnoringAsciiCase(members[i].source_key, key)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace tarnwick
