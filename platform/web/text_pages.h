// The chosen text's pages, read ahead of the viewer by its own line reader
// (text_entry.cpp) for the page count and each page's lines beside the
// canvas. The canvas's key waits read them (viewer_platform.cpp): the page
// a wait shows at once, the rest a slice at a time, after the first page is
// drawn.
#pragma once

// Reads the pages through page (from 1), or all of them when the text has
// fewer.
void text_pages_read_through(int page);

// Reads more pages for about budget_ms; false once every page is read.
bool text_pages_read_more(double budget_ms);
