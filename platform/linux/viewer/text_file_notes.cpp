// What mojiview says on standard error of the file it opens: standard output
// keeps the program's own words ("File not found."), this line adds the
// name and the reason, or the charset that the text was converted from. The
// banner written so far goes out first, so that on a terminal the line
// stands under it.
#include <cstdio>
#include <cstring>

#include "platform/emulated/text_file.h"
#include "platform/process.h"

void text_file_not_opened(const char* name, int error)
{
    platform_console_flush();
    std::fprintf(stderr, "mojiview: %s: %s\n", name, std::strerror(error));
}

void text_file_converted(const char* name, TextCharset charset)
{
    platform_console_flush();
    std::fprintf(stderr, "mojiview: %s is %s: shown converted to Shift_JIS\n", name,
                 text_charset_name(charset));
}
