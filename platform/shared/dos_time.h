// The moment of the MS-DOS time and date words that a member's header
// holds, read as local time (TZ, else the zone file of the machine): the one
// rule for unseal and for seal -x. Plain C library calls: the static unseal
// builds it over musl.
#pragma once

#include <stdint.h>
#include <time.h>

// time: hour << 11 | minute << 5 | second / 2; date: (year - 1980) << 9 |
// month << 5 | day. False when a field is out of its range (month 0 or 13,
// February 30, hour 24 and the like), as in a damaged or a foreign header,
// or when the C library cannot make a moment of it.
bool dos_time_moment(uint16_t time, uint16_t date, time_t* moment);
