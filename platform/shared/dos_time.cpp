/*
 * Unpacks the two packed words into a struct tm, checks the fields and lets mktime() find the
 * moment.
 */
#include "platform/shared/dos_time.h"

bool dos_time_moment(uint16_t time, uint16_t date, time_t* moment)
{
    struct tm local = {};
    local.tm_year = 80 + (date >> 9);
    local.tm_mon = ((date >> 5) & 0x0F) - 1;
    local.tm_mday = date & 0x1F;
    local.tm_hour = time >> 11;
    local.tm_min = (time >> 5) & 0x3F;
    // Seconds are stored halved: 29 means 58, while 30 gives 60 and is refused below.
    local.tm_sec = (time & 0x1F) * 2;
    // Lets the C library decide about daylight saving time.
    local.tm_isdst = -1;
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday == 0 || local.tm_hour > 23 || local.tm_min > 59 ||
        local.tm_sec > 59) {
        return false;
    }
    int day = local.tm_mday;
    time_t made = mktime(&local);
    // mktime moves a day past the month's end (February 30) into the next.
    if (made == static_cast<time_t>(-1) || local.tm_mday != day) {
        return false;
    }
    *moment = made;
    return true;
}
