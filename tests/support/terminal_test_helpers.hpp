#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <utility>

#include "app/terminal/line_terminal.hpp"
#include "platform/console/console.hpp"
#include "tests/pty_master.hpp"

namespace tarnwick {

// A line terminal over the console side of a fresh pseudo-terminal in raw mode; the test types
// on the user side.
struct TerminalOnPty {
    testing::PtyPair pty;
    std::optional<console::RawMode> raw;
    std::optional<LineTerminal> terminal;

    TerminalOnPty() {
        Result<console::RawMode> made = console::MakeRaw(pty.Console());
        EXPECT_TRUE(made.ok());
        if (made.ok()) {
            raw.emplace(std::move(made).value());
        }
        terminal.emplace(pty.Console());
    }

    // Runs `step` (which reads from the console) with a bound on its time: if it is still
    // waiting for keys after the console wait, input is ended for it so that the test fails
    // instead of hanging.
    template <class Step>
    auto Bounded(Step step) -> decltype(step()) {
        auto running = std::async(std::launch::async, std::move(step));
        if (running.wait_for(testing::kConsoleWait) != std::future_status::ready) {
            ADD_FAILURE() << "still waiting for keys; screen so far: " << pty.User().Output();
            for (int i = 0; i < 100 && running.wait_for(std::chrono::milliseconds(50)) !=
                                           std::future_status::ready;
                 ++i) {
                pty.User().Type("\x03");
            }
        }
        return running.get();
    }
};

}  // namespace tarnwick
