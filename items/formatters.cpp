#include "items/formatters.h"

size_t unpack_digits(std::span<const uint16_t>, std::span<uint8_t>, size_t) { return 0; }
size_t unpack_digit_bytes(std::span<const uint8_t>, std::span<uint8_t>, size_t) { return 0; }
size_t format_dial_string(std::span<const uint16_t>, std::span<uint8_t>, size_t) { return 0; }
size_t format_dial_bytes(std::span<const uint8_t>, std::span<uint8_t>, size_t) { return 0; }
void put_call_number(uint16_t, uint8_t) {}
void put_date(uint8_t, uint8_t, uint8_t) {}
void put_time(uint8_t, uint8_t, uint8_t) {}
void put_number3(uint8_t, uint8_t) {}
void put_number(uint16_t, uint8_t, uint8_t) {}
uint16_t port_number(uint16_t) { return 0xFFFF; }
void format_hex(uint32_t, uint8_t*, uint8_t) {}
void format_decimal(uint32_t, uint8_t*, uint8_t) {}
void format_decimal_byte(uint32_t, uint8_t*, uint8_t) {}
size_t find_char(const uint8_t*, uint8_t) { return 0; }
