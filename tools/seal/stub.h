// Making a self-extractor from a built unseal: its payload area is found by
// its signature and filled with a new image.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A copy of stub with image (enciphered, at most 65,535 bytes) and its length
// in the payload area and the rest of the area zero. Refuses a stub in which
// the signature does not occur exactly once or the area does not fit. An
// ELF stub laid out for it is cut after the image (see elf_stub.h).
std::vector<uint8_t> patch_stub(std::span<const uint8_t> stub, std::span<const uint8_t> image);

// "unseal" in the directory of the running seal.
std::string default_stub_path();
