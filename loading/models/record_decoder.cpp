#include "loading/models/record_decoder.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "loading/models/member_value.hpp"

namespace tarnwick {

namespace {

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

// Fills an empty row in member order, when no member is reached by two keys: each member's
// value is then the same whatever order the keys are applied in. False when a value does not
// suit its member.
bool FillOnce(const Layout& layout, std::span<const RecordValue* const> sources, Row& row) {
    row.values.reserve(layout.members.size());
    for (std::size_t i = 0; i < layout.members.size(); ++i) {
        const Member& member = layout.members[i];
        AddZeroValue(row, member.kind);
        if (sources[i] != nullptr && StoreMemberValue(member, *sources[i], row.values.back())) {
            return false;
        }
    }
    return true;
}

// Applies the keys of the record in key order to a zero row, as the rule says; the error names
// the first key whose value does not suit its member. `number` counts the record from 1.
Status ApplyInKeyOrder(const Layout& layout, const Record& record, std::size_t number, Row& row) {
    struct Hit {
        std::string_view key;
        const RecordValue* value;
        std::size_t member;
    };
    std::vector<Hit> hits;
    for (const auto& [key, value] : record) {
        const int index = MatchMember(layout, key);
        if (index >= 0) {
            hits.push_back(Hit{key, &value, static_cast<std::size_t>(index)});
        }
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.key < b.key; });
    row = ZeroRow(layout);
    for (const Hit& hit : hits) {
        const Member& member = layout.members[hit.member];
        if (Status status = StoreMemberValue(member, *hit.value, row.values[hit.member])) {
            return Error(fmt::format("error decoding {} records: record {}, key \"{}\" ({}): {}",
                                     layout.name, number, hit.key, member.name, status->text()));
        }
    }
    return kOk;
}

template <class Records>
Result<std::vector<Row>> Decode(const Layout& layout, const Records& records) {
    MemberMatcher matcher(layout);
    std::vector<Row> rows;
    rows.reserve(records.size());
    std::vector<const RecordValue*> sources(layout.members.size());
    for (const Record& record : records) {
        std::fill(sources.begin(), sources.end(), nullptr);
        bool shared = false;  // some member is reached by two keys
        std::size_t position = 0;
        for (const auto& [key, value] : record) {
            const int index = matcher.Match(position++, key);
            if (index >= 0) {
                const RecordValue*& source = sources[static_cast<std::size_t>(index)];
                shared = shared || source != nullptr;
                source = &value;
            }
        }
        Row& row = rows.emplace_back();
        if (shared || !FillOnce(layout, sources, row)) {
            if (Status status = ApplyInKeyOrder(layout, record, rows.size(), row)) {
                return *std::move(status);
            }
        }
    }
    return rows;
}

}  // namespace

int MatchMember(const Layout& layout, std::string_view key) {
    const std::vector<Member>& members = layout.members;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].json_key == key) {
            return static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (EqualsIgnoringAsciiCase(members[i].json_key, key)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

Result<std::vector<Row>> DecodeRecords(const Layout& layout, std::span<const Record> records) {
    return Decode(layout, records);
}

Result<std::vector<Row>> DecodeRecords(
    const Layout& layout, std::span<const std::reference_wrapper<const Record>> records) {
    return Decode(layout, records);
}

}  // namespace tarnwick
