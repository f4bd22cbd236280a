/*
 * Brings standard input into the key queue. The first gather finds out whether it is a terminal,
 * and from then on each gather uses either terminal_gather or plain reads. An end or error sets
 * input.ended, which is not cleared again, and later gathers and waits return at once.
 */
#include "platform/linux/terminal/stdin_keys.h"

#include <cerrno>
#include <unistd.h>

#include "platform/emulated/key_queue.h"

namespace host_viewer {

namespace {

struct StdinState {
    bool classified = false;
    bool is_terminal = false;
    bool ended = false;
};
StdinState input;

void classify_stdin()
{
    if (input.classified) {
        return;
    }
    input.classified = true;
    input.is_terminal = isatty(STDIN_FILENO) != 0;
}

void gather_from_stream()
{
    uint8_t bytes[key_queue_capacity];
    const int room = key_queue_room();
    if (room == 0) {
        return;
    }
    const int state = stdin_poll(0);
    if (state == 0) {
        return;
    }
    // Asks for no more than the queue can take; the rest stays in the stream for a later gather.
    const ssize_t got = state < 0 ? -1 : read(STDIN_FILENO, bytes, static_cast<size_t>(room));
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    // A read of 0 bytes is the end of the stream.
    if (got <= 0) {
        input.ended = true;
        return;
    }
    for (ssize_t i = 0; i < got; ++i) {
        key_queue_push(bytes[i]);
    }
}

} // namespace

bool stdin_keys_ended()
{
    return input.ended;
}

void stdin_keys_gather()
{
    classify_stdin();
    if (input.ended) {
        return;
    }
    if (input.is_terminal) {
        input.ended = !terminal_gather();
    } else {
        gather_from_stream();
    }
}

void stdin_keys_wait(int timeout_ms)
{
    if (input.ended) {
        return;
    }
    if (stdin_poll(timeout_ms) < 0) {
        input.ended = true;
    }
}

} // namespace host_viewer
