// SHA-256, for telling seal's earlier stubs by their program parts.
#pragma once

#include <cstdint>
#include <span>

#include "archive/program_identity.h"

Sha256 sha256(std::span<const uint8_t> bytes);
