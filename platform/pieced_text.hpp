#pragma once

// A text kept in the pieces it arrived in, and a reader that takes the pieces once, in order.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_budget.hpp"

namespace tarnwick {

// A large response body is kept as pieces of about 1 MiB rather than one string: grown chunk by
// chunk one string would copy itself at every doubling, and joined at the end it would be held
// twice while the join runs. A small text is one piece.
class PiecedText {
  public:
    // Implicit: a whole text is a text of one piece.
    PiecedText() = default;
    PiecedText(std::string text);
    PiecedText(const char* text) : PiecedText(std::string(text)) {}
    // A copy is not counted against the original's budget.
    PiecedText(const PiecedText& other) : pieces_(other.pieces_), size_(other.size_) {}
    PiecedText& operator=(const PiecedText& other) {
        if (this != &other) {
            pieces_ = other.pieces_;
            size_ = other.size_;
            hold_.reset();
        }
        return *this;
    }
    PiecedText(PiecedText&&) noexcept = default;
    PiecedText& operator=(PiecedText&&) noexcept = default;
    ~PiecedText() = default;

    // Counts the text against a budget from now on: its bytes, taken by whoever received them,
    // are given back as a reader lets each piece go, and the rest when the text goes.
    void CountAgainst(std::shared_ptr<BudgetHold> hold) { hold_ = std::move(hold); }

    // Adds `chunk` after the text.
    void Append(std::string_view chunk);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The whole text in one string.
    std::string Joined() const;

    friend bool operator==(const PiecedText& text, std::string_view other);

  private:
    friend class PiecedTextReader;

    std::vector<std::string> pieces_;
    std::size_t size_ = 0;
    std::shared_ptr<BudgetHold> hold_;
};

// Reads a text a piece at a time, letting each piece go as soon as the next is asked for, so that
// a reader that turns a large body into something else holds only the part not yet read beside
// what it has made.
class PiecedTextReader {
  public:
    explicit PiecedTextReader(PiecedText text)
        : pieces_(std::move(text.pieces_)), hold_(std::move(text.hold_)) {}

    // The next piece, whole; empty at the end. The view holds until the next call, which lets
    // its piece go.
    std::string_view Next();

  private:
    std::vector<std::string> pieces_;
    std::size_t next_ = 0;  // the piece after the one last given
    std::shared_ptr<BudgetHold> hold_;
};

}  // namespace tarnwick
