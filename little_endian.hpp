// Unaligned loads and stores of unsigned integers in little-endian byte order:
// the first byte in memory is the least significant, whatever the machine.
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>

namespace array_scaling {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "bytes are ordered little or big endian");

template <class Unsigned>
constexpr Unsigned reverse_bytes(Unsigned value) {
    static_assert(std::is_unsigned_v<Unsigned>);
    Unsigned reversed = 0;
    for (unsigned i = 0; i < sizeof value; ++i) {
        reversed = static_cast<Unsigned>(reversed << 8 | (value & 0xFF));
        value = static_cast<Unsigned>(value >> 8);
    }
    return reversed;
}

template <class Unsigned>
Unsigned load_little_endian(const char* bytes) {
    Unsigned value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = reverse_bytes(value);
    return value;
}

template <class Unsigned>
void store_little_endian(char* bytes, Unsigned value) {
    if constexpr (std::endian::native == std::endian::big) value = reverse_bytes(value);
    std::memcpy(bytes, &value, sizeof value);
}

}  // namespace array_scaling
