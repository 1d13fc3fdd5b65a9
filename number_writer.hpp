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
// negative; returns the end. Same bytes as std::to_chars.
inline char* format_decimal(char* out, std::int32_t value) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";

    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    unsigned digits = 1;
    for (std::uint32_t bound = 10; digits < 10 && magnitude >= bound; bound *= 10) ++digits;

    char* end = out + digits;
    char* at = end;
    while (magnitude >= 100) {
        const std::uint32_t pair = (magnitude % 100) * 2;
        magnitude /= 100;
        *--at = pairs[pair + 1];
        *--at = pairs[pair];
    }
    if (magnitude >= 10) {
        *--at = pairs[magnitude * 2 + 1];
        *--at = pairs[magnitude * 2];
    } else {
        *--at = static_cast<char>('0' + magnitude);
    }
    return end;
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
