#include "extractor/payload.h"

#include "platform/byte_copy.h"

namespace {

#if defined(MOJI_DOS)
constexpr uint32_t area_room = largest_image;
#else
constexpr uint32_t area_room = payload_capacity;
#endif

// The cipher's output, which the cursor reads: near memory on DOS.
MOJI_STATE uint8_t block[payload_block_size];

// The window before anything is deciphered: on a host the area, which a
// test may fill with a plain image and take as deciphered by setting the
// limit; on DOS, whose cursor reads near memory only, the block.
#if defined(MOJI_DOS)
const uint8_t* const first_window = block;
#else
const uint8_t* const first_window = payload_area.image;
#endif

} // namespace

MOJI_STATE PayloadCursor payload_cursor = {payload_area.image, 0, 0, first_window, 0, false, false, 0};

uint32_t payload_length()
{
    if (payload_cursor.length_given) {
        return payload_cursor.given_length;
    }
    // Read for every block and every size check, so in one access.
    uint32_t recorded = far_table_read32(payload_area.length, 0);
    return recorded < area_room ? recorded : area_room;
}

void payload_use(uint8_t* image, uint32_t length)
{
    payload_cursor.image = image;
    payload_cursor.window = image;
    payload_cursor.window_start = 0;
    payload_cursor.given_length = length < largest_image ? length : largest_image;
    payload_cursor.length_given = true;
}

void payload_use_area()
{
    payload_cursor.image = payload_area.image;
#if !defined(MOJI_DOS)
    payload_cursor.window = payload_area.image;
#endif
    payload_cursor.window_start = 0;
    payload_cursor.length_given = false;
}

uint8_t rotate_left8(uint8_t value, int16_t count)
{
    if (count <= 0) {
        return value;
    }
    unsigned shift = static_cast<unsigned>(count) % 8;
    return static_cast<uint8_t>((value << shift | value >> (8 - shift)) & 0xFF);
}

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
MOJI_STATE CipherMasks cipher_masks;

void fill_cipher_masks()
{
    for (unsigned sum = 0; sum < 256; ++sum) {
        cipher_masks.of_sum[sum] = cipher_mask(sum);
    }
}

// What the cipher keeps between blocks: the keyword bytes (laid out again
// and again when short), the one of the image byte at the cursor's limit,
// and the running sum up to the byte before it.
struct CipherState {
    const uint8_t* keys;
    const uint8_t* keys_end;
    const uint8_t* key;
    uint8_t sum;
};

MOJI_STATE CipherState cipher;
MOJI_STATE uint8_t repeated_keys[768];

} // namespace

void begin_decipher(const char* keyword, uint16_t length)
{
    payload_cursor.limit = 0;
    payload_cursor.window = block;
    payload_cursor.window_start = 0;
    if (length == 0) {
        cipher.keys = nullptr;
        cipher.key = nullptr;
        return;
    }
    fill_cipher_masks();
    // A short keyword is laid out several times over, which gives the same
    // keyword byte for every image index and lets the bytes meet their
    // keyword bytes in long runs.
    const uint8_t* keys = reinterpret_cast<const uint8_t*>(keyword);
    uint16_t keys_length = length;
    if (length <= sizeof repeated_keys / 2) {
        keys_length = static_cast<uint16_t>(sizeof repeated_keys / length * length);
        for (uint16_t i = 0; i < keys_length; ++i) {
            repeated_keys[i] = keys[i % length];
        }
        keys = repeated_keys;
    }
    cipher = {keys, keys + keys_length, keys, 0};
}

bool decipher_next_block()
{
    uint32_t image_length = payload_length();
    if (payload_cursor.limit >= image_length) {
        return false;
    }
    uint32_t rest = image_length - payload_cursor.limit;
    uint16_t count = static_cast<uint16_t>(rest < sizeof block ? rest : sizeof block);
    far_table_copy(block, payload_cursor.image, payload_cursor.limit, count);
    const uint8_t* key = cipher.key;
    const uint8_t* keys_end = cipher.keys_end;
    uint8_t sum = cipher.sum;
    // In runs that end at the block's end or the keywords'; without a
    // keyword, none.
    for (uint8_t* byte = block; byte != block + count && key != nullptr;) {
        uint16_t block_left = static_cast<uint16_t>(block + count - byte);
        uint16_t keys_left = static_cast<uint16_t>(keys_end - key);
        uint8_t* run_end = byte + (block_left < keys_left ? block_left : keys_left);
        for (; byte != run_end; ++byte, ++key) {
            sum = static_cast<uint8_t>(sum + *key);
            uint8_t rotated = rotate_left8(*byte, static_cast<int16_t>(sum >> 4));
            *byte = static_cast<uint8_t>(rotated ^ cipher_masks.of_sum[sum]);
        }
        if (key == keys_end) {
            key = cipher.keys;
        }
    }
    cipher.key = key;
    cipher.sum = sum;
    payload_cursor.window_start = payload_cursor.limit; // the window is the block since begin_decipher
    payload_cursor.limit += count;
    return true;
}

#if !defined(MOJI_DOS)
void decipher_payload(const char* keyword, uint16_t length)
{
    begin_decipher(keyword, length);
    while (decipher_next_block()) {
        uint32_t start = payload_cursor.window_start;
        far_table_store(payload_cursor.image, start, block,
                        static_cast<uint16_t>(payload_cursor.limit - start));
    }
    payload_cursor.window = payload_cursor.image;
    payload_cursor.window_start = 0;
}

void decipher_from_cursor()
{
    uint32_t position = payload_cursor.position;
    if (position < payload_cursor.limit) {
        return;
    }
    if (cipher.keys != nullptr) {
        // The keys hold the keyword a whole number of times over, so that
        // byte i's key is the one at i modulo their length.
        auto keys_length = static_cast<uint32_t>(cipher.keys_end - cipher.keys);
        uint32_t place = position % keys_length;
        uint8_t round_sum = 0;
        uint8_t begun_sum = 0;
        for (uint32_t at = 0; at < keys_length; ++at) {
            round_sum = static_cast<uint8_t>(round_sum + cipher.keys[at]);
            begun_sum = static_cast<uint8_t>(begun_sum + (at < place ? cipher.keys[at] : 0));
        }
        cipher.key = cipher.keys + place;
        cipher.sum =
            static_cast<uint8_t>(static_cast<uint8_t>(position / keys_length) * round_sum + begun_sum);
    }
    payload_cursor.limit = position;
    payload_cursor.window_start = position;
}
#endif

// The slow path's parts stay out of line, each once: this file is compiled
// for the cipher's speed (cmake/HotLoops.cmake), and inlined into one
// another they would cost a DOS unseal a good hundred bytes for a path
// taken once a block.
__attribute__((noinline)) void take_payload_window(PayloadWindow* window)
{
    uint32_t at = payload_cursor.position - payload_cursor.window_start;
    uint32_t count = payload_cursor.limit - payload_cursor.window_start;
    window->next = nullptr;
    window->end = nullptr;
    if (at < count) {
        window->next = payload_cursor.window + at;
        window->end = payload_cursor.window + count;
    }
}

__attribute__((noinline)) void payload_window_give_back(const PayloadWindow* window)
{
    if (window->next != nullptr) {
        payload_cursor.position =
            payload_cursor.window_start + static_cast<uint32_t>(window->next - payload_cursor.window);
    }
}

namespace {

// Deciphers on until the window holds the byte at the cursor, from the
// image's start again if the cursor was set back before the window: the
// running sum of the bytes before it is known only from there. False at the
// image's end, with overrun set. (The cursor may stand past the limit only
// where a reader set it there.)
bool window_reaches_cursor()
{
    if (payload_cursor.position < payload_cursor.window_start) {
        cipher.key = cipher.keys;
        cipher.sum = 0;
        payload_cursor.limit = 0;
    }
    while (payload_cursor.position >= payload_cursor.limit) {
        if (!decipher_next_block()) {
            payload_cursor.overrun = true;
            return false;
        }
    }
    return true;
}

} // namespace

__attribute__((noinline)) int16_t read_payload_byte()
{
    if (!window_reaches_cursor()) {
        return 0;
    }
    uint8_t byte = payload_cursor.window[payload_cursor.position - payload_cursor.window_start];
    ++payload_cursor.position;
    return byte;
}

int16_t read_payload_byte_at_limit(PayloadWindow* window)
{
    payload_window_give_back(window);
    int16_t byte = read_payload_byte();
    take_payload_window(window);
    return byte;
}

void read_payload_bytes(uint8_t* bytes, uint16_t count)
{
    while (count > 0) {
        if (!window_reaches_cursor()) {
            __builtin_memset(bytes, 0, count);
            return;
        }
        uint32_t left = payload_cursor.limit - payload_cursor.position;
        uint16_t run = static_cast<uint16_t>(count < left ? count : left);
        const uint8_t* from = payload_cursor.window + (payload_cursor.position - payload_cursor.window_start);
        copy_bytes_forward(bytes, from, run);
        payload_cursor.position += run;
        bytes += run;
        count = static_cast<uint16_t>(count - run);
    }
}
