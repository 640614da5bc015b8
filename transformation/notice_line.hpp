#pragma once

#include <ostream>
#include <string_view>

namespace tarnwick {

// Writes a reader's notice as a line of its own: on standard output never inside the progress
// line, elsewhere flushed at once.
void WriteNoticeLine(std::ostream& notices, std::string_view line);

}  // namespace tarnwick
