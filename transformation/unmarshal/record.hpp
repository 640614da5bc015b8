#pragma once

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarnwick {

struct RecordValue;

// An XML element read into its named values: child element names, "-attribute" names and "#text",
// each name once, in the order the names were first met.
//
// The values sit side by side in one vector, not in a tree of nodes: an item of a response has a
// dozen or two names, so a look-up that walks them costs less than allocating a node per name.
class Record {
  public:
    using Entry = std::pair<std::string, RecordValue>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    // Defined below RecordValue, which an entry holds.
    inline iterator begin();
    inline iterator end();
    inline const_iterator begin() const;
    inline const_iterator end() const;
    inline bool empty() const;
    inline std::size_t size() const;
    inline void reserve(std::size_t count);

    inline iterator find(std::string_view key);
    inline const_iterator find(std::string_view key) const;
    inline std::size_t count(std::string_view key) const;
    // Throws std::out_of_range when the key is absent.
    inline RecordValue& at(std::string_view key);
    inline const RecordValue& at(std::string_view key) const;

    // The value under `key`, added empty at the end when absent; the flag says whether it was.
    inline std::pair<iterator, bool> try_emplace(std::string_view key);
    inline std::pair<iterator, bool> emplace(std::string_view key, RecordValue value);
    inline std::pair<iterator, bool> insert_or_assign(std::string_view key, RecordValue value);
    inline RecordValue& operator[](std::string_view key);

  private:
    std::vector<Entry> entries_;
};

// The values of a name that occurs more than once in one element, in document order.
using RecordList = std::vector<RecordValue>;

// Text, a nested record, or a list. Every leaf is text exactly as written in the document.
struct RecordValue {
    std::variant<std::string, Record, RecordList> value;

    bool IsText() const { return std::holds_alternative<std::string>(value); }
    bool IsRecord() const { return std::holds_alternative<Record>(value); }
    bool IsList() const { return std::holds_alternative<RecordList>(value); }
    const std::string& Text() const { return std::get<std::string>(value); }
    const Record& AsRecord() const { return std::get<Record>(value); }
    Record& AsRecord() { return std::get<Record>(value); }
    const RecordList& AsList() const { return std::get<RecordList>(value); }
    RecordList& AsList() { return std::get<RecordList>(value); }
};

Record::iterator Record::begin() {
    return entries_.begin();
}
Record::iterator Record::end() {
    return entries_.end();
}
Record::const_iterator Record::begin() const {
    return entries_.begin();
}
Record::const_iterator Record::end() const {
    return entries_.end();
}
bool Record::empty() const {
    return entries_.empty();
}
std::size_t Record::size() const {
    return entries_.size();
}
void Record::reserve(std::size_t count) {
    entries_.reserve(count);
}

std::size_t Record::count(std::string_view key) const {
    return find(key) == end() ? 0 : 1;
}

Record::iterator Record::find(std::string_view key) {
    iterator entry = entries_.begin();
    while (entry != entries_.end() && entry->first != key) {
        ++entry;
    }
    return entry;
}

Record::const_iterator Record::find(std::string_view key) const {
    const_iterator entry = entries_.begin();
    while (entry != entries_.end() && entry->first != key) {
        ++entry;
    }
    return entry;
}

RecordValue& Record::at(std::string_view key) {
    const iterator entry = find(key);
    if (entry == end()) {
        throw std::out_of_range("record has no such key");
    }
    return entry->second;
}

const RecordValue& Record::at(std::string_view key) const {
    const const_iterator entry = find(key);
    if (entry == end()) {
        throw std::out_of_range("record has no such key");
    }
    return entry->second;
}

std::pair<Record::iterator, bool> Record::try_emplace(std::string_view key) {
    const iterator entry = find(key);
    if (entry != end()) {
        return {entry, false};
    }
    entries_.emplace_back(std::string(key), RecordValue{});
    return {std::prev(entries_.end()), true};
}

std::pair<Record::iterator, bool> Record::emplace(std::string_view key, RecordValue value) {
    const iterator entry = find(key);
    if (entry != end()) {
        return {entry, false};
    }
    entries_.emplace_back(std::string(key), std::move(value));
    return {std::prev(entries_.end()), true};
}

std::pair<Record::iterator, bool> Record::insert_or_assign(std::string_view key,
                                                           RecordValue value) {
    const iterator entry = find(key);
    if (entry != end()) {
        entry->second = std::move(value);
        return {entry, false};
    }
    entries_.emplace_back(std::string(key), std::move(value));
    return {std::prev(entries_.end()), true};
}

RecordValue& Record::operator[](std::string_view key) {
    return try_emplace(key).first->second;
}

// One parsed response: its service and its records in document order.
struct ParsedData {
    std::string ServiceName;
    std::vector<Record> Body;
};

}  // namespace tarnwick
