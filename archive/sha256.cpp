// SHA-256 as FIPS 180-4 gives it. It is this short, and seal digests a
// program part only for a file an earlier stub may have made, so seal
// carries it instead of a library to load at every start.
#include "archive/sha256.h"

#include <algorithm>

namespace {

constexpr uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr size_t block_size = 64;

uint32_t rotated(uint32_t value, int bits)
{
    return value >> bits | value << (32 - bits);
}

void compress(uint32_t state[8], const uint8_t* block)
{
    uint32_t words[64];
    for (int index = 0; index < 16; ++index) {
        const uint8_t* at = block + 4 * index;
        words[index] = uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
    }
    for (int index = 16; index < 64; ++index) {
        uint32_t early = words[index - 15];
        uint32_t late = words[index - 2];
        words[index] = words[index - 16] + (rotated(early, 7) ^ rotated(early, 18) ^ early >> 3) +
                       words[index - 7] + (rotated(late, 17) ^ rotated(late, 19) ^ late >> 10);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int index = 0; index < 64; ++index) {
        uint32_t first = h + (rotated(e, 6) ^ rotated(e, 11) ^ rotated(e, 25)) + ((e & f) ^ (~e & g)) +
                         round_constants[index] + words[index];
        uint32_t second = (rotated(a, 2) ^ rotated(a, 13) ^ rotated(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + first;
        d = c;
        c = b;
        b = a;
        a = first + second;
    }
    const uint32_t worked[8] = {a, b, c, d, e, f, g, h};
    for (int index = 0; index < 8; ++index) {
        state[index] += worked[index];
    }
}

} // namespace

Sha256 sha256(std::span<const uint8_t> bytes)
{
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const size_t whole = bytes.size() - bytes.size() % block_size;
    for (size_t at = 0; at < whole; at += block_size) {
        compress(state, bytes.data() + at);
    }
    // The last bytes, a 1 bit, zeros, and the length in bits in the last
    // 8 bytes: one block, or two where the length does not fit after them.
    uint8_t tail[2 * block_size] = {};
    const size_t left = bytes.size() - whole;
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end(), tail);
    tail[left] = 0x80;
    const size_t tail_size = left + 1 + 8 <= block_size ? block_size : 2 * block_size;
    const uint64_t bits = uint64_t{bytes.size()} * 8;
    for (size_t index = 0; index < 8; ++index) {
        tail[tail_size - 1 - index] = static_cast<uint8_t>(bits >> (8 * index));
    }
    for (size_t at = 0; at < tail_size; at += block_size) {
        compress(state, tail + at);
    }
    Sha256 digest{};
    for (size_t index = 0; index < digest.size(); ++index) {
        digest[index] = static_cast<uint8_t>(state[index / 4] >> (24 - 8 * (index % 4)));
    }
    return digest;
}
