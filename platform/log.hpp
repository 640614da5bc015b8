#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace tarnwick::log {

// Writes one log entry to standard error: "YYYY/MM/DD HH:MM:SS text" in local time, ending in a
// line end (none is added when the text has one). Entries from several threads never interleave.
void Print(std::string_view text);

// Tells the log whether standard output ends in an unfinished line (a progress display). While
// it does, the next entry first ends that line, so that the entry starts on a line of its own.
void SetOutputLineOpen(bool open);

// Writes to standard output a piece of a display that rewrites one line in place (a progress
// line), in turn with the log's entries. `piece` is told whether an entry was written since the
// display's last piece: that entry stands below the line the display was rewriting, so the
// display starts afresh where the cursor now is. `leaves_line_open` says whether the piece ends in
// an unfinished line, as for SetOutputLineOpen.
void WriteDisplay(const std::function<std::string(bool entry_written_since)>& piece,
                  bool leaves_line_open);

// Writes `line` and a line end to standard output, as a notice for the user, never inside a
// progress display: an unfinished line is ended first, and the display then goes on below it.
void PrintOutputLine(std::string_view line);

// Writes the entry and ends the process with status 1.
[[noreturn]] void Fatal(std::string_view text);

// The local date and time as "YYYY/MM/DD HH:MM:SS".
std::string Stamp();

// Whether standard output is a terminal, as it was when first asked: only then may what is
// written to it carry colour or cursor sequences.
bool OutputIsTerminal();

}  // namespace tarnwick::log
