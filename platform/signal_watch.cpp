#include "platform/signal_watch.hpp"

#include <pthread.h>

#include <cstdlib>
#include <ctime>

namespace tarnwick {
namespace {

sigset_t WatchedSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// How often the watcher looks at its stop token while no signal comes.
constexpr long kStopCheckNanoseconds = 100'000'000;

}  // namespace

SignalWatch::SignalWatch(Handler on_signal) {
    const sigset_t signals = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &signals, &previous_mask_);
    watcher_ = std::jthread([signals, on_signal = std::move(on_signal)](std::stop_token stop) {
        const timespec check_stop{0, kStopCheckNanoseconds};
        while (!stop.stop_requested()) {
            const int signal = sigtimedwait(&signals, nullptr, &check_stop);
            if (signal > 0) {
                on_signal(signal);
            }
        }
    });
}

SignalWatch::~SignalWatch() {
    watcher_.request_stop();
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void EndBySignal(int signal) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal, &default_action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // Not reached when the signal's default action ends the process, as it does for both.
    std::_Exit(128 + signal);
}

}  // namespace tarnwick
