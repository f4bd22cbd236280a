/*
 * Static storage zeroes the shared record, so input_stream starts null.
 */
#include "viewer/viewer_state.h"

ViewerState viewer;
