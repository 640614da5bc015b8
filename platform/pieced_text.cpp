#include "platform/pieced_text.hpp"

#include <algorithm>
#include <utility>

namespace tarnwick {
namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

}  // namespace

PiecedText::PiecedText(std::string text) : size_(text.size()) {
    if (!text.empty()) {
        pieces_.push_back(std::move(text));
    }
}

void PiecedText::Append(std::string_view chunk) {
    // The first piece grows as a string does up to a piece's size, so that a small body takes
    // little room; from then on each piece is reserved whole and filled.
    if (pieces_.empty() || (pieces_.back().capacity() >= kPieceBytes &&
                            pieces_.back().capacity() - pieces_.back().size() < chunk.size())) {
        std::string& piece = pieces_.emplace_back();
        if (pieces_.size() > 1) {
            piece.reserve(std::max(kPieceBytes, chunk.size()));
        }
    }
    pieces_.back() += chunk;
    size_ += chunk.size();
}

std::string PiecedText::Joined() const {
    std::string joined;
    joined.reserve(size_);
    for (const std::string& piece : pieces_) {
        joined += piece;
    }
    return joined;
}

bool operator==(const PiecedText& text, std::string_view other) {
    if (text.size_ != other.size()) {
        return false;
    }
    for (const std::string& piece : text.pieces_) {
        if (other.substr(0, piece.size()) != std::string_view(piece)) {
            return false;
        }
        other.remove_prefix(piece.size());
    }
    return true;
}

std::string_view PiecedTextReader::Next() {
    if (next_ > 0) {
        if (hold_) {
            hold_->Release(pieces_[next_ - 1].size());
        }
        std::string().swap(pieces_[next_ - 1]);  // assigning an empty string would keep the room
    }
    while (next_ < pieces_.size() && pieces_[next_].empty()) {
        ++next_;
    }
    if (next_ == pieces_.size()) {
        return {};
    }
    return pieces_[next_++];
}

}  // namespace tarnwick
