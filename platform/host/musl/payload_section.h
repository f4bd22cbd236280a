// Included ahead of the payload area's source in the static unseal. The area
// gets a section of its own, which the linker puts after the other
// initialised writable data: the area ends the file's part of the writable
// segment, so that seal can leave its unused room out of a self-extractor
// and let the loader fill it with zeros.
#pragma once

#include "extractor/payload.h"

extern PayloadArea payload_area __attribute__((section(".payload")));
