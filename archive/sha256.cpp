/*
 * Hashes the whole span in one pass through Nettle's init, update and digest calls.
 */
#include "archive/sha256.h"

#include <nettle/sha2.h>

Sha256 sha256(std::span<const uint8_t> bytes)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), bytes.data());
    Sha256 digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return digest;
}
