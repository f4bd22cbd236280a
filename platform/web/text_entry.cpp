// The page's first task: a text chosen in the page, shown by the viewer's
// own entry as the Linux build runs it for "mojiview FILE".
#include <cstdio>
#include <emscripten.h>
#include <vector>

#include "platform/web/sjis_import.h"
#include "viewer/viewer.h"

namespace {

struct TextChoice {
    bool converted; // the last text was UTF-8 and was shown converted
};
TextChoice choice;

bool write_file(const char* path, const uint8_t* bytes, size_t count)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes, 1, count, file) == count;
    return std::fclose(file) == 0 && written;
}

} // namespace

// Shows count bytes as the viewer's file; returns the viewer's exit status
// (or 1 when the bytes could not be put where the viewer reads them).
extern "C" EMSCRIPTEN_KEEPALIVE int moji_view_text(const uint8_t* bytes, size_t count)
{
    char program[] = "mojiview";
    char file[] = "/chosen-text";
    choice.converted = web_text::is_utf8_beyond_ascii(bytes, count);
    bool ready = false;
    if (choice.converted) {
        const std::vector<uint8_t> sjis = web_text::utf8_to_sjis(bytes, count);
        ready = write_file(file, sjis.data(), sjis.size());
    } else {
        ready = write_file(file, bytes, count);
    }
    if (!ready) {
        return 1;
    }
    char* arguments[] = {program, file, nullptr};
    const int status = viewer_main(2, arguments);
    std::remove(file);
    return status;
}

// Whether the last text shown was converted from UTF-8.
extern "C" EMSCRIPTEN_KEEPALIVE int moji_text_was_converted()
{
    return choice.converted ? 1 : 0;
}
