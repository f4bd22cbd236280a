// seal links unseal's cipher, cursor, header reader and decoder, and gives
// them this area to work on: its self-check and its reader of archives fill
// it in turn.
#include "extractor/payload.h"

PayloadArea payload_area;
