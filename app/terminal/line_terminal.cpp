/*
 * Edits one line of input on a raw console. ReadLine loops over keys: bytes are read in blocks,
 * decoded into one key and applied to the line, and the resulting screen output is sent in a
 * single write. The line is held as UTF-8 bytes with a byte offset for the editing position, while
 * the screen is tracked in cells counted from the start of the prompt, so each edit has to keep
 * the two in step. A character is counted as one cell wide.
 */
#include "app/terminal/line_terminal.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace tarnwick {
namespace {

constexpr char kCtrlA = 0x01;
constexpr char kCtrlB = 0x02;
constexpr char kCtrlC = 0x03;
constexpr char kCtrlD = 0x04;
constexpr char kCtrlE = 0x05;
constexpr char kCtrlF = 0x06;
constexpr char kBackspace = 0x08;
constexpr char kTab = 0x09;
constexpr char kCtrlK = 0x0b;
constexpr char kCarriageReturn = 0x0d;
constexpr char kCtrlU = 0x15;
constexpr char kCtrlW = 0x17;
constexpr char kEscape = 0x1b;
constexpr char kDelete = 0x7f;

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character, which is how
// characters and cells are counted here.
bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

// The byte count of a UTF-8 character that starts with `lead`.
std::size_t Utf8Length(char lead) {
    auto byte = static_cast<unsigned char>(lead);
    if (byte >= 0xf0 && byte < 0xf8) {
        return 4;
    }
    if (byte >= 0xe0) {
        return byte < 0xf0 ? 3 : 1;
    }
    if (byte >= 0xc0) {
        return 2;
    }
    return 1;
}

// How a character of the line is shown: a tab takes one cell, as a blank.
std::string Shown(std::string_view text) {
    std::string shown(text);
    for (char& byte : shown) {
        if (byte == kTab) {
            byte = ' ';
        }
    }
    return shown;
}

}  // namespace

LineTerminal::LineTerminal(console::ConsoleHandle handle, Options options)
    : handle_(handle), options_(std::move(options)) {
    // Zero columns would make the row arithmetic divide by zero, so counts under 1 fall back to
    // 80.
    if (options_.columns < 1) {
        options_.columns = 80;
    }
    prompt_cells_ = 0;
    for (char byte : options_.prompt) {
        prompt_cells_ += IsContinuationByte(byte) ? 0 : 1;
    }
}

// Goes straight to the console without changing the cell count, which ReadLine starts again from
// zero at the prompt; text written before it should therefore end in a line feed.
Result<std::size_t> LineTerminal::Write(std::string_view text) {
    std::string converted;
    converted.reserve(text.size() + 8);
    for (char byte : text) {
        if (byte == '\n') {
            converted += '\r';
        }
        converted += byte;
    }
    Result<std::size_t> written = console::WriteBytes(handle_, converted);
    if (!written) {
        return written.error();
    }
    // Reports the caller's bytes, not the added carriage returns: "a\n" sends 3 bytes and returns
    // 2.
    return text.size();
}

Result<std::string> LineTerminal::ReadLine() {
    // Only the line and screen state start afresh. Pending keystrokes are kept across calls, so
    // that a line typed ahead is used by the next read.
    line_.clear();
    position_ = 0;
    cursor_cell_ = 0;
    screen_.clear();
    ShowCells(options_.prompt);
    if (Status flushed = Flush(); !flushed) {
        return flushed.error();
    }
    for (;;) {
        Result<Key> key = NextKey();
        if (!key) {
            return key.error();
        }
        // Both cases end input here, before Apply, which treats Ctrl-D as a forward erase and so
        // gets it only when the line has text.
        if (key->kind == KeyKind::interrupt ||
            (key->kind == KeyKind::end_of_input && line_.empty())) {
            screen_ += "\r\n";
            (void)Flush();
            return console::EndOfInput();
        }
        bool complete = Apply(*key);
        if (Status flushed = Flush(); !flushed) {
            return flushed.error();
        }
        if (complete) {
            return std::exchange(line_, {});
        }
    }
}

// Refills only when all bytes read so far have been handed out. The byte just returned stays in
// the buffer, which is what lets a caller put it back by stepping pending_used_ down by one.
Result<char> LineTerminal::NextByte() {
    if (pending_used_ == pending_.size()) {
        pending_.clear();
        pending_used_ = 0;
        std::array<char, 256> buffer{};
        Result<std::size_t> count = console::ReadBytes(handle_, buffer);
        if (!count) {
            return count.error();
        }
        if (*count == 0) {
            return console::EndOfInput();
        }
        pending_.assign(buffer.data(), *count);
    }
    return pending_[pending_used_++];
}

Result<LineTerminal::Key> LineTerminal::NextKey() {
    Result<char> first = NextByte();
    if (!first) {
        return first.error();
    }
    char byte = *first;
    switch (byte) {
        case kCarriageReturn:
            return Key{KeyKind::enter, {}};
        case kBackspace:
        case kDelete:
            return Key{KeyKind::backspace, {}};
        case kCtrlA:
            return Key{KeyKind::home, {}};
        case kCtrlE:
            return Key{KeyKind::end, {}};
        case kCtrlB:
            return Key{KeyKind::left, {}};
        case kCtrlF:
            return Key{KeyKind::right, {}};
        case kCtrlU:
            return Key{KeyKind::erase_to_start, {}};
        case kCtrlK:
            return Key{KeyKind::erase_to_end, {}};
        case kCtrlW:
            return Key{KeyKind::erase_word, {}};
        case kCtrlC:
            return Key{KeyKind::interrupt, {}};
        case kCtrlD:
            return Key{KeyKind::end_of_input, {}};
        case kTab:
            return Key{KeyKind::text, std::string(1, kTab)};
        case kEscape:
            return EscapeSequence();
        default:
            break;
    }
    // The remaining control bytes, a line feed among them, are dropped so that they reach neither
    // the line nor the screen.
    if (static_cast<unsigned char>(byte) < 0x20) {
        return Key{KeyKind::ignored, {}};
    }
    std::string character(1, byte);
    // For example, 0xc3 announces two bytes: followed by 0xa9 the pair is one character, but
    // followed by 'a' the character ends after one byte and 'a' becomes the next key.
    for (std::size_t length = Utf8Length(byte); character.size() < length;) {
        Result<char> more = NextByte();
        if (!more) {
            return more.error();
        }
        if (!IsContinuationByte(*more)) {
            --pending_used_;  // not part of this character: keep it for the next key
            break;
        }
        character += *more;
    }
    return Key{KeyKind::text, std::move(character)};
}

// The keys that terminals send as escape sequences: arrows, Home, End, Delete.
Result<LineTerminal::Key> LineTerminal::EscapeSequence() {
    Result<char> introducer = NextByte();
    if (!introducer) {
        return introducer.error();
    }
    // A lone Escape is noticed only when the next byte arrives; that byte is put back and handled
    // as a key of its own.
    if (*introducer != '[' && *introducer != 'O') {
        --pending_used_;
        return Key{KeyKind::ignored, {}};
    }
    std::string parameters;
    for (;;) {
        Result<char> byte = NextByte();
        if (!byte) {
            return byte.error();
        }
        auto code = static_cast<unsigned char>(*byte);
        // A byte from 0x40 to 0x7e ends the sequence, and those before it are collected as
        // parameters. ESC [ 3 ~ collects "3" and becomes erase_forward. The letters act whatever
        // the parameters are, so ESC [ C and ESC [ 1;5C both move right.
        if (code >= 0x40 && code <= 0x7e) {
            switch (*byte) {
                case 'C':
                    return Key{KeyKind::right, {}};
                case 'D':
                    return Key{KeyKind::left, {}};
                case 'H':
                    return Key{KeyKind::home, {}};
                case 'F':
                    return Key{KeyKind::end, {}};
                case '~':
                    if (parameters == "1" || parameters == "7") {
                        return Key{KeyKind::home, {}};
                    }
                    if (parameters == "4" || parameters == "8") {
                        return Key{KeyKind::end, {}};
                    }
                    if (parameters == "3") {
                        return Key{KeyKind::erase_forward, {}};
                    }
                    return Key{KeyKind::ignored, {}};
                default:
                    return Key{KeyKind::ignored, {}};
            }
        }
        // Bounds the collected text: with 17 bytes held, one more that does not end the sequence
        // gives it up.
        if (parameters.size() > 16) {
            return Key{KeyKind::ignored, {}};  // not a key this editor knows
        }
        parameters += *byte;
    }
}

bool LineTerminal::Apply(const Key& key) {
    switch (key.kind) {
        case KeyKind::text:
            line_.insert(position_, key.text);
            position_ += key.text.size();
            if (!options_.echo) {
                return false;
            }
            // At the end of the line nothing has to shift, so the new character alone is shown; an
            // insertion further left redraws from the inserted text on.
            if (position_ == line_.size()) {
                ShowCells(key.text);
            } else {
                RedrawFrom(position_ - key.text.size(), 0);
            }
            return false;
        case KeyKind::enter:
            // The cursor may be in the middle of a wrapped line, so it first goes to the end;
            // otherwise later output would land on top of the typed text.
            MoveCursorTo(prompt_cells_ + CellsOf(line_.size()));
            screen_ += "\r\n";
            return true;
        case KeyKind::backspace:
            if (position_ > 0) {
                EraseRange(PreviousCharStart(position_), position_);
            }
            return false;
        case KeyKind::erase_forward:
        case KeyKind::end_of_input:  // Ctrl-D on a line that has text deletes under the cursor
            if (position_ < line_.size()) {
                EraseRange(position_, NextCharEnd(position_));
            }
            return false;
        case KeyKind::left:
            position_ = PreviousCharStart(position_);
            MoveCursorTo(prompt_cells_ + CellsOf(position_));
            return false;
        case KeyKind::right:
            position_ = NextCharEnd(position_);
            MoveCursorTo(prompt_cells_ + CellsOf(position_));
            return false;
        case KeyKind::home:
            position_ = 0;
            MoveCursorTo(prompt_cells_);
            return false;
        case KeyKind::end:
            position_ = line_.size();
            MoveCursorTo(prompt_cells_ + CellsOf(position_));
            return false;
        case KeyKind::erase_to_start:
            EraseRange(0, position_);
            return false;
        case KeyKind::erase_to_end:
            EraseRange(position_, line_.size());
            return false;
        case KeyKind::erase_word: {
            // Skips the blanks before the cursor, then the word itself: with the cursor at the end
            // of "ab cd  " the range is 3 to 7 and "ab " remains. Only the space separates words,
            // so a tab is part of one.
            std::size_t start = position_;
            while (start > 0 && line_[start - 1] == ' ') {
                --start;
            }
            while (start > 0 && line_[start - 1] != ' ') {
                --start;
            }
            EraseRange(start, position_);
            return false;
        }
        case KeyKind::interrupt:
        case KeyKind::ignored:
            return false;
    }
    return false;
}

// Counts the characters that start within the first `bytes` bytes: in "éa" 2 bytes give 1 cell and
// 3 bytes give 2.
std::size_t LineTerminal::CellsOf(std::size_t bytes) const {
    std::size_t cells = 0;
    for (std::size_t i = 0; i < bytes && i < line_.size(); ++i) {
        cells += IsContinuationByte(line_[i]) ? 0 : 1;
    }
    return cells;
}

std::size_t LineTerminal::PreviousCharStart(std::size_t at) const {
    if (at == 0) {
        return 0;
    }
    --at;
    while (at > 0 && IsContinuationByte(line_[at])) {
        --at;
    }
    return at;
}

std::size_t LineTerminal::NextCharEnd(std::size_t at) const {
    if (at >= line_.size()) {
        return line_.size();
    }
    ++at;
    while (at < line_.size() && IsContinuationByte(line_[at])) {
        ++at;
    }
    return at;
}

// Changes the row first, then sets the column from the left edge. With 80 columns, going from cell
// 85 to cell 3 sends one row up, a carriage return and three cells right.
void LineTerminal::MoveCursorTo(std::size_t cell) {
    if (!options_.echo) {
        return;
    }
    auto columns = static_cast<std::size_t>(options_.columns);
    std::size_t from_row = cursor_cell_ / columns;
    std::size_t to_row = cell / columns;
    if (to_row > from_row) {
        screen_ += fmt::format("\x1b[{}B", to_row - from_row);
    } else if (to_row < from_row) {
        screen_ += fmt::format("\x1b[{}A", from_row - to_row);
    }
    if (cell % columns != cursor_cell_ % columns || to_row != from_row) {
        screen_ += '\r';
        // Terminals take a count of 0 as 1, so column 0 relies on the carriage return alone.
        if (cell % columns > 0) {
            screen_ += fmt::format("\x1b[{}C", cell % columns);
        }
    }
    cursor_cell_ = cell;
}

// Writes characters at the cursor. A terminal leaves the cursor on the last column after filling
// a row, so the editor moves it to the next row itself to keep its count right.
void LineTerminal::ShowCells(std::string_view text) {
    std::string shown = Shown(text);
    auto columns = static_cast<std::size_t>(options_.columns);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        screen_ += shown[i];
        // The count advances once for each character, at its last byte, so that a row break never
        // falls between the bytes of one.
        bool last_byte_of_character = i + 1 == shown.size() || !IsContinuationByte(shown[i + 1]);
        if (last_byte_of_character) {
            ++cursor_cell_;
            if (cursor_cell_ % columns == 0) {
                screen_ += "\r\n";
            }
        }
    }
}

// Shows the line again from `byte_position`, blanks the `erased_cells` that it no longer covers,
// and puts the cursor back at the editing position.
void LineTerminal::RedrawFrom(std::size_t byte_position, std::size_t erased_cells) {
    if (!options_.echo) {
        return;
    }
    MoveCursorTo(prompt_cells_ + CellsOf(byte_position));
    ShowCells(std::string_view(line_).substr(byte_position));
    ShowCells(std::string(erased_cells, ' '));
    MoveCursorTo(prompt_cells_ + CellsOf(position_));
}

void LineTerminal::EraseRange(std::size_t from, std::size_t to) {
    if (from >= to) {
        return;
    }
    // Counted before the erase, because CellsOf reads the line as it stands.
    std::size_t erased_cells = CellsOf(to) - CellsOf(from);
    line_.erase(from, to - from);
    // Callers erase either up to the cursor or from it on, and in both cases the cursor belongs at
    // `from` afterwards.
    position_ = from;
    RedrawFrom(from, erased_cells);
}

Status LineTerminal::Flush() {
    if (screen_.empty()) {
        return kOk;
    }
    Result<std::size_t> written = console::WriteBytes(handle_, screen_);
    // Cleared after a failed write too, so that a later flush does not send the same output again.
    screen_.clear();
    if (!written) {
        return written.error();
    }
    return kOk;
}

}  // namespace tarnwick
