// The emulated PC's video and keyboard services (set_video_mode,
// key_available, read_key of platform/viewer_platform.h) on top of a
// presenter: the screen that shows mode 0x12 and the sources of its keys.
// Each target defines the presenter the services start with
// (initial_presenter) and may hand over another (emulated_pc_present); the
// mode set, the key queue and the order of the waits are the same for all.
#pragma once

#include <cstdint>

#include "platform/emulated/vga_memory.h"

// Where the key sources stand after a gather.
enum class KeySources : uint8_t {
    open,   // more codes may come
    ended,  // no more codes will come than those queued
    closed, // the user closed the screen: a wait ends as if Escape were pressed
};

struct Presenter {
    // Opens mode 0x12's screen; false when none opens (the mode then stays
    // as it was).
    bool (*open)();
    // Back to a text mode: the screen is closed.
    void (*close)();
    // At each key test and read: shows display, changed when written since
    // it was last shown; true when it was shown.
    bool (*show)(const VgaMemory& display, bool changed);
    // Sleeps up to wait_ms (none for 0) for input, then moves the codes that
    // have come into the key queue.
    KeySources (*gather)(int wait_ms);
    // After each key test and read.
    void (*idle)();
    // Ctrl-C typed at a key test: ends the program as the interruption
    // would. Only a presenter that marks such codes in the queue gets it.
    void (*interrupt)();
    int key_test_wait_ms; // how long a key test with no key waits
    int key_read_wait_ms; // one wait of a key read, which then gathers again
};

// The target's presenter at the start: keys while no screen is open.
extern const Presenter initial_presenter;

// The presenter that the services use from now on.
void emulated_pc_present(const Presenter* presenter);
const Presenter& emulated_pc_presenter();
