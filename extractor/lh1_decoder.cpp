#include "extractor/lh1_decoder.h"

#include "extractor/payload.h"

Lh1Decoder lh1_decoder;

uint16_t read_bit()
{
    Lh1Decoder* decoder = &lh1_decoder;
    if (decoder->bits_left == 0) {
        decoder->bit_buffer = static_cast<uint8_t>(read_payload_byte());
        decoder->bits_left = 8;
    }
    uint16_t bit = static_cast<uint16_t>(decoder->bit_buffer >> 7);
    decoder->bit_buffer = static_cast<uint8_t>(decoder->bit_buffer << 1);
    --decoder->bits_left;
    return bit;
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
    Lh1Model* tree = &lh1_decoder.tree;
    uint16_t node = tree->child[lh1_root];
    while (node < lh1_leaf_base) {
        node = tree->child[node + read_bit()];
    }
    uint16_t symbol = static_cast<uint16_t>(node - lh1_leaf_base);
    update_model(tree, symbol);
    return symbol;
}

uint16_t decode_match_offset()
{
    uint16_t code = append_bits(0, 8);
    uint16_t value = append_bits(code, static_cast<uint16_t>(OffsetLengthTable[code] - 2));
    return static_cast<uint16_t>(OffsetHighTable[code] << lh1_offset_low_bits | (value & 0x3F));
}

namespace {

// Working values of one member. The restored bytes go only into the window;
// from there each run of them is handed to the output when the write
// position wraps around and when the member is complete.
struct MemberDecoding {
    unsigned write_position;
    unsigned unwritten; // the first window position not yet handed over
    uint32_t remaining;
    ByteSink* output;
};

void hand_over(MemberDecoding* member, unsigned end)
{
    if (end > member->unwritten) {
        sink_write(member->output, lh1_decoder.window + member->unwritten,
                   static_cast<uint16_t>(end - member->unwritten));
    }
    member->unwritten = end & lh1_window_mask;
}

void store_byte(MemberDecoding* member, uint8_t byte)
{
    lh1_decoder.window[member->write_position] = byte;
    member->write_position = (member->write_position + 1) & lh1_window_mask;
    if (member->write_position == 0) {
        hand_over(member, lh1_window_size);
    }
}

// Copies up to length bytes from offset + 1 bytes back, one at a time, so
// that a source running into the bytes being produced repeats them. Stops
// early when the member is complete.
void copy_match(MemberDecoding* member, unsigned length, unsigned offset)
{
    if (length > member->remaining) {
        length = static_cast<unsigned>(member->remaining);
    }
    member->remaining -= length;
    unsigned source = (member->write_position - offset - 1) & lh1_window_mask;
    for (; length > 0; --length) {
        uint8_t byte = lh1_decoder.window[source];
        source = (source + 1) & lh1_window_mask;
        store_byte(member, byte);
    }
}

} // namespace

void decode_lh1(uint32_t unpacked_size, ByteSink* output)
{
    Lh1Decoder* decoder = &lh1_decoder;
    build_initial_tree(&decoder->tree);
    MemberDecoding member = {lh1_first_position, lh1_first_position, unpacked_size, output};
    decoder->bits_left = 0;
    for (uint16_t position = 0; position < lh1_first_position; ++position) {
        decoder->window[position] = lh1_window_fill;
    }

    while (member.remaining > 0) {
        unsigned symbol = decode_symbol();
        if (symbol < lh1_literal_count) {
            --member.remaining;
            store_byte(&member, static_cast<uint8_t>(symbol));
        } else {
            unsigned length = symbol - lh1_length_bias;
            unsigned offset = decode_match_offset();
            copy_match(&member, length, offset);
        }
    }
    hand_over(&member, member.write_position);
}
