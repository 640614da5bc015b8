/*
 * Packs rows into large byte blocks and unpacks them again by index. Store encodes a row into a
 * scratch string, copies it to the last block with room and returns a position, which Add appends
 * to starts_ and Replace puts over an old one. Get follows that position and decodes as many
 * values as a row is wide. Pack and UnpackValue must agree on the byte format, since the bytes
 * carry no other description.
 */
#include "model/packed_rows.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <type_traits>
#include <utility>
#include <variant>

namespace tarnwick {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

template <class T>
void AppendBytes(std::string& bytes, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    // The bytes are the value's own memory representation, so they can be read back only as the
    // same type in the same build.
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T ReadBytes(const char*& at) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>);
    T value;
    // Copied rather than read through a cast pointer, because values are packed without padding
    // and may lie at any alignment.
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

void Pack(std::string& bytes, const FieldValue& value) {
    // The alternative's index takes one byte, so the variant must keep fewer than 256
    // alternatives. A text "abc" then takes 8 bytes: 1 for the index, 4 for the length and 3 for
    // the characters.
    bytes += static_cast<char>(value.index());
    std::visit(
        [&]<class T>(const T& held) {
            if constexpr (std::is_same_v<T, std::string>) {
                AppendBytes(bytes, static_cast<std::uint32_t>(held.size()));
                bytes += held;
            } else if constexpr (std::is_same_v<T, Stamp>) {
                // One byte tells whether a time is set; an unset one has no further bytes, and
                // Unpack relies on this.
                bytes += static_cast<char>(held.has_value());
                if (held) {
                    AppendBytes(bytes, *held);
                }
            } else if constexpr (!std::is_same_v<T, std::monostate>) {
                AppendBytes(bytes, held);
            }
        },
        value);
}

template <class T>
T Unpack(const char*& at) {
    if constexpr (std::is_same_v<T, Stamp>) {
        const bool set = *at++ != 0;
        return set ? Stamp{ReadBytes<Stamp::value_type>(at)} : Stamp{};
    } else if constexpr (std::is_same_v<T, std::monostate>) {
        return T{};
    } else {
        return ReadBytes<T>(at);
    }
}

// Reads into `value` the value whose alternative index `index` names, from `at` on. A text read
// over a text takes its room: rows are read one after another into the same room.
template <std::size_t I = 0>
void UnpackAlternative(std::size_t index, const char*& at, FieldValue& value) {
    // Turns the run-time index into a compile-time one by trying the alternatives in turn. The
    // last is taken without a test, so the index must come from Pack.
    if constexpr (I + 1 < std::variant_size_v<FieldValue>) {
        if (index != I) {
            UnpackAlternative<I + 1>(index, at, value);
            return;
        }
    }
    using T = std::variant_alternative_t<I, FieldValue>;
    if constexpr (std::is_same_v<T, std::string>) {
        const auto size = ReadBytes<std::uint32_t>(at);
        std::string& text = value.index() == I ? std::get<I>(value) : value.template emplace<I>();
        text.assign(at, size);
        at += size;
    } else {
        value.template emplace<I>(Unpack<T>(at));
    }
}

void UnpackValue(const char*& at, FieldValue& value) {
    const auto index = static_cast<std::size_t>(static_cast<unsigned char>(*at++));
    UnpackAlternative(index, at, value);
}

}  // namespace

void PackedRows::Add(const Row& row) {
    assert(starts_.empty() || row.values.size() == width_);
    width_ = row.values.size();
    starts_.push_back(Store(row));
}

void PackedRows::Replace(std::size_t i, const Row& row) {
    assert(row.values.size() == width_);
    // The new bytes go to the end of the blocks and only the position changes, so the other rows
    // stay where they are.
    starts_[i] = Store(row);
}

std::uint64_t PackedRows::Store(const Row& row) {
    row_bytes_.clear();
    for (const FieldValue& value : row.values) {
        Pack(row_bytes_, value);
    }
    // The room is judged by capacity, so the append below never reallocates a block. A row larger
    // than kBlockBytes gets a block of its own size.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < row_bytes_.size()) {
        blocks_.emplace_back().reserve(std::max(kBlockBytes, row_bytes_.size()));
    }
    std::string& block = blocks_.back();
    // The block number fills the upper 32 bits and the offset the lower 32: block 2 at offset 4096
    // is (2 << 32) | 4096. Offsets must therefore stay below 4 GiB.
    const std::uint64_t start =
        (static_cast<std::uint64_t>(blocks_.size() - 1) << 32) | block.size();
    block += row_bytes_;
    return start;
}

Row PackedRows::Get(std::size_t i) const {
    Row row;
    Get(i, row);
    return row;
}

void PackedRows::Get(std::size_t i, Row& row) const {
    // Resizing keeps the values already there, so the texts of the last row read can lend their
    // room to this one.
    row.values.resize(width_);
    const char* at = blocks_[starts_[i] >> 32].data() + (starts_[i] & 0xFFFF'FFFF);
    for (FieldValue& value : row.values) {
        UnpackValue(at, value);
    }
}

}  // namespace tarnwick
