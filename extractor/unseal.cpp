#include "extractor/unseal.h"

#include "common/console.h"
#include "extractor/archive_walk.h"
#include "extractor/payload.h"
#include "platform/extractor_platform.h"

KeywordLine keyword_line;

namespace {

const char* const notice_rule =
    " --------------------------------------------------------------------------\n";
const char* const notice_blank =
    " |                                                                        |\n";

const char* const notice_lines[13] = {
    notice_rule,
    notice_blank,
    notice_blank,
    " |     This is a Self-Decompression & Self-Decryption Archive file.       |\n",
    notice_blank,
    " |     Made with seal, the keyword archiver of mojiview/unseal.           |\n",
    notice_blank,
    notice_blank,
    " |     To decode files in this archive,                                   |\n",
    " |        Use a key word which is entered when the archive's made.        |\n",
    notice_blank,
    notice_blank,
    notice_rule,
};

uint16_t string_length(const char* text)
{
    uint16_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

int exit_status(int16_t result)
{
    return static_cast<uint8_t>(result);
}

// The payload signature with every bit flipped, read through volatile so
// that the compiler cannot fold it back: the signature itself must stand in
// the program's file once, in its area.
const volatile uint8_t flipped_signature[payload_signature_size] = {
    0x80, 0xAA, 0xB1, 0xAC, 0xBA, 0xBE, 0xB3, 0xD2, 0xAF, 0xBE, 0xA6, 0xB3, 0xB0, 0xBE, 0xBB, 0xFE};

// An area whose signature was altered is no longer the one a reader of the
// file finds (it may show a decoy area elsewhere instead), so it is not
// extracted.
bool area_has_its_signature()
{
    for (int index = 0; index < payload_signature_size; ++index) {
        if (far_table_read(payload_area.signature, static_cast<uint32_t>(index)) !=
            static_cast<uint8_t>(~flipped_signature[index])) {
            return false;
        }
    }
    return true;
}

} // namespace

void write_notice()
{
    for (const char* line : notice_lines) {
        console_write(line);
    }
    console_write("\n");
    console_write("\n");
}

void write_prompt()
{
    console_write("Please enter a decryption keyword\n");
    console_write("-->");
}

int16_t read_keyword()
{
    if (read_keyword_line(keyword_line.text, keyword_line_size) < 0) {
        keyword_line.text[0] = '\0';
    }
    // The last character goes: normally the newline; of a line cut at 79
    // bytes, the 79th; of input that ended without a newline, its last byte.
    uint16_t length = string_length(keyword_line.text);
    if (length > 0) {
        --length;
        keyword_line.text[length] = '\0';
    }
    keyword_line.length = length;
    console_write("\n");
    return length > 0 ? 0 : -1;
}

int unseal_main()
{
    write_notice();
    write_prompt();
    if (read_keyword() != 0) {
        console_write("Error: No keyword.\n");
        return exit_status(-1);
    }
    if (!area_has_its_signature()) {
        console_write("Error: illegal decryption.\n");
        return exit_status(-1);
    }
    // The walk deciphers the image block by block ahead of its reading: a
    // wrong keyword fails the first header after one block.
    begin_decipher(keyword_line.text, keyword_line.length);
    return exit_status(extract_all());
}
