// The inverse of unseal's keyword cipher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Enciphers the plain archive image in place so that deciphering it with
// keyword gives it back (an empty one leaves it as it is): with the running
// sum carried as the decipher carries it, each byte is XORed with the sum's
// mask and then rotated right by the sum's high nibble. On up to jobs
// threads, each enciphering a slice of its own: the same bytes as on one.
void encipher_image(std::span<uint8_t> image, std::string_view keyword, unsigned jobs = 1);

// A slice costs a thread; below this, starting one costs more than it saves.
inline constexpr size_t encipher_smallest_slice = 256 * 1024;

// Enciphers part, the image's bytes from index start on, as encipher_image
// enciphers them in the whole image.
void encipher_part(std::span<uint8_t> part, std::string_view keyword, size_t start);
