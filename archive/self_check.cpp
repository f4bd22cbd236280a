/*
 * Proves that a finished image can be unpacked by running the extractor's own code over it and
 * comparing the outcome with the inputs. check_sealed_image points the extractor's global payload
 * at a private copy, deciphers it and resets the cursor; check_member then reads one member after
 * another. The members share that cursor, so they are checked in archive order, each starting
 * where the last one ended.
 */
#include "archive/self_check.h"

#include <algorithm>
#include <string>

#include "extractor/lh1_decoder.h"
#include "extractor/payload.h"
#include "archive/seal_error.h"

namespace {

[[noreturn]] void mismatch(const std::string& what)
{
    throw SealError("internal error: the sealed archive does not read back as its inputs (" + what + ")");
}

uint8_t next_byte()
{
    return static_cast<uint8_t>(read_payload_byte());
}

// Lowest byte first: 0x34 then 0x12 gives 0x1234.
uint32_t next_le(int bytes)
{
    uint32_t value = 0;
    for (int index = 0; index < bytes; ++index) {
        value |= static_cast<uint32_t>(next_byte()) << (8 * index);
    }
    return value;
}

void collect(void* context, const uint8_t* bytes, uint16_t count)
{
    auto* data = static_cast<std::vector<uint8_t>*>(context);
    data->insert(data->end(), bytes, bytes + count);
}

void check_member(const MemberInput& member, size_t number)
{
    std::string which = "member " + std::to_string(number + 1);
    // The sum covers the header_size bytes after the size and sum bytes. It is taken straight from
    // Payload, which leaves the cursor at the method for the field reads below.
    uint32_t header_start = payload_position;
    uint8_t header_size = next_byte();
    uint8_t header_sum = next_byte();
    if (header_size != header_fixed_size + member.name.size()) {
        mismatch(which + " header size");
    }
    uint8_t sum = 0;
    for (uint16_t index = 0; index < header_size; ++index) {
        sum = static_cast<uint8_t>(sum + Payload[header_start + 2 + index]);
    }
    if (sum != header_sum) {
        mismatch(which + " header sum");
    }

    char method[5];
    for (char& letter : method) {
        letter = static_cast<char>(next_byte());
    }
    bool stored = std::string_view(method, 5) == "-lh0-";
    if (!stored && std::string_view(method, 5) != "-lh1-") {
        mismatch(which + " method");
    }
    uint32_t packed_size = next_le(4);
    uint32_t unpacked_size = next_le(4);
    uint16_t time = static_cast<uint16_t>(next_le(2));
    uint16_t date = static_cast<uint16_t>(next_le(2));
    uint8_t attribute = next_byte();
    uint8_t level = next_byte();
    uint8_t name_length = next_byte();
    std::string name;
    for (uint8_t index = 0; index < name_length; ++index) {
        name.push_back(static_cast<char>(next_byte()));
    }
    uint16_t crc = static_cast<uint16_t>(next_le(2));
    if (unpacked_size != member.data.size() || time != member.stamp.time || date != member.stamp.date ||
        attribute != member_attribute || level != 0 || name != member.name || crc != data_crc(member.data)) {
        mismatch(which + " header fields");
    }

    uint32_t data_start = payload_position;
    std::vector<uint8_t> data;
    if (stored) {
        for (uint32_t index = 0; index < packed_size; ++index) {
            data.push_back(next_byte());
        }
    } else {
        ByteSink sink = {collect, &data};
        decode_lh1(unpacked_size, &sink);
    }
    // For "-lh1-" this shows that the decoder stopped exactly at the end of its codes; the next
    // header is read from that position.
    if (static_cast<uint32_t>(payload_position - data_start) != packed_size) {
        mismatch(which + " packed size");
    }
    if (data != member.data || data_crc(data) != crc) {
        mismatch(which + " data");
    }
}

} // namespace

void check_sealed_image(std::span<const uint8_t> enciphered, std::string_view keyword,
                        const std::vector<MemberInput>& members)
{
    if (enciphered.size() > largest_image || keyword.empty()) {
        mismatch("image size or keyword");
    }
    // A copy, because deciphering works in place and the caller still needs the enciphered bytes.
    std::vector<uint8_t> image(enciphered.begin(), enciphered.end());
    payload_use(image.data(), static_cast<uint32_t>(image.size()));
    decipher_payload(keyword.data(), static_cast<uint16_t>(keyword.size()));
    // Switches the payload back on every exit, a mismatch included. Being declared after image, it
    // is destroyed first, so the extractor never keeps a pointer to freed memory.
    struct BackToTheArea {
        ~BackToTheArea() { payload_use_area(); }
    } back;

    payload_position = 0;
    payload_overrun = false;
    for (size_t number = 0; number < members.size(); ++number) {
        check_member(members[number], number);
    }
    // A zero where the next header's size would stand ends the archive.
    if (next_byte() != 0) {
        mismatch("end byte");
    }
    if (payload_overrun || payload_position != enciphered.size()) {
        mismatch("image length");
    }
}
