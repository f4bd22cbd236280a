#include "tests/extractor/archive_image.h"

#include "archive/cipher.h"

#include <cstring>

#include "extractor/archive_walk.h"
#include "extractor/crc16.h"
#include "extractor/lh1_model.h"
#include "extractor/payload.h"

namespace unseal_test {

namespace {

// Low byte first, and bits above count bytes are dropped: 0x01020304 with count 3 becomes 04 03
// 02.
void put_le(std::string& out, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// Bits of symbol's code under model, root first: the path from its leaf up.
std::vector<int> code_of(const Lh1Model& model, uint16_t symbol)
{
    std::vector<int> reversed;
    uint16_t node = model.parent[lh1_leaf_base + symbol];
    while (node != lh1_root) {
        uint16_t up = model.parent[node];
        // The child that the parent names stands for 0, its sibling for 1. Climbing finds the last
        // bit first, hence the reversed copy returned.
        reversed.push_back(model.child[up] == node ? 0 : 1);
        node = up;
    }
    return {reversed.rbegin(), reversed.rend()};
}

// Each symbol is coded with the tree as it stands and only then counted by update_model, so a
// decoder that updates after each symbol walks the same trees. Empty data gives an empty stream.
std::string literal_stream(const std::string& data)
{
    Lh1Model model;
    build_initial_tree(&model);
    std::string out;
    int bits = 0;
    uint8_t byte = 0;
    for (char c : data) {
        uint16_t symbol = static_cast<uint8_t>(c);
        for (int bit : code_of(model, symbol)) {
            byte = static_cast<uint8_t>(byte << 1 | bit);
            if (++bits == 8) {
                out.push_back(static_cast<char>(byte));
                bits = 0;
                byte = 0;
            }
        }
        update_model(&model, symbol);
    }
    // Left-aligns the leftover bits and pads with zeros: 101 becomes 0xA0.
    if (bits > 0) {
        out.push_back(static_cast<char>(byte << (8 - bits)));
    }
    return out;
}

} // namespace

TestMember stored(const std::string& name, const std::string& data)
{
    TestMember member;
    member.name = name;
    member.data = data;
    member.packed = data;
    return member;
}

TestMember lh1_literals(const std::string& name, const std::string& data)
{
    TestMember member;
    member.method = "-lh1-";
    member.name = name;
    member.data = data;
    member.packed = literal_stream(data);
    return member;
}

uint16_t crc16_of(const std::string& data)
{
    uint16_t crc = crc16_initial;
    for (char c : data) {
        crc = crc16_update(crc, static_cast<uint8_t>(c));
    }
    return crc;
}

std::string member_bytes(const TestMember& member)
{
    std::string body = member.method.substr(0, 5);
    // Only the low three bytes come from the size; the top byte is fourth_size_byte, shared by
    // both sizes.
    put_le(body, member.packed_size.value_or(static_cast<uint32_t>(member.packed.size())), 3);
    body.push_back(static_cast<char>(member.fourth_size_byte));
    put_le(body, member.unpacked_size.value_or(static_cast<uint32_t>(member.data.size())), 3);
    body.push_back(static_cast<char>(member.fourth_size_byte));
    put_le(body, member.time, 2);
    put_le(body, member.date, 2);
    body.push_back(0x20); // archive attribute
    body.push_back(0);    // level 0
    body.push_back(static_cast<char>(member.name.size()));
    body += member.name;
    put_le(body, member.data_crc.value_or(crc16_of(member.data)), 2);
    body += member.extra;

    // The sum covers the bytes that header_size counts, also when a test
    // makes it disagree with the fields written.
    uint8_t header_size = member.header_size.value_or(static_cast<uint8_t>(body.size()));
    // A larger header_size pads the body with zeros. A smaller one removes nothing: the bytes
    // beyond it are still written but stay out of the sum.
    if (body.size() < header_size) {
        body.resize(header_size, '\0');
    }
    uint8_t sum = member.sum_delta;
    for (size_t i = 0; i < header_size; ++i) {
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(body[i]));
    }
    std::string out;
    out.push_back(static_cast<char>(header_size));
    out.push_back(static_cast<char>(sum));
    // The size and sum bytes are themselves neither counted nor summed.
    return out + body + member.packed;
}

std::string archive(const std::vector<TestMember>& members)
{
    std::string out;
    for (const TestMember& member : members) {
        out += member_bytes(member);
    }
    // Stands where the next header's size byte would be; without members it is the whole archive.
    out.push_back('\0');
    return out;
}

std::string encipher(const std::string& plain, const std::string& keyword)
{
    std::vector<uint8_t> image(plain.begin(), plain.end());
    encipher_image(image, keyword);
    return std::string(image.begin(), image.end());
}

void load_image(const std::string& image, uint8_t fill)
{
    std::memcpy(payload_area.signature, payload_signature, sizeof payload_signature);
    std::memset(payload_area.image, fill, sizeof payload_area.image);
    std::memcpy(payload_area.image, image.data(), image.size());
    uint32_t length = static_cast<uint32_t>(image.size());
    for (int i = 0; i < 4; ++i) {
        payload_area.length[i] = static_cast<uint8_t>(length >> (8 * i));
    }
    payload_use_area(); // read from the area itself, as deciphered up to the limit below
    payload_cursor.position = 0;
    payload_cursor.overrun = false;
    payload_cursor.limit = length; // plain, unless the entry begins deciphering it
    archive_walk = ArchiveWalk{};
}

} // namespace unseal_test
