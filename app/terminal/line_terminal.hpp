#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/terminal/custom_terminal.hpp"
#include "platform/console/console.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// A line editor over a console in raw mode: it shows a prompt, echoes what is typed, and lets the
// user edit the line before Enter. Keys: Backspace, Delete, Left/Right (and Ctrl-B/Ctrl-F),
// Home/End (and Ctrl-A/Ctrl-E), Ctrl-U (erase to the start), Ctrl-K (erase to the end),
// Ctrl-W (erase the word before the cursor). Ctrl-C, or Ctrl-D on an empty line, ends input.
// Output written through it has every line feed sent as carriage return plus line feed, since
// the console does no output processing in raw mode.
class LineTerminal final : public CustomTerminal {
  public:
    struct Options {
        std::string prompt = ">";
        int columns = 80;  // where long lines wrap; the editor never needs the height
        bool echo = true;
    };

    // Reads keystrokes from and writes to the console behind `handle`, which the caller has put
    // into raw mode.
    LineTerminal(console::ConsoleHandle handle, Options options);
    explicit LineTerminal(console::ConsoleHandle handle) : LineTerminal(handle, Options{}) {}

    Result<std::string> ReadLine() override;
    Result<std::size_t> Write(std::string_view text) override;

  private:
    enum class KeyKind {
        text,
        enter,
        backspace,
        erase_forward,
        left,
        right,
        home,
        end,
        erase_to_start,
        erase_to_end,
        erase_word,
        interrupt,
        end_of_input,
        ignored,
    };
    struct Key {
        KeyKind kind = KeyKind::ignored;
        std::string text;  // the bytes of one character, for KeyKind::text
    };

    Result<char> NextByte();
    Result<Key> NextKey();
    Result<Key> EscapeSequence();

    // Applies one key to the line; true when the line is complete.
    bool Apply(const Key& key);

    // Screen bookkeeping: cells are counted from the start of the prompt.
    std::size_t CellsOf(std::size_t bytes) const;
    std::size_t PreviousCharStart(std::size_t at) const;
    std::size_t NextCharEnd(std::size_t at) const;
    void MoveCursorTo(std::size_t cell);
    void ShowCells(std::string_view text);
    void RedrawFrom(std::size_t byte_position, std::size_t erased_cells);
    void EraseRange(std::size_t from, std::size_t to);
    Status Flush();

    console::ConsoleHandle handle_;
    Options options_;
    std::size_t prompt_cells_;

    std::string pending_;  // keystroke bytes read but not yet used
    std::size_t pending_used_ = 0;

    std::string line_;
    std::size_t position_ = 0;  // byte offset of the cursor in line_
    std::size_t cursor_cell_ = 0;
    std::string screen_;  // output waiting for Flush()
};

}  // namespace tarnwick
