// Included ahead of the payload area's source in the static unseal. The area
// gets a section of its own, which the linker puts after the other
// initialised writable data: the area ends the file's part of the writable
// segment, so that seal can leave its unused room out of a self-extractor
// and let the loader fill it with zeros. Declared before extractor/payload.h
// declares it, so that every later declaration and the definition take the
// section.
#pragma once

struct PayloadArea;
extern PayloadArea payload_area __attribute__((section(".payload")));
