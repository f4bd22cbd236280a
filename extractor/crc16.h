// The CRC-16 of LZH member data: reflected polynomial 0xA001, initial value 0.
#pragma once

#include <cstdint>

inline constexpr uint16_t crc16_initial = 0;

uint16_t crc16_update(uint16_t crc, uint8_t byte);

// crc16_update over count bytes.
uint16_t crc16_update_bytes(uint16_t crc, const uint8_t* bytes, uint16_t count);
