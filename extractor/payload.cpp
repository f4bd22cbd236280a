#include "extractor/payload.h"

uint8_t* const Payload = payload_area.image;
uint16_t payload_position;
bool payload_overrun;

uint32_t payload_length()
{
    // Read for every byte the cursor hands out, so in one access.
    uint32_t recorded = far_table_read32(payload_area.length, 0);
    return recorded < payload_capacity ? recorded : payload_capacity;
}

uint8_t rotate_left8(uint8_t value, int16_t count)
{
    if (count <= 0) {
        return value;
    }
    unsigned shift = static_cast<unsigned>(count) % 8;
    return static_cast<uint8_t>((value << shift | value >> (8 - shift)) & 0xFF);
}

// The mask of running sum s: the low nibble of s, and its complement above.
namespace {

// The mask of running sum s: the low nibble of s, and its complement above.
constexpr uint8_t cipher_mask(unsigned sum)
{
    return static_cast<uint8_t>((~sum & 0x0F) << 4 | (sum & 0x0F));
}

struct CipherMasks {
    uint8_t of_sum[256];
};

// Looked up rather than formed for each of the image's bytes; filled when
// the cipher runs rather than stored in every self-extractor.
CipherMasks cipher_masks;

void fill_cipher_masks()
{
    for (unsigned sum = 0; sum < 256; ++sum) {
        cipher_masks.of_sum[sum] = cipher_mask(sum);
    }
}

} // namespace

void decipher_payload(const char* keyword, uint16_t length)
{
    if (length == 0) {
        return;
    }
    fill_cipher_masks();
    // The image goes through a near buffer, a block at a time, so that
    // each byte costs no far access of its own. A short keyword is laid out
    // several times over, which gives the same keyword byte for every image
    // index and lets the bytes meet their keyword bytes in long runs.
    static uint8_t block[512];
    static uint8_t repeated[768];
    const uint8_t* keys = reinterpret_cast<const uint8_t*>(keyword);
    uint16_t keys_length = length;
    if (length <= sizeof repeated / 2) {
        keys_length = static_cast<uint16_t>(sizeof repeated / length * length);
        for (uint16_t i = 0; i < keys_length; ++i) {
            repeated[i] = keys[i % length];
        }
        keys = repeated;
    }
    const uint8_t* key = keys;
    const uint8_t* keys_end = keys + keys_length;
    uint32_t image_length = payload_length();
    uint8_t sum = 0;
    for (uint32_t start = 0; start < image_length; start += sizeof block) {
        uint32_t rest = image_length - start;
        uint16_t count = static_cast<uint16_t>(rest < sizeof block ? rest : sizeof block);
        far_table_copy(block, Payload, start, count);
        // In runs that end at the block's end or the keywords'.
        for (uint8_t* byte = block; byte != block + count;) {
            uint16_t block_left = static_cast<uint16_t>(block + count - byte);
            uint16_t keys_left = static_cast<uint16_t>(keys_end - key);
            uint8_t* run_end = byte + (block_left < keys_left ? block_left : keys_left);
            for (; byte != run_end; ++byte, ++key) {
                sum = static_cast<uint8_t>(sum + *key);
                uint8_t rotated = rotate_left8(*byte, static_cast<int16_t>(sum >> 4));
                *byte = static_cast<uint8_t>(rotated ^ cipher_masks.of_sum[sum]);
            }
            if (key == keys_end) {
                key = keys;
            }
        }
        far_table_store(Payload, start, block, count);
    }
}

int16_t read_payload_byte()
{
    return read_payload_byte_within(payload_length());
}

void read_payload_bytes(uint8_t* bytes, uint16_t count)
{
    uint32_t length = payload_length();
    uint32_t left = payload_position < length ? length - payload_position : 0;
    uint16_t within = static_cast<uint16_t>(count < left ? count : left);
    far_table_copy(bytes, Payload, payload_position, within);
    payload_position = static_cast<uint16_t>(payload_position + within);
    if (within < count) {
        payload_overrun = true;
        for (uint16_t i = within; i < count; ++i) {
            bytes[i] = 0;
        }
    }
}
