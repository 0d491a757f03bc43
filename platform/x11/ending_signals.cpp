#include "platform/x11/ending_signals.h"

#include <atomic>
#include <csignal>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include "platform/x11/preferences.h"

namespace lumart::x11 {

namespace {

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kEndingSignals)
        sigaddset(&set, signal);
    return set;
}

std::atomic<FilePreferences*> gPreferences{nullptr};

void waitForEndingSignals() {
    const sigset_t set = endingSignals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    if (auto* preferences = gPreferences.load()) preferences->flush();
    std::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace

void takeEndingSignals() {
    const sigset_t ending = endingSignals();
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::thread(waitForEndingSignals).detach();
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void flushWhenEnding(FilePreferences& preferences) { gPreferences = &preferences; }

}  // namespace lumart::x11
