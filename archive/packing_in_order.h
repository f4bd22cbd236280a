// Packing members on several threads at once, each result handed back on
// the caller's thread in the members' order.
#pragma once

#include <cstddef>
#include <functional>

#include "archive/archive.h"

// Packs one member, telling progress of its bytes as it goes.
using PackOne = std::function<PackedMember(size_t member, const Lh1Progress& progress)>;
// Takes one member's result, in the members' order.
using TakePacked = std::function<void(size_t member, PackedMember& packed)>;

// Calls pack for members 0..count - 1, on up to jobs threads (on this one
// alone when jobs or count is 1), and take for each on this thread, in
// order. At most jobs members are packed or waiting at a time, so memory
// holds no more than their results. progress is called on this thread too,
// with the bytes the threads told of since it was last called. When pack,
// take or progress throws, the members not yet taken are abandoned (their
// packing stops at its next progress report) and the exception passes on
// once every thread has ended.
void pack_in_order(size_t count, unsigned jobs, const PackOne& pack, const TakePacked& take,
                   const Lh1Progress& progress);
