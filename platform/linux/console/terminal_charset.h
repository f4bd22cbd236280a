// Shows Shift_JIS output on a terminal that uses another character set. The
// programs write Shift_JIS (code page 932) bytes; a terminal in, say, UTF-8
// gets them converted one character at a time, a double-byte pair that is
// split across two puts included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iconv.h>

#include "platform/shared/locale_charset.h"

namespace host_console {

// The character set of the terminal as the locale names it (LC_ALL, then
// LC_CTYPE, then LANG), e.g. "UTF-8" or "ANSI_X3.4-1968". Works also when the
// named locale is not installed, by taking the part after the '.'.
const char* locale_charset();

class ShiftJisToTerminal {
  public:
    // The longest output of one put: a pending lead byte that could not be
    // paired ('?') and the character that follows, in any multibyte charset.
    static constexpr std::size_t max_output = 16;

    ShiftJisToTerminal() = default;
    ShiftJisToTerminal(const ShiftJisToTerminal&) = delete;
    ShiftJisToTerminal& operator=(const ShiftJisToTerminal&) = delete;
    ~ShiftJisToTerminal();

    // Prepares the conversion to charset; false when iconv cannot do it.
    bool open(const char* charset);

    // Takes one byte of Shift_JIS output and stores what the terminal should
    // get for it in out (room for max_output bytes); returns the count. A lead
    // byte is held until its trail byte comes. A character the terminal's
    // charset cannot show becomes '?'.
    std::size_t put(uint8_t byte, char* out);

    // Ends the output: a lead byte still held becomes '?'.
    std::size_t finish(char* out);

  private:
    std::size_t convert(const char* input, std::size_t length, char* out);

    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
    bool has_lead_ = false;
    uint8_t lead_ = 0;
};

} // namespace host_console
