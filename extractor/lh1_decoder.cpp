#include "extractor/lh1_decoder.h"

#include "extractor/payload.h"
#include "platform/byte_copy.h"

MOJI_STATE Lh1Decoder lh1_decoder;

namespace {

// The bit reader while codes are read: the stream's bits not yet taken at
// the top of a 32-bit word, zeros below them, and their count: 0..7
// between codes, more while an offset's code is read.
// lh1_decoder's bit_buffer and bits_left are set from it when the reading
// stops.
struct BitReader {
    uint32_t word;
    unsigned left;
    PayloadWindow window; // the cursor's, which its slow path moves on
    // While a member is restored: the window's write position and the bytes
    // still to restore, which take_symbol moves on for each literal.
    unsigned position;
    uint32_t remaining;
    unsigned offset; // a match's, which take_symbol reads after its symbol
};

BitReader load_reader(const Lh1Decoder* decoder)
{
    unsigned left = decoder->bits_left;
    uint32_t unread = static_cast<uint32_t>(decoder->bit_buffer) << 24 & ~(0xFFFFFFFFU >> left);
    BitReader reader = {unread, left, {}, 0, 0, 0};
    take_payload_window(&reader.window);
    return reader;
}

#if defined(MOJI_DOS)
// decode_lh1's reader on DOS, at a fixed address, so that neither the walk
// nor the member loop gives a register to a pointer to it: their 16-bit
// code is short of registers, and kept the pointer on the stack. Elsewhere
// it stands on decode_lh1's stack, where the compiler keeps its fields in
// registers (as a per-thread record it cost the host decoder 7%).
BitReader member_reader;
#endif

void store_reader(Lh1Decoder* decoder, const BitReader* reader)
{
    payload_window_give_back(&reader->window);
    decoder->bit_buffer = static_cast<uint8_t>(reader->word >> 24);
    decoder->bits_left = static_cast<uint16_t>(reader->left);
}

// Bytes come from the cursor only when a bit is needed and none is left.
uint32_t next_stream_byte(BitReader* reader)
{
    return static_cast<uint8_t>(read_payload_byte_within(&reader->window));
}

// One level of the symbol walk: the next bit, shifted out of the word as a
// carry, chooses the first or the second child. True at a leaf.
inline bool descend(const uint16_t* child, unsigned* node, uint32_t* word)
{
    bool bit = __builtin_add_overflow(*word, *word, word);
    *node = child[*node + bit];
    return *node >= lh1_leaf_base;
}

inline unsigned take_match_offset(BitReader* reader);

// The symbol walk, one bit per level of the tree from the root's first
// child down to a leaf; then the model counts the symbol. The levels are
// written out once for each bit of a byte, and the walk enters them at the
// first bit not yet taken, so that no level counts its bit or tests for the
// byte's end: after the byte's last bit the next byte comes in.
//
// The DOS build keeps it out of the member loop
// (-fno-inline-functions-called-once): inlined there, GCC's 16-bit code
// allocates the walk's registers so that a level takes 8 instructions
// instead of 5. On x86-64 the member loop has registers enough, and the
// call's saves and restores cost more than a tenth of the decoding.
//
// A literal goes into the window here, and the walk goes on to the next
// symbol, until a match, the member's end or the window's end: on DOS the
// return to the member loop and the call back cost each literal some 15
// instructions. Gives the match's symbol, else the last literal.
unsigned take_symbol(Lh1Decoder* decoder, BitReader* reader)
{
    const uint16_t* child = decoder->tree.child;
    for (;;) {
        uint32_t word = reader->word;
        unsigned left = 0;
        unsigned node = child[lh1_root];
        // Every code leaves 0..7 bits of its last byte, never a whole byte; the
        // mask says so, which spares the jump its range test.
        switch (reader->left & 7) {
            for (;;) {
                [[fallthrough]]; // from the byte's last bit, round the loop
            case 0:
                word = next_stream_byte(reader) << 24;
                if (descend(child, &node, &word)) {
                    left = 7;
                    break;
                }
                [[fallthrough]];
            case 7:
                if (descend(child, &node, &word)) {
                    left = 6;
                    break;
                }
                [[fallthrough]];
            case 6:
                if (descend(child, &node, &word)) {
                    left = 5;
                    break;
                }
                [[fallthrough]];
            case 5:
                if (descend(child, &node, &word)) {
                    left = 4;
                    break;
                }
                [[fallthrough]];
            case 4:
                if (descend(child, &node, &word)) {
                    left = 3;
                    break;
                }
                [[fallthrough]];
            case 3:
                if (descend(child, &node, &word)) {
                    left = 2;
                    break;
                }
                [[fallthrough]];
            case 2:
                if (descend(child, &node, &word)) {
                    left = 1;
                    break;
                }
                [[fallthrough]];
            case 1:
                if (descend(child, &node, &word)) {
                    left = 0;
                    break;
                }
            }
        }
        reader->word = word;
        reader->left = left;
        unsigned symbol = node - lh1_leaf_base;
        if (symbol >= lh1_literal_count) {
            // The offset's code comes next in the stream, and the model
            // does not bear on it: it is read here, before the update,
            // where GCC's DOS code has registers for it.
            reader->offset = take_match_offset(reader);
        }
        update_model(&decoder->tree, symbol);
        if (symbol >= lh1_literal_count) {
            return symbol;
        }
        decoder->window[reader->position++] = static_cast<uint8_t>(symbol);
        if (--reader->remaining == 0 || reader->position == lh1_window_size) {
            return symbol;
        }
    }
}

// Inline, in the walk as in decode_match_offset: a call would cost a
// quarter of what the code's reading does. The word and its count are kept
// in locals and stored once: read and written through reader, GCC's DOS
// code kept the code's parts on the stack.
inline unsigned take_match_offset(BitReader* reader)
{
    // The code's first 8 bits tell its length, 3 to 8 bits for the upper six
    // bits of the offset, then the six lower bits; the code is taken whole.
    uint32_t word = reader->word;
    unsigned left = reader->left;
    if (left < 8) {
        word |= next_stream_byte(reader) << (24 - left);
        left += 8;
    }
    unsigned code = word >> 24;
    unsigned length = OffsetLengthTable[code] + lh1_offset_low_bits;
    if (left < length) {
        word |= next_stream_byte(reader) << (24 - left);
        left += 8;
    }
    reader->word = word << length;
    reader->left = left - length;
    unsigned low = static_cast<unsigned>(word >> (32 - length)) & 0x3F;
    return static_cast<unsigned>(OffsetHighTable[code]) << lh1_offset_low_bits | low;
}

} // namespace

uint16_t decode_match_offset()
{
    BitReader reader = load_reader(&lh1_decoder);
    unsigned offset = take_match_offset(&reader);
    store_reader(&lh1_decoder, &reader);
    return static_cast<uint16_t>(offset);
}

namespace {

// The restored bytes go only into the window; from there each run of them
// is handed to the output when the write position wraps around and when the
// member is complete. Gives where the next run starts.
unsigned hand_over(ByteSink* output, const BitReader* reader, unsigned from, unsigned end)
{
    payload_window_give_back(&reader->window); // for a sink that tells the progress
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
    decoder->bits_left = 0; // bits left over from an earlier member are dropped
    for (uint16_t position = 0; position < lh1_first_position; ++position) {
        window[position] = lh1_window_fill;
    }

#if defined(MOJI_DOS)
    BitReader* reader = &member_reader;
#else
    BitReader on_stack;
    BitReader* reader = &on_stack;
#endif
    *reader = load_reader(decoder);
    reader->position = lh1_first_position;
    reader->remaining = unpacked_size;
    unsigned unwritten = lh1_first_position;
    while (reader->remaining > 0) {
        unsigned symbol = take_symbol(decoder, reader); // and the literals before it
        unsigned position = reader->position;
        if (symbol >= lh1_literal_count) {
            // A match: length bytes from offset + 1 bytes back, fewer when
            // the member ends first.
            unsigned length = symbol - lh1_length_bias;
            unsigned offset = reader->offset;
            if (length > reader->remaining) {
                length = static_cast<unsigned>(reader->remaining);
            }
            reader->remaining -= length;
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
                    unwritten = hand_over(output, reader, unwritten, lh1_window_size);
                    position = 0;
                }
            }
        }
        if (position == lh1_window_size) {
            unwritten = hand_over(output, reader, unwritten, lh1_window_size);
            position = 0;
        }
        reader->position = position;
    }
    hand_over(output, reader, unwritten, reader->position);
    store_reader(decoder, reader);
}
