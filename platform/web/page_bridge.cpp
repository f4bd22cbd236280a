#include "platform/web/page_bridge.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, moji_js_console_append, (const char* utf8), { Module.mojiPage.consoleAppend(UTF8ToString(utf8)); });
EM_JS(int, moji_js_take_key, (), { return Module.mojiPage.takeKey(); });
EM_JS(void, moji_js_display_open, (), { Module.mojiPage.displayOpen(); });
EM_JS(void, moji_js_display_close, (), { Module.mojiPage.displayClose(); });
EM_JS(void, moji_js_display_draw, (const uint8_t* rgba), {
    Module.mojiPage.displayDraw(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4));
});
EM_JS(void, moji_js_announce_key_wait, (int count), { Module.mojiPage.keyWait(count); });
EM_JS(void, moji_js_announce_page_count, (int count), { Module.mojiPage.pageCount(count); });
EM_ASYNC_JS(void, moji_js_until_key, (int ms), { await Module.mojiPage.untilKey(ms); });
EM_JS(int, moji_js_language_is_japanese, (), { return Module.mojiPage.japanese ? 1 : 0; });
EM_JS(void, moji_js_program_exit, (int status), { Module.mojiPage.programExit(status); });
// clang-format on

namespace web_page {

void console_append(const char* utf8)
{
    moji_js_console_append(utf8);
}

int take_key()
{
    return moji_js_take_key();
}

void display_open()
{
    moji_js_display_open();
}

void display_close()
{
    moji_js_display_close();
}

void display_draw(const uint8_t* rgba)
{
    moji_js_display_draw(rgba);
}

void announce_key_wait(int count)
{
    moji_js_announce_key_wait(count);
}

void announce_page_count(int count)
{
    moji_js_announce_page_count(count);
}

bool language_is_japanese()
{
    return moji_js_language_is_japanese() != 0;
}

void program_exit(int status)
{
    moji_js_program_exit(status);
}

void yield_until_key(int ms)
{
    moji_js_until_key(ms);
}

} // namespace web_page
