// Checking members on several threads at once, the first mismatch and the
// progress handed back on the caller's thread in the members' order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Told of the bytes of a member checked so far.
using CheckTold = std::function<void(uint64_t done)>;
// Checks one member, telling told as it goes: what differs, or nothing.
using CheckOne = std::function<std::string(size_t member, const CheckTold& told)>;
// Told of a member's index and of its bytes checked so far.
using CheckProgress = std::function<void(size_t member, uint64_t done)>;

// Calls check for members 0..count - 1, on up to jobs threads (on this one
// alone when jobs or count is 1), and gives the first mismatch in the
// members' order, or nothing when none differs; the members after it are
// abandoned. progress is called on this thread, in the members' order, with
// what each told; on threads, not of every run but every 64 KiB or so and
// where the member ends. When check or progress throws, the members not
// yet checked are abandoned and the exception passes on once every thread
// has ended.
std::string check_in_order(size_t count, unsigned jobs, const CheckOne& check, const CheckProgress& progress);
