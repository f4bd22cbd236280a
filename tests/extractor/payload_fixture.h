// Test helpers around the extractor's globals: the payload area (defined by
// the test program), the cursor and the decoder state.
#pragma once

#include <cstdint>
#include <vector>

#include "extractor/byte_sink.h"

namespace test_payload {

// Puts image into the payload area with its length, fills the rest of the
// area with fill, and sets the cursor to 0 with no overrun. The image counts
// as plain: all of it is deciphered.
void load(const std::vector<uint8_t>& image, uint8_t fill = 0);

// plain enciphered with keyword by seal's cipher (archive/cipher.cpp).
std::vector<uint8_t> encipher(const std::vector<uint8_t>& plain, const std::vector<uint8_t>& keyword);

// The decoder state as at program start: all zero.
void reset_decoder();

// A ByteSink that appends to a vector.
struct VectorSink {
    std::vector<uint8_t> bytes;
    ByteSink sink{&VectorSink::write, this};

  private:
    static void write(void* context, const uint8_t* bytes, uint16_t count);
};

// decode_lh1 of size bytes from the cursor, returning what it wrote.
std::vector<uint8_t> decode(uint32_t size);

} // namespace test_payload
