#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace tarnwick {

// The line terminal as the prompts see it.
class CustomTerminal {
  public:
    virtual ~CustomTerminal() = default;

    // Shows the prompt, lets the user type and edit one line, and returns it without its end.
    // Ctrl-C, or Ctrl-D on an empty line, gives an error of kind end_of_input.
    virtual Result<std::string> ReadLine() = 0;

    // Writes text to the console; returns the count of bytes written.
    virtual Result<std::size_t> Write(std::string_view text) = 0;
};

}  // namespace tarnwick
