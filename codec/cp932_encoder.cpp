#include "codec/cp932_encoder.h"

#include "codec/cp932_table.h"
#include "codec/cp932_utf8.h"

namespace codec {

namespace {

struct Encoding {
    uint16_t character; // the table holds nothing beyond U+FFFF
    uint16_t sjis;      // one byte (below 0x100) or lead << 8 | trail
};

// Every character of the table once, sorted by character: about 9,800
// the single bytes and the user-defined rows, built on first use.
constexpr size_t encoding_room = 10240;
struct EncoderTable {
    Encoding entries[encoding_room];
    size_t count;
    bool built;
};
EncoderTable encoder;

// Characters that glibc's code page 932 also takes, one way, from the JIS
// X 0208 mapping that other systems use; so that a name converts here as it
// does in seal on Linux.
constexpr Encoding jis_variants[] = {
    {0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00A5, 0x005C}, {0x00AC, 0x81CA}, {0x2014, 0x815C},
    {0x2016, 0x8161}, {0x203E, 0x007E}, {0x2212, 0x817C}, {0x301C, 0x8160},
};

bool is_nec_selected(unsigned lead)
{
    return lead == 0xED || lead == 0xEE;
}

void add(uint32_t character, unsigned sjis)
{
    if (character != 0 && character <= 0xFFFF && encoder.count < encoding_room) {
        encoder.entries[encoder.count++] = {static_cast<uint16_t>(character), static_cast<uint16_t>(sjis)};
    }
}

// Byte order, the NEC-selected rows last, the one-way variants after all.
void add_in_preferred_order()
{
    for (unsigned byte = 1; byte < 0x100; ++byte) {
        if (!is_sjis_lead_byte(static_cast<uint8_t>(byte))) {
            add(cp932_character(static_cast<uint8_t>(byte), 0), byte);
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (unsigned lead = 0x81; lead < 0x100; ++lead) {
            if (!is_sjis_lead_byte(static_cast<uint8_t>(lead)) || is_nec_selected(lead) != (pass == 1)) {
                continue;
            }
            for (unsigned trail = 0x40; trail < 0x100; ++trail) {
                if (is_sjis_trail_byte(static_cast<uint8_t>(trail))) {
                    add(cp932_character(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)),
                        lead << 8 | trail);
                }
            }
        }
    }
    for (const Encoding& variant : jis_variants) {
        add(variant.character, variant.sjis);
    }
}

// Sorts by character keeping the earlier of equal ones first (insertion
// sort: run once, on an almost sorted table), then drops the later ones.
void sort_and_keep_first()
{
    for (size_t i = 1; i < encoder.count; ++i) {
        const Encoding entry = encoder.entries[i];
        size_t at = i;
        while (at > 0 && encoder.entries[at - 1].character > entry.character) {
            encoder.entries[at] = encoder.entries[at - 1];
            --at;
        }
        encoder.entries[at] = entry;
    }
    size_t kept = 0;
    for (size_t i = 0; i < encoder.count; ++i) {
        if (kept == 0 || encoder.entries[kept - 1].character != encoder.entries[i].character) {
            encoder.entries[kept++] = encoder.entries[i];
        }
    }
    encoder.count = kept;
}

void build_once()
{
    if (!encoder.built) {
        add_in_preferred_order();
        sort_and_keep_first();
        encoder.built = true;
    }
}

} // namespace

size_t cp932_encode(uint32_t character, uint8_t* out)
{
    // ASCII is itself in code page 932, and needs no table (whose first
    // build takes tens of milliseconds in the page).
    if (character < 0x80) {
        out[0] = static_cast<uint8_t>(character);
        return 1;
    }
    build_once();
    size_t low = 0;
    size_t high = encoder.count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (encoder.entries[middle].character < character) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == encoder.count || encoder.entries[low].character != character) {
        return 0;
    }
    const uint16_t sjis = encoder.entries[low].sjis;
    if (sjis < 0x100) {
        out[0] = static_cast<uint8_t>(sjis);
        return 1;
    }
    out[0] = static_cast<uint8_t>(sjis >> 8);
    out[1] = static_cast<uint8_t>(sjis & 0xFF);
    return 2;
}

long utf8_to_cp932(const char* text, size_t count, char* out, size_t size)
{
    const auto* in = reinterpret_cast<const uint8_t*>(text);
    size_t at = 0;
    size_t written = 0;
    while (at < count) {
        uint32_t character = 0;
        const size_t length = decode_utf8(in + at, count - at, character);
        uint8_t bytes[2];
        const size_t width = length == 0 ? 0 : cp932_encode(character, bytes);
        if (width == 0 || written + width > size) {
            return -1;
        }
        for (size_t i = 0; i < width; ++i) {
            out[written++] = static_cast<char>(bytes[i]);
        }
        at += length;
    }
    return static_cast<long>(written);
}

} // namespace codec
