// The inverse of unseal's keyword cipher.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Enciphers the plain archive image in place so that deciphering it with
// keyword (1 byte or more) gives it back: with the running sum carried as the
// decipher carries it, each byte is XORed with the sum's mask and then
// rotated right by the sum's high nibble.
void encipher_image(std::span<uint8_t> image, std::string_view keyword);
