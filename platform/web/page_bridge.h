// The calls from the C++ side of the page into its script (page.js), which
// owns the document: the console element, the canvas and the keys.
#pragma once

#include <cstdint>

namespace web_page {

// Appends UTF-8 text to the console element.
void console_append(const char* utf8);

// The oldest key code that the document gave and the viewer has not taken,
// or -1 when there is none.
int take_key();

// Shows the canvas over the page, or takes it away.
void display_open();
void display_close();

// Draws 640 x 480 RGBA pixels into the canvas.
void display_draw(const uint8_t* rgba);

// Tells the page (and its tests) that the viewer waits for a key with the
// display shown; count is the number of such waits so far.
void announce_key_wait(int count);

// Tells the page the number of pages the viewer shows of the text, once
// every page is read (text_pages.h).
void announce_page_count(int count);

// True when the page's language is Japanese.
bool language_is_japanese();

// The program asked to end with status before returning.
void program_exit(int status);

// Lets the browser run (draw, take events) while the program waits, until
// the document gives a key or the viewing is closed, or ms milliseconds have
// passed; the program's stack is kept meanwhile.
void yield_until_key(int ms);

} // namespace web_page
