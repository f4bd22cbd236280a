// seal's check of its own result before anything is written: the image is
// deciphered and walked by unseal's own code, in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "archive/archive.h"

// Deciphers enciphered with keyword as unseal's payload cursor does, block
// by block, leaving it as it is; reads every header back through the cursor
// and decodes each member (a copy for "-lh0-", the decoder for "-lh1-"), its
// sizes read in size_bytes bytes as the target's unseal reads them. Refuses,
// as an internal error, anything that differs from members: a header (a
// fourth size byte that is not zero, where it is dropped), the bytes, the
// CRC, or where the cursor stands after each member and at the end. The
// headers are walked first, each member's data then deciphered and decoded
// on up to jobs threads at once, each with its own cursor, cipher and
// decoder, which start as unseal's do after the members before (the cipher
// at the running sum there, reckoned rather than carried); the mismatch told
// is the first in the image, as on one thread. progress is told on this
// thread, in the members' order, of a member's index and of its bytes
// decoded so far.
using MemberProgress = std::function<void(size_t member, uint64_t done)>;
void check_sealed_image(std::span<uint8_t> enciphered, std::string_view keyword,
                        const std::vector<MemberInput>& members, SizeBytes size_bytes,
                        const MemberProgress& progress = {}, unsigned jobs = 1);
