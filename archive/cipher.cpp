#include "archive/cipher.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {

uint8_t rotate_right8(uint8_t value, unsigned count)
{
    count %= 8;
    if (count == 0) {
        return value;
    }
    return static_cast<uint8_t>((value >> count | value << (8 - count)) & 0xFF);
}

// Low nibble kept, its complement above it: sum 0x53 gives mask 0xC3.
uint8_t cipher_mask(uint8_t sum)
{
    return static_cast<uint8_t>((~sum & 0x0F) << 4 | (sum & 0x0F));
}

// The running sum before the image's byte at index start, which needs no
// bytes before it: the keyword's total for each whole round of it (in 8
// bits), plus the bytes of the round begun.
uint8_t keyword_sum_before(std::string_view keyword, size_t start)
{
    uint8_t round_sum = 0;
    uint8_t begun_sum = 0;
    size_t place = start % keyword.size();
    for (size_t at = 0; at < keyword.size(); ++at) {
        round_sum = static_cast<uint8_t>(round_sum + static_cast<uint8_t>(keyword[at]));
        if (at < place) {
            begun_sum = static_cast<uint8_t>(begun_sum + static_cast<uint8_t>(keyword[at]));
        }
    }
    // Only the low byte of the rounds counts, as of the sum.
    return static_cast<uint8_t>(static_cast<uint8_t>(start / keyword.size()) * round_sum + begun_sum);
}

} // namespace

void encipher_part(std::span<uint8_t> part, std::string_view keyword, size_t start)
{
    if (keyword.empty()) {
        return; // as unseal deciphers without one
    }
    uint8_t sum = keyword_sum_before(keyword, start);
    size_t place = start % keyword.size();
    for (uint8_t& byte : part) {
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(keyword[place]));
        place = place + 1 == keyword.size() ? 0 : place + 1;
        byte = rotate_right8(static_cast<uint8_t>(byte ^ cipher_mask(sum)), sum >> 4U);
    }
}

void encipher_image(std::span<uint8_t> image, std::string_view keyword, unsigned jobs)
{
    size_t slices = std::clamp<size_t>(image.size() / encipher_smallest_slice, 1, std::max(jobs, 1U));
    size_t slice = image.size() / slices;
    std::vector<std::thread> threads;
    struct JoinThreads {
        std::vector<std::thread>& threads;
        ~JoinThreads()
        {
            for (std::thread& thread : threads) {
                thread.join();
            }
        }
    } join{threads};
    for (size_t start = 0, number = 1; number < slices; start += slice, ++number) {
        threads.emplace_back([=] { encipher_part(image.subspan(start, slice), keyword, start); });
    }
    size_t last = (slices - 1) * slice;
    encipher_part(image.subspan(last), keyword, last);
}
