// The Windows unseal's payload record, and the payload area that the
// extractor's code refers to: the record holds the signature (once in the
// file) and the image's length, the area no room of the file (zeros, in no
// section's file part), since the image follows the program.
#include "extractor/payload.h"
#include "platform/windows/program_file.h"

PayloadRecord payload_record = {
    {0x7F, 'U', 'N', 'S', 'E', 'A', 'L', '-', 'P', 'A', 'Y', 'L', 'O', 'A', 'D', 0x01},
    {0, 0, 0, 0},
};

PayloadArea payload_area;
