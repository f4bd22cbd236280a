// The viewer's spine: command line, machine test, prompts, the switch to
// VGA mode 0x12 and back, and the page loop.
#pragma once

#include <cstdint>

inline constexpr int PAGE_LINES = 33;

// The program entry: writes the banner, opens the file named by the one
// argument and shows it. Returns the exit status (0 after a viewing, 255
// when closing the file fails, 1 for a wrong command line or a file that
// cannot be opened); a failure during the start-up ends the program with
// status 1 through platform_exit.
int viewer_main(int argc, char** argv);

// Switches the display, shows pages until the user stops or the text ends,
// and switches back.
void run_viewer();

// Draws up to PAGE_LINES lines and one prompt, then waits for a key.
// Returns -1 when the user asked to stop, 0 otherwise.
int16_t show_page();

// Machine test, start prompt and key, switch to mode 0x12, text colour.
// Ends the program with status 1 when the machine or the switch fails.
void setup_display();

// Sets the video mode that was in force before the switch again.
void restore_display();

// Polls until a key code waits, then takes it.
uint8_t wait_for_key();
