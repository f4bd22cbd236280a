// The storage of the extractor's state records (cursor, cipher, decoder,
// walk, CRC tables). A program runs the extractor on one thread and has one
// of each. seal's copy of the extractor (MOJI_STATE_PER_THREAD, set by its
// library alone) gives every thread its own, so that its self-check decodes
// members on several threads at once; the programs' code is unchanged.
#pragma once

#if defined(MOJI_STATE_PER_THREAD)
// Constant-initialised, so that a reader in another file takes the record
// directly, through no initialising call.
#define MOJI_STATE thread_local constinit
#else
#define MOJI_STATE
#endif
