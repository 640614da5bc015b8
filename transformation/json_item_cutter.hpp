#pragma once

// Cuts the items out of an Insights answer's body as it goes by, so that a fast parser can read
// them a batch at a time while the rest of the body, small, is read as before.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick {

// Room kept after a batch's text for a parser that reads a few bytes past the end.
inline constexpr std::size_t kBatchPadding = 64;

// The items arrays are the body's top-level array, or the array under "data" in a top-level
// object. Their items are cut out whole and joined into batches, each one JSON array; what is
// left of the body (the envelope with each items array as "[]") is kept as its remains. The
// cutter only follows strings, nesting and the items array's commas: whether an item is JSON is
// for the batch's parser to say, and whether the remains are is for theirs. A "data" key
// written with escapes is not recognised: its array stays in the remains, whole.
class JsonItemCutter {
  public:
    // Why Cut stopped before the end of its text.
    enum class Stop { none, batch_full, not_an_object, out_of_place };

    explicit JsonItemCutter(std::size_t batch_bytes) : batch_bytes_(batch_bytes) {}

    // Reads on through `text`, the next part of the body, and says how much of it was read. It
    // stops early when a batch is full, at an item that is not an object (its first character
    // unread, see Stop), and at a character out of place between items.
    std::size_t Cut(std::string_view text);
    Stop stop() const { return stop_; }
    char stop_character() const { return stop_character_; }

    // The items cut since the last batch: their count, and their text as a JSON array followed
    // by kBatchPadding spaces (CloseBatch) until ClearBatch.
    std::size_t BatchItems() const { return batch_items_; }
    std::string_view CloseBatch();
    void ClearBatch();

    const std::string& remains() const { return remains_; }

  private:
    enum class State { outside, before_item, after_item, after_comma, in_item };

    std::size_t CutOutside(std::string_view text);
    std::size_t CutBetweenItems(std::string_view text);
    std::size_t CutItem(std::string_view text);
    // Reads on through a string from `at`, within it; returns where the string ended (after its
    // closing quote) or the end of `text`.
    std::size_t ThroughString(std::string_view text, std::size_t at);
    void NoteEnvelopeCharacter(char c);

    std::size_t batch_bytes_;
    State state_ = State::outside;
    Stop stop_ = Stop::none;
    char stop_character_ = 0;

    // Outside the items: nesting, strings, and where an items array may open.
    std::size_t depth_ = 0;
    bool top_seen_ = false;
    bool top_is_object_ = false;
    bool in_string_ = false;  // within an item too
    bool escaped_ = false;
    std::string string_head_;  // the first bytes of a string outside the items, as written
    enum class DataKey { no, string, colon } data_key_ = DataKey::no;
    std::string remains_;

    // Within an item.
    std::size_t item_depth_ = 0;
    std::string batch_ = "[";
    std::size_t batch_items_ = 0;
};

}  // namespace tarnwick
