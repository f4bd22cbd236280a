#include "extractor/lh1_decoder.h"

#include "extractor/payload.h"
#include "platform/byte_copy.h"

Lh1Decoder lh1_decoder;

namespace {

// The codes' bits come from the cursor one byte at a time, only when a bit
// is needed and none is left. The image's length is read once per member:
// it cannot change while the member is decoded.
uint8_t next_stream_byte(uint32_t image_length)
{
    return static_cast<uint8_t>(read_payload_byte_within(image_length));
}

// count (1..8) bits of the stream as a number, the first bit highest.
unsigned take_bits(Lh1Decoder* decoder, unsigned count, uint32_t image_length)
{
    unsigned left = decoder->bits_left;
    unsigned bits = static_cast<unsigned>(decoder->bit_buffer) << 8;
    if (left < count) {
        bits |= static_cast<unsigned>(next_stream_byte(image_length)) << (8 - left);
        left += 8;
    }
    decoder->bit_buffer = static_cast<uint8_t>(bits << count >> 8);
    decoder->bits_left = static_cast<uint16_t>(left - count);
    return (bits & 0xFFFF) >> (16 - count);
}

// The symbol walk: one bit per level of the tree, from the root's first
// child down to a leaf. The bit reader stays in locals meanwhile.
unsigned take_symbol(Lh1Decoder* decoder, uint32_t image_length)
{
    const uint16_t* child = decoder->tree.child;
    unsigned bits = decoder->bit_buffer;
    unsigned left = decoder->bits_left;
    unsigned node = child[lh1_root];
    while (node < lh1_leaf_base) {
        if (left == 0) {
            bits = next_stream_byte(image_length);
            left = 8;
        }
        --left;
        node = child[node + (bits >> 7 & 1)];
        bits <<= 1;
    }
    decoder->bit_buffer = static_cast<uint8_t>(bits);
    decoder->bits_left = static_cast<uint16_t>(left);
    unsigned symbol = node - lh1_leaf_base;
    update_model(&decoder->tree, static_cast<uint16_t>(symbol));
    return symbol;
}

unsigned take_match_offset(Lh1Decoder* decoder, uint32_t image_length)
{
    unsigned code = take_bits(decoder, 8, image_length);
    unsigned low_bits = OffsetLengthTable[code] - 2u;
    unsigned value = code << low_bits | take_bits(decoder, low_bits, image_length);
    return static_cast<unsigned>(OffsetHighTable[code]) << lh1_offset_low_bits | (value & 0x3F);
}

} // namespace

uint16_t read_bit()
{
    return static_cast<uint16_t>(take_bits(&lh1_decoder, 1, payload_length()));
}

uint16_t append_bits(uint16_t value, uint16_t count)
{
    for (uint16_t bit = 0; bit < count; ++bit) {
        value = static_cast<uint16_t>(2 * value + read_bit());
    }
    return value;
}

uint16_t decode_symbol()
{
    return static_cast<uint16_t>(take_symbol(&lh1_decoder, payload_length()));
}

uint16_t decode_match_offset()
{
    return static_cast<uint16_t>(take_match_offset(&lh1_decoder, payload_length()));
}

namespace {

// The restored bytes go only into the window; from there each run of them
// is handed to the output when the write position wraps around and when the
// member is complete. Gives where the next run starts.
unsigned hand_over(ByteSink* output, unsigned from, unsigned end)
{
    if (end > from) {
        sink_write(output, lh1_decoder.window + from, static_cast<uint16_t>(end - from));
    }
    return end & lh1_window_mask;
}

} // namespace

void decode_lh1(uint32_t unpacked_size, ByteSink* output)
{
    Lh1Decoder* decoder = &lh1_decoder;
    uint8_t* window = decoder->window;
    build_initial_tree(&decoder->tree);
    decoder->bits_left = 0;
    for (uint16_t position = 0; position < lh1_first_position; ++position) {
        window[position] = lh1_window_fill;
    }

    uint32_t image_length = payload_length();
    uint32_t remaining = unpacked_size;
    unsigned position = lh1_first_position; // the write position
    unsigned unwritten = lh1_first_position;
    while (remaining > 0) {
        unsigned symbol = take_symbol(decoder, image_length);
        if (symbol < lh1_literal_count) {
            window[position++] = static_cast<uint8_t>(symbol);
            --remaining;
        } else {
            // A match: length bytes from offset + 1 bytes back, fewer when
            // the member ends first.
            unsigned length = symbol - lh1_length_bias;
            unsigned offset = take_match_offset(decoder, image_length);
            if (length > remaining) {
                length = static_cast<unsigned>(remaining);
            }
            remaining -= length;
            unsigned source = (position - offset - 1) & lh1_window_mask;
            // Piece by piece, up to where the source or the write position
            // reaches the window's end; within a piece each byte is stored
            // before the next is taken, so a source running into the bytes
            // being produced repeats them.
            for (;;) {
                unsigned piece = lh1_window_size - (position > source ? position : source);
                piece = piece < length ? piece : length;
                copy_bytes_forward(window + position, window + source, static_cast<uint16_t>(piece));
                position += piece;
                length -= piece;
                if (length == 0) {
                    break;
                }
                source = (source + piece) & lh1_window_mask;
                if (position == lh1_window_size) {
                    unwritten = hand_over(output, unwritten, lh1_window_size);
                    position = 0;
                }
            }
        }
        if (position == lh1_window_size) {
            unwritten = hand_over(output, unwritten, lh1_window_size);
            position = 0;
        }
    }
    hand_over(output, unwritten, position);
}
