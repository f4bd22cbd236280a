// The storage of the extractor's state records (cursor, cipher, decoder,
// walk, CRC tables). A program runs the extractor on one thread and has one
// of each. seal's copy of the extractor (MOJI_STATE_PER_THREAD, set by its
// library alone) gives every thread its own, so that its self-check decodes
// members on several threads at once; the programs' code is unchanged.
#pragma once

#if defined(MOJI_STATE_PER_THREAD)
// GCC's and Clang's __thread, for records initialised by constants alone:
// a reader in another file takes the record directly, where an extern
// thread_local goes through a call that would initialise it first.
#define MOJI_STATE __thread
#else
#define MOJI_STATE
#endif
