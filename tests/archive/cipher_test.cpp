/*
 * Checks that what encipher_image seals is opened by unseal's own decipher_payload. The helper
 * lays the bytes into the global payload area as a sealed program would hold them, so the tests
 * share that area and it is cleared for each use.
 */
#include "archive/cipher.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "extractor/payload.h"

namespace {

std::vector<uint8_t> decipher_with_unseal(const std::vector<uint8_t>& enciphered, const std::string& keyword)
{
    std::memset(&payload_area, 0, sizeof payload_area);
    std::copy(enciphered.begin(), enciphered.end(), payload_area.image);
    // The length is stored lowest byte first: 65535 becomes FF FF 00 00.
    for (int index = 0; index < 4; ++index) {
        payload_area.length[index] = static_cast<uint8_t>(enciphered.size() >> (8 * index));
    }
    decipher_payload(keyword.data(), static_cast<uint16_t>(keyword.size()));
    return {payload_area.image, payload_area.image + enciphered.size()};
}

TEST(Cipher, UnsealsDecipherUndoesItForEveryKindOfKeyword)
{
    std::vector<uint8_t> image(65535);
    for (size_t index = 0; index < image.size(); ++index) {
        image[index] = static_cast<uint8_t>(index * 37 + index / 256);
    }
    // Bytes of 0x80 and above are included because a signed char would turn them negative in the
    // key sum.
    const std::string keywords[] = {
        "k",
        "\x80",
        "\xFF\xFE",
        "mojiview",
        std::string(78, 'z'),
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\xe6\x97\xa5!?#-"};
    for (const std::string& keyword : keywords) {
        SCOPED_TRACE(keyword);
        std::vector<uint8_t> sealed = image;
        encipher_image(sealed, keyword);
        EXPECT_NE(sealed, image);
        EXPECT_EQ(decipher_with_unseal(sealed, keyword), image);
    }
}

TEST(Cipher, AWrongKeywordGivesAnotherImage)
{
    std::vector<uint8_t> image(100, 0);
    encipher_image(image, "right");
    EXPECT_NE(decipher_with_unseal(image, "wrong"), std::vector<uint8_t>(100, 0));
}

TEST(Cipher, FirstByteUsesTheSumWithTheFirstKeywordByteAddedIn)
{
    // Keyword 0x35: s = 0x35 at the first byte, mask 0xA5, rotation 3. A
    // plain 0x00 becomes 0xA5 rotated right by 3.
    std::vector<uint8_t> image = {0x00};
    encipher_image(image, "\x35");
    // 0xA5 is 10100101; moving its low three bits, 101, to the top gives 10110100, which is 0xB4.
    EXPECT_EQ(image[0], 0xB4);
}

} // namespace
