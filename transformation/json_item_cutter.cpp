/*
 * Splits a JSON body that arrives in pieces into batches of whole items and the text left around
 * them. Cut passes the rest of its text to the function for the current state, which reports how
 * much it consumed and may change the state or set a stop. Progress lives in members, even a
 * half-read string or a pending escape, so a piece may end anywhere. Once a batch is full, the
 * caller takes CloseBatch's text and calls ClearBatch before cutting on.
 */
#include "transformation/json_item_cutter.hpp"

#include <algorithm>

namespace tarnwick {
namespace {

// The raw text of the "data" key after its opening quote.
constexpr std::string_view kDataKey = "data\"";

bool IsSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Where a string's text from `at` on ends or has an escape: its closing quote, its first
// backslash, or the end of `text`. Most of an item is strings, and most strings have no escape,
// so a search for the quote does nearly all the cutting.
std::size_t StringEndOrEscape(std::string_view text, std::size_t at) {
    const std::size_t quote = std::min(text.find('"', at), text.size());
    const std::size_t backslash = text.substr(0, quote).find('\\', at);
    return std::min(quote, backslash);
}

}  // namespace

std::size_t JsonItemCutter::Cut(std::string_view text) {
    stop_ = Stop::none;
    std::size_t read = 0;
    while (read < text.size() && stop_ == Stop::none) {
        const std::string_view rest = text.substr(read);
        switch (state_) {
            case State::outside:
                read += CutOutside(rest);
                break;
            case State::in_item:
                read += CutItem(rest);
                break;
            default:
                read += CutBetweenItems(rest);
                break;
        }
    }
    return read;
}

std::size_t JsonItemCutter::ThroughString(std::string_view text, std::size_t at) {
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (escaped_) {
            escaped_ = false;
        } else if (c == '\\') {
            escaped_ = true;
        } else if (c == '"') {
            in_string_ = false;
            return at + 1;
        } else {
            // One less than the position found, because the loop's ++at follows: in abc" read from
            // 0 the quote is at 3, so `at` becomes 2, then 3, and the next round returns 4.
            at = StringEndOrEscape(text, at) - 1;
        }
    }
    return at;
}

std::string_view JsonItemCutter::CloseBatch() {
    // The bracket goes into the batch itself, so ClearBatch must run before more is cut, or later
    // items would land behind the closed array.
    batch_ += ']';
    batch_.append(kBatchPadding, ' ');
    return batch_;
}

void JsonItemCutter::ClearBatch() {
    batch_.assign("[");
    batch_items_ = 0;
}

std::size_t JsonItemCutter::CutOutside(std::string_view text) {
    std::size_t at = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (in_string_) {
            const std::size_t end = ThroughString(text, at);
            // At most kDataKey's five bytes are kept, over however many pieces the string spans.
            // The closing quote counts: "data" gives data" and matches, "data2" gives data2 and
            // does not.
            const std::size_t head_room =
                kDataKey.size() - std::min(kDataKey.size(), string_head_.size());
            string_head_.append(text.substr(at, std::min(end - at, head_room)));
            if (!in_string_ && depth_ == 1 && top_is_object_) {
                data_key_ = string_head_ == kDataKey ? DataKey::string : DataKey::no;
            }
            at = end - 1;
            continue;
        }
        if (IsSpace(c)) {
            continue;
        }
        // Decided before NoteEnvelopeCharacter, which changes depth_ and data_key_ for this same
        // bracket.
        const bool opens_items = c == '[' && ((depth_ == 0 && !top_seen_) ||
                                              (depth_ == 1 && data_key_ == DataKey::colon));
        NoteEnvelopeCharacter(c);
        if (opens_items) {
            remains_.append(text.substr(0, at + 1));
            state_ = State::before_item;
            return at + 1;
        }
    }
    remains_.append(text);
    return text.size();
}

void JsonItemCutter::NoteEnvelopeCharacter(char c) {
    if (depth_ == 0 && !top_seen_) {
        top_seen_ = true;
        top_is_object_ = c == '{';
    }
    // Only a colon after the string keeps the key alive, so "data" as a value, followed by a comma
    // or a brace, opens nothing.
    data_key_ = c == ':' && data_key_ == DataKey::string ? DataKey::colon : DataKey::no;
    switch (c) {
        case '"':
            in_string_ = true;
            string_head_.clear();
            break;
        case '{':
        case '[':
            ++depth_;
            break;
        case '}':
        case ']':
            depth_ -= depth_ > 0 ? 1 : 0;
            break;
        default:
            break;
    }
}

std::size_t JsonItemCutter::CutBetweenItems(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsSpace(text[at])) {
        ++at;
    }
    if (at == text.size()) {
        return at;
    }
    const char c = text[at];
    if (c == ']' && state_ != State::after_comma) {
        // The items array ends: the envelope goes on after it, one level down.
        state_ = State::outside;
        NoteEnvelopeCharacter(c);
        remains_ += c;
        return at + 1;
    }
    if (c == ',' && state_ == State::after_item) {
        state_ = State::after_comma;
        return at + 1;
    }
    if (c == '{' && state_ != State::after_item) {
        // The body's own commas are not copied, so a batch that starts in the middle of the array
        // gets no leading comma.
        if (batch_items_ > 0) {
            batch_ += ',';
        }
        ++batch_items_;
        state_ = State::in_item;
        item_depth_ = 0;
        in_string_ = false;
        escaped_ = false;
        return at;  // the item's text starts with its brace
    }
    stop_ = state_ == State::after_item || c == ']' ? Stop::out_of_place : Stop::not_an_object;
    stop_character_ = c;
    return at;
}

std::size_t JsonItemCutter::CutItem(std::string_view text) {
    std::size_t at = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (in_string_) {
            at = ThroughString(text, at) - 1;
            continue;
        }
        if (c == '"') {
            in_string_ = true;
        } else if (c == '{' || c == '[') {
            // Braces and brackets share one count: {"a":[1]} goes 1, 2, 1, 0 and ends at its last
            // brace. Mismatched pairs are left for the parser to refuse.
            ++item_depth_;
        } else if ((c == '}' || c == ']') && --item_depth_ == 0) {
            batch_.append(text.substr(0, at + 1));
            state_ = State::after_item;
            // Tested only when an item is whole, so a batch can run past batch_bytes_ but never
            // splits an item.
            if (batch_.size() >= batch_bytes_) {
                stop_ = Stop::batch_full;
            }
            return at + 1;
        }
    }
    batch_.append(text);
    return text.size();
}

}  // namespace tarnwick
