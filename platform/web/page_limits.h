// What the page holds in its memory at once: it reads archives whose image
// is at most this large, and seals files that, stored with their headers,
// would make an image no larger. A Linux self-extractor it makes holds up
// to this much; a DOS one what the DOS stub holds.
#pragma once

#include <cstddef>

inline constexpr size_t page_largest_image = size_t{64} << 20;
