/*
 * Routes a notice by the stream's address: std::cout goes through the log, any other stream is
 * written directly.
 */
#include "transformation/notice_line.hpp"

#include <iostream>

#include "platform/log.hpp"

namespace tarnwick {

void WriteNoticeLine(std::ostream& notices, std::string_view line) {
    if (&notices == &std::cout) {
        log::PrintOutputLine(line);
    } else {
        notices << line << '\n';
        notices.flush();
    }
}

}  // namespace tarnwick
