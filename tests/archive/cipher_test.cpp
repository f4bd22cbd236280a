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

// Lengths about the cipher's own edges: one and two bytes, 77 and 78 (the
// longest keyword), about 384 (the longest that unseal lays out over and
// again) and one that wraps seldom.
std::vector<std::string> keywords_of_every_length()
{
    std::vector<std::string> keywords;
    for (size_t length : {1U, 2U, 77U, 78U, 384U, 385U, 1000U}) {
        std::string keyword;
        for (size_t index = 0; index < length; ++index) {
            keyword += static_cast<char>(0x35 + index * 11 + index / 7);
        }
        keywords.push_back(keyword);
    }
    return keywords;
}

std::vector<uint8_t> plain_image(size_t length)
{
    std::vector<uint8_t> image(length);
    for (size_t index = 0; index < length; ++index) {
        image[index] = static_cast<uint8_t>(index * 37 + index / 256);
    }
    return image;
}

// A large image, deciphered as unseal's cursor deciphers it, block by block
// from the image's start, the running sum carried.
std::vector<uint8_t> decipher_large(std::vector<uint8_t> image, const std::string& keyword)
{
    payload_use(image.data(), static_cast<uint32_t>(image.size()));
    decipher_payload(keyword.data(), static_cast<uint16_t>(keyword.size()));
    payload_use_area();
    return image;
}

TEST(Cipher, APartStartingAnywhereIsEncipheredAsInTheWholeImage)
{
    for (const std::string& keyword : keywords_of_every_length()) {
        const size_t length = 3 * keyword.size() + 300;
        const std::vector<uint8_t> plain = plain_image(length);
        const std::vector<uint8_t> whole = [&] {
            std::vector<uint8_t> image = plain;
            encipher_image(image, keyword);
            return image;
        }();
        ASSERT_EQ(decipher_large(whole, keyword), plain) << keyword.size();
        for (size_t image_length : {size_t{0}, size_t{1}, length}) {
            for (size_t start = 0; start <= image_length; ++start) {
                std::vector<uint8_t> image(plain.begin(),
                                           plain.begin() + static_cast<std::ptrdiff_t>(image_length));
                encipher_part(std::span(image).first(start), keyword, 0);
                encipher_part(std::span(image).subspan(start), keyword, start);
                ASSERT_TRUE(std::equal(image.begin(), image.end(), whole.begin()))
                    << "keyword of " << keyword.size() << ", " << image_length << " bytes from " << start;
            }
        }
    }
}

TEST(Cipher, SlicesOnThreadsGiveTheBytesOfOneThread)
{
    constexpr size_t slice = encipher_smallest_slice;
    const std::string keywords[] = {"k", std::string(78, 'z') + "!", keywords_of_every_length().back()};
    struct Case {
        size_t length;
        unsigned jobs;
    };
    const Case cases[] = {
        {0, 4},
        {1, 4},
        {slice - 1, 4},
        {slice, 4},
        {slice + 1, 4},
        {2 * slice - 1, 2},
        {2 * slice + 1, 2},
        {7 * slice + 5, 3},
        {9 * slice + 77, 15},
    };
    for (const std::string& keyword : keywords) {
        for (const Case& c : cases) {
            const std::vector<uint8_t> plain = plain_image(c.length);
            std::vector<uint8_t> sliced = plain;
            encipher_image(sliced, keyword, c.jobs);
            std::vector<uint8_t> serial = plain;
            encipher_image(serial, keyword);
            ASSERT_EQ(sliced, serial)
                << keyword.size() << "-byte keyword, " << c.length << " bytes, " << c.jobs << " jobs";
            ASSERT_EQ(decipher_large(sliced, keyword), plain);
        }
    }
}

} // namespace
