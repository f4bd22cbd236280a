// Archive images for the walk's tests: a writer of level-0 member headers,
// a literal-only "-lh1-" stream, the keyword cipher's inverse, and loading
// an image into the payload area (which this test program defines).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace unseal_test {

struct TestMember {
    std::string method = "-lh0-";
    std::string name;
    std::string data;                      // the member's bytes once unpacked; their CRC goes in the header
    std::string packed;                    // what follows the header
    std::optional<uint32_t> packed_size;   // default: packed.size()
    std::optional<uint32_t> unpacked_size; // default: data.size()
    std::optional<uint16_t> data_crc;      // default: CRC-16 of data
    std::string extra;                     // header bytes after data_crc
    uint8_t fourth_size_byte = 0;          // byte 10 and byte 14
    uint16_t time = 0x6000;                // 12:00:00
    uint16_t date = 0x5A21;                // 2025-01-01
    std::optional<uint8_t> header_size;    // default: 22 + name + extra
    uint8_t sum_delta = 0;                 // added to the correct header sum
};

TestMember stored(const std::string& name, const std::string& data);
// Codes every byte of data as a literal.
TestMember lh1_literals(const std::string& name, const std::string& data);

uint16_t crc16_of(const std::string& data);

// One member: its header, then its packed data.
std::string member_bytes(const TestMember& member);

// The members one after another and the archive's end byte.
std::string archive(const std::vector<TestMember>& members);

// The payload as the cipher makes it from plain with keyword.
std::string encipher(const std::string& plain, const std::string& keyword);

// Puts image into the payload area with its length; the rest of the area is
// filled with fill. Resets the cursor and the walk's state. The image counts
// as plain (all of it deciphered) until unseal_main begins deciphering it.
void load_image(const std::string& image, uint8_t fill = 0);

} // namespace unseal_test
