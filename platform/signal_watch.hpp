#pragma once

#include <signal.h>

#include <functional>
#include <thread>

namespace tarnwick {

// Takes SIGINT and SIGTERM from their default action for as long as it lives: each one that
// arrives goes to `on_signal`, on a thread of the watch's own. The two are held back in the thread
// that makes the watch and in every thread started from it later, so make the watch before any
// other thread starts, and end it on the thread that made it. A signal that comes after the
// watch has ended takes its default action again.
class SignalWatch {
  public:
    using Handler = std::function<void(int signal)>;

    explicit SignalWatch(Handler on_signal);
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

  private:
    sigset_t previous_mask_{};
    std::jthread watcher_;
};

// Ends the process as `signal`'s default action does, so that whoever started it sees which
// signal ended it (a shell's status 130 for SIGINT, 143 for SIGTERM).
[[noreturn]] void EndBySignal(int signal);

}  // namespace tarnwick
