// The payload area of the test programs that load images with load_image.
#include "extractor/payload.h"

PayloadArea payload_area;
