// Files that an interruption must not leave behind. seal writes each file
// it makes under a temporary name beside its target first; SIGINT, SIGTERM,
// SIGHUP, SIGQUIT or SIGPIPE in that time removes the temporary file before
// the program ends by the signal. Only a signal that cannot be caught (SIGKILL) leaves it.
#pragma once

// Holds the interrupting signals while it lives, so that a temporary file's
// creation and its recording happen as one step.
class InterruptionsHeld {
  public:
    InterruptionsHeld();
    ~InterruptionsHeld();
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;
};

// Records the one temporary file, name below the directory descriptor
// directory (or AT_FDCWD), for removal on an interruption; the handlers are
// set the first time, except for a signal that is ignored (nohup).
void remove_on_interruption(int directory, const char* name);

// The temporary file is renamed into place or removed already.
void forget_on_interruption();
