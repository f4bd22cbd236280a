// Decodes packed "-lh1-" data with unseal's own decoder, from the payload
// area, as unseal would.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct DecodeResult {
    std::vector<uint8_t> data;
    uint32_t bytes_taken; // where the cursor stood afterwards
    bool overrun;
};

DecodeResult decode_with_unseal(std::span<const uint8_t> packed, uint32_t unpacked_size);
