// seal links unseal's cipher, cursor, header reader and decoder. Its
// self-check and its reader of archives give the cursor copies of their
// own (payload_use); this is the area the cursor falls back on, which some
// tests fill in place.
#include "extractor/payload.h"

PayloadArea payload_area;
