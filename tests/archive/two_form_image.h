// One enciphered image that is a whole archive under both forms of a
// keyword, the bytes as typed (UTF-8) and the code page 932 form that a DOS
// user types: what a reader that tried both in turn would list is not what
// running the file writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace two_form {

// 40 x "D" and then さ: its two forms give the same running sums up to
// byte 40, and again over stretches later on.
extern const std::string keyword_utf8;
extern const std::string keyword_cp932;

// The names that each form reads, in order.
extern const std::vector<std::string> names_utf8;  // A.TXT DOC1.TXT NOTES.TXT
extern const std::vector<std::string> names_cp932; // A.TXT DOC1.TXT RUNME.BAT

// The image, made from the writer of test archives and seal's cipher.
std::vector<uint8_t> image();

} // namespace two_form
