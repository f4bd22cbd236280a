// What the text stream of text_file.cpp tells the target about the file it
// opens: each target that links it defines these, to say it on standard
// error (Linux), in the page's words, or to a test.
#pragma once

#include "platform/emulated/text_charset.h"

// name did not open as a file; error is the errno value that says why.
void text_file_not_opened(const char* name, int error);

// name's text is in charset (not Shift_JIS) and is read converted to
// Shift_JIS.
void text_file_converted(const char* name, TextCharset charset);
