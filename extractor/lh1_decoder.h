// The "-lh1-" decoder: LZSS over a 4096-byte window, literals and match
// lengths coded with the adaptive Huffman model, match offsets with the fixed
// offset code. It takes its bits from the payload cursor and puts the
// restored bytes on a ByteSink.
#pragma once

#include <cstdint>

#include "extractor/byte_sink.h"
#include "extractor/lh1_model.h"
#include "extractor/state_storage.h"

struct Lh1Decoder {
    uint8_t window[lh1_window_size];
    Lh1Model tree;
    uint8_t bit_buffer; // the unread bits of the current input byte, from bit 7 down
    uint16_t bits_left; // 0..8
};

// The one decoder of the run, zero at start. Window positions 4036..4095
// keep what the previous member stored there.
extern MOJI_STATE Lh1Decoder lh1_decoder;

// Decodes one member: writes exactly unpacked_size bytes to output, taking
// input bytes from the cursor only as bits are needed. The cursor is left
// just after the last byte from which a bit was taken; that byte's unread
// bits are dropped.
void decode_lh1(uint32_t unpacked_size, ByteSink* output);

// Reads one offset code (0..4095) on lh1_decoder, as a match's offset
// after its length symbol.
uint16_t decode_match_offset();
