/*
 * Feeds a string to the platform's console; flushing stays with the caller.
 */
#include "common/console.h"

#include "platform/process.h"

void console_write(const char* text)
{
    for (; *text != '\0'; ++text) {
        platform_console_put(static_cast<uint8_t>(*text));
    }
}
