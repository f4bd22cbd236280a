// What mojiview says on standard error of the file it opens: standard output
// keeps the program's own words ("File not found."), this line adds the
// name and the reason, or the charset that the text was converted from.
#include <cstdio>
#include <cstring>

#include "platform/emulated/text_file.h"

void text_file_not_opened(const char* name, int error)
{
    std::fprintf(stderr, "mojiview: %s: %s\n", name, std::strerror(error));
}

void text_file_converted(const char* name, TextCharset charset)
{
    std::fprintf(stderr, "mojiview: %s is %s: shown converted to Shift_JIS\n", name,
                 text_charset_name(charset));
}
