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

// Working values of one member.
struct MemberDecoding {
    uint16_t write_position;
    uint32_t remaining;
    ByteSink* output;
};

static void emit_byte(MemberDecoding* member, uint8_t byte)
{
    sink_put(member->output, byte);
    lh1_decoder.window[member->write_position] = byte;
    member->write_position = static_cast<uint16_t>((member->write_position + 1) & lh1_window_mask);
    --member->remaining;
}

// Copies up to length bytes from offset + 1 bytes back, one at a time, so
// that a source running into the bytes being produced repeats them. Stops
// early when the member is complete.
static void copy_match(MemberDecoding* member, uint16_t length, uint16_t offset)
{
    uint16_t source = static_cast<uint16_t>((member->write_position - offset - 1) & lh1_window_mask);
    while (length > 0 && member->remaining > 0) {
        uint8_t byte = lh1_decoder.window[source];
        source = static_cast<uint16_t>((source + 1) & lh1_window_mask);
        emit_byte(member, byte);
        --length;
    }
}

void decode_lh1(uint32_t unpacked_size, ByteSink* output)
{
    Lh1Decoder* decoder = &lh1_decoder;
    build_initial_tree(&decoder->tree);
    MemberDecoding member = {lh1_first_position, unpacked_size, output};
    decoder->bits_left = 0;
    for (uint16_t position = 0; position < lh1_first_position; ++position) {
        decoder->window[position] = lh1_window_fill;
    }

    while (member.remaining > 0) {
        uint16_t symbol = decode_symbol();
        if (symbol < lh1_literal_count) {
            emit_byte(&member, static_cast<uint8_t>(symbol));
        } else {
            uint16_t length = static_cast<uint16_t>(symbol - lh1_length_bias);
            uint16_t offset = decode_match_offset();
            copy_match(&member, length, offset);
        }
    }
}
