// cp932gen: builds the code page 932 to Unicode table that unseal uses to
// turn member names and console output into UTF-8 without the machine's
// iconv modules (the Linux unseal is a static program that must run where
// none are installed).
//
//   cp932gen --out FILE
//
// Every single byte and every lead and trail byte pair of code page 932 goes
// through this machine's iconv (CP932 to UTF-32); what it converts to one
// character is written to FILE as C++ tables, and what it refuses is left
// out. A lead byte whose 188 pairs all follow one another in Unicode (the
// user-defined rows) is stored as its first character only. The output
// depends on nothing but iconv's answers, so running it again gives the same
// bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

constexpr int lead_count = 60;   // 0x81-0x9F and 0xE0-0xFC
constexpr int trail_count = 188; // 0x40-0x7E and 0x80-0xFC

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "cp932gen: %s\n", message.c_str());
    std::exit(1);
}

int lead_byte(int index)
{
    return index < 31 ? 0x81 + index : 0xE0 + index - 31;
}

int trail_byte(int index)
{
    return index < 63 ? 0x40 + index : 0x80 + index - 63;
}

// The one character that iconv makes of bytes, or 0 when it refuses them or
// makes more or less than one character.
uint32_t convert(iconv_t converter, const unsigned char* bytes, size_t length)
{
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char input[2];
    std::memcpy(input, bytes, length);
    char* in = input;
    size_t in_left = length;
    unsigned char output[16];
    char* out = reinterpret_cast<char*>(output);
    size_t out_left = sizeof output;
    if (iconv(converter, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1) || in_left != 0 ||
        sizeof output - out_left != 4) {
        return 0;
    }
    uint32_t character = static_cast<uint32_t>(output[0]) << 24 | static_cast<uint32_t>(output[1]) << 16 |
                         static_cast<uint32_t>(output[2]) << 8 | output[3];
    if (character > 0xFFFF) {
        fail("a character beyond U+FFFF does not fit the 16-bit table");
    }
    return character;
}

struct Row {
    int first = 0; // index of the first trail byte that converts
    int count = 0; // trail indexes stored from first on (0: the lead has none)
    uint16_t linear_base = 0;
    int offset = 0; // where the stored entries start in the character list
};

std::string hex4(uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

void write_list(FILE* out, const std::vector<uint16_t>& values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        std::fprintf(out, "%s%s,", i % 10 == 0 ? "\n    " : " ", hex4(values[i]).c_str());
    }
    std::fprintf(out, "\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--out") != 0) {
        std::fprintf(stderr, "usage: cp932gen --out FILE\n");
        return 2;
    }
    iconv_t converter = iconv_open("UTF-32BE", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        fail("this machine's iconv cannot convert CP932");
    }

    std::vector<uint16_t> singles;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        unsigned char bytes[1] = {static_cast<unsigned char>(byte)};
        singles.push_back(lead ? 0 : static_cast<uint16_t>(convert(converter, bytes, 1)));
    }

    Row rows[lead_count];
    std::vector<uint16_t> characters;
    for (int lead = 0; lead < lead_count; ++lead) {
        uint16_t row[trail_count];
        int first = -1;
        int last = -1;
        for (int trail = 0; trail < trail_count; ++trail) {
            unsigned char bytes[2] = {static_cast<unsigned char>(lead_byte(lead)),
                                      static_cast<unsigned char>(trail_byte(trail))};
            row[trail] = static_cast<uint16_t>(convert(converter, bytes, 2));
            if (row[trail] != 0) {
                first = first < 0 ? trail : first;
                last = trail;
            }
        }
        if (first < 0) {
            continue;
        }
        bool linear = first == 0 && last == trail_count - 1;
        for (int trail = 1; linear && trail < trail_count; ++trail) {
            linear = row[trail] == row[0] + trail;
        }
        rows[lead].first = first;
        rows[lead].count = last - first + 1;
        if (linear) {
            rows[lead].linear_base = row[0];
            continue;
        }
        rows[lead].offset = static_cast<int>(characters.size());
        characters.insert(characters.end(), row + first, row + last + 1);
    }
    iconv_close(converter);
    if (characters.size() > 0xFFFF) {
        fail("the character list outgrows its 16-bit offsets");
    }

    FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        fail(std::string("cannot write ") + argv[2]);
    }
    std::fprintf(out, "// Code page 932 to Unicode, made by tools/cp932gen from iconv; do not edit.\n"
                      "#include \"codec/cp932_table.h\"\n\n"
                      "const uint16_t cp932_single_bytes[128] = {");
    write_list(out, singles);
    std::fprintf(out, "};\n\nconst Cp932Row cp932_rows[cp932_lead_count] = {\n");
    for (int lead = 0; lead < lead_count; ++lead) {
        std::fprintf(out, "    {%d, %d, %s, %d}, // %02X\n", rows[lead].first, rows[lead].count,
                     hex4(rows[lead].linear_base).c_str(), rows[lead].offset, lead_byte(lead));
    }
    std::fprintf(out, "};\n\nconst uint16_t cp932_characters[%zu] = {", characters.size());
    write_list(out, characters);
    std::fprintf(out, "};\n");
    if (std::fclose(out) != 0) {
        fail(std::string("cannot write ") + argv[2]);
    }
    return 0;
}
