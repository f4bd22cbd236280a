#include "archive/interruption.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// SIGPIPE: the reader of the listing went away (seal -xv | head).
const int interrupting_signals[5] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// What the handler removes, prepared before it is armed: it may only unlink.
struct PendingFile {
    volatile sig_atomic_t armed;
    int directory;
    char name[PATH_MAX];
};
PendingFile pending;

void remove_pending_and_end(int signal_number)
{
    if (pending.armed != 0) {
        unlinkat(pending.directory, pending.name, 0);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number); // ends the program as the signal would have
}

void catch_interruptions_once()
{
    static bool caught = false;
    if (caught) {
        return;
    }
    caught = true;
    struct sigaction action {};
    action.sa_handler = remove_pending_and_end;
    sigemptyset(&action.sa_mask);
    for (int signal_number : interrupting_signals) {
        struct sigaction previous {};
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(signal_number, &action, nullptr);
        }
    }
}

sigset_t held_previously;

} // namespace

InterruptionsHeld::InterruptionsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : interrupting_signals) {
        sigaddset(&held, signal_number);
    }
    sigprocmask(SIG_BLOCK, &held, &held_previously);
}

InterruptionsHeld::~InterruptionsHeld()
{
    sigprocmask(SIG_SETMASK, &held_previously, nullptr);
}

void remove_on_interruption(int directory, const char* name)
{
    catch_interruptions_once();
    pending.armed = 0;
    size_t length = std::strlen(name);
    if (length >= sizeof pending.name) {
        return; // no such path can have been created
    }
    pending.directory = directory;
    std::memcpy(pending.name, name, length + 1);
    pending.armed = 1;
}

void forget_on_interruption()
{
    pending.armed = 0;
}
