// Formats signed 32-bit numbers in decimal and buffers output for a raw sink.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

// Longest form: "-2147483648".
constexpr std::size_t max_decimal_length = 11;

// Writes the shortest decimal form of value at out, with a leading "-" when
// negative, and returns its end: the same bytes as std::to_chars. Bytes up to
// out + max_decimal_length may be overwritten.
inline char* format_decimal(char* out, std::int32_t value) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";

    // Branch-free where the data decides, so that random signs and lengths
    // cost no mispredictions.
    const bool negative = value < 0;
    *out = '-';
    out += negative;
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    const std::uint32_t magnitude = negative ? 0u - bits : bits;
    const unsigned digits = 1 + (magnitude >= 10) + (magnitude >= 100) + (magnitude >= 1000) +
                            (magnitude >= 10000) + (magnitude >= 100000) + (magnitude >= 1000000) +
                            (magnitude >= 10000000) + (magnitude >= 100000000) + (magnitude >= 1000000000);

    // All ten digits, leading zeros included, from independent pieces.
    const std::uint32_t top = magnitude / 100000000, low = magnitude % 100000000;
    const std::uint32_t upper = low / 10000, lower = low % 10000;
    const auto pair = [](std::uint32_t two_digits) {
        std::uint16_t bytes;
        std::memcpy(&bytes, pairs + two_digits * 2, 2);
        return std::uint64_t{bytes};
    };
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Kept in registers and stored whole: a temporary array read back at a
    // shifted offset would stall on store forwarding.
    const std::uint64_t last_eight =
        pair(upper / 100) | pair(upper % 100) << 16 | pair(lower / 100) << 32 | pair(lower % 100) << 48;
    const unsigned leading = digits > 8 ? digits - 8 : 0;  // digits before the last eight
    const auto first_two = static_cast<std::uint16_t>(pair(top) >> (8 * (2 - leading)));
    const std::uint64_t rest = last_eight >> (digits >= 8 ? 0 : 8 * (8 - digits));
    std::memcpy(out, &first_two, 2);
    std::memcpy(out + leading, &rest, 8);
#else
    char ten[10];
    for (unsigned i = 0; i < 10; i += 2) {
        const std::uint32_t piece[] = {top, upper / 100, upper % 100, lower / 100, lower % 100};
        std::memcpy(ten + i, pairs + piece[i / 2] * 2, 2);
    }
    std::memcpy(out, ten + 10 - digits, digits);
#endif
    return out + digits;
}

// Sink: any callable `bool(const char* data, std::size_t size)` that writes all
// of data or returns false with errno set. The first failure sticks.
template <class Sink>
class OutputBuffer {
public:
    explicit OutputBuffer(Sink sink, std::size_t buffer_size = std::size_t{1} << 16)
        : sink_(sink), capacity_(buffer_size < max_decimal_length ? max_decimal_length : buffer_size),
          buffer_(new char[capacity_]) {}

    void put(std::int32_t value) {
        make_room(max_decimal_length);
        end_ = format_decimal(end_, value);
    }

    void put(char c) {
        make_room(1);
        *end_++ = c;
    }

    void put(std::string_view text) {
        for (char c : text) put(c);
    }

    // Hands everything buffered to the sink; false once any write has failed.
    bool flush() {
        const std::size_t size = static_cast<std::size_t>(end_ - buffer_.get());
        end_ = buffer_.get();
        if (error_ == 0 && size > 0 && !sink_(buffer_.get(), size)) error_ = errno != 0 ? errno : EIO;
        return error_ == 0;
    }

    // The errno of the first failed write, 0 if none.
    int error() const { return error_; }

private:
    void make_room(std::size_t size) {
        if (static_cast<std::size_t>(buffer_.get() + capacity_ - end_) < size) flush();
    }

    Sink sink_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    char* end_ = buffer_.get();
    int error_ = 0;
};
