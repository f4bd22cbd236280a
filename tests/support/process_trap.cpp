#include "tests/support/process_trap.h"

#include <csetjmp>
#include <cstdlib>

#include "platform/process.h"

namespace {

std::string captured;
int flushes = 0;

struct ExitTrap {
    std::jmp_buf where;
    bool armed = false;
    int status = 0;
};
ExitTrap trap;

} // namespace

namespace test_support {

std::string& console_output() { return captured; }

void reset_console()
{
    captured.clear();
    flushes = 0;
}

int console_flush_count() { return flushes; }

std::optional<int> run_trapping_exit(const std::function<void()>& body)
{
    trap.armed = true;
    // The code under test is plain procedural code without destructors of
    // its own, so jumping out of it from platform_exit is safe.
    if (setjmp(trap.where) == 0) {
        body();
        trap.armed = false;
        return std::nullopt;
    }
    trap.armed = false;
    return trap.status;
}

} // namespace test_support

void platform_console_put(uint8_t byte) { captured.push_back(static_cast<char>(byte)); }

void platform_console_flush() { ++flushes; }

void platform_exit(int status)
{
    if (!trap.armed) {
        std::abort(); // an exit outside run_trapping_exit is a fault of the test
    }
    trap.status = status;
    std::longjmp(trap.where, 1);
}
