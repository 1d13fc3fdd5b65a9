// Formats signed 32-bit numbers in decimal and buffers output for a raw sink.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstring>
#include <string_view>

#include "allocation.hpp"
#include "little_endian.hpp"

// Longest form: "-2147483648".
constexpr std::size_t max_decimal_length = 11;

namespace detail {
// "0000" to "9999", four characters each: 40 KB, built by the compiler.
struct FourDigitTable {
    char text[10000 * 4];
    constexpr FourDigitTable() : text() {
        for (int n = 0; n < 10000; ++n) {
            text[n * 4] = static_cast<char>('0' + n / 1000);
            text[n * 4 + 1] = static_cast<char>('0' + n / 100 % 10);
            text[n * 4 + 2] = static_cast<char>('0' + n / 10 % 10);
            text[n * 4 + 3] = static_cast<char>('0' + n % 10);
        }
    }
};
inline constexpr FourDigitTable four_digits{};

inline const char* four_digit_text(std::uint32_t below_10000) { return four_digits.text + below_10000 * 4; }
}  // namespace detail

// Writes the shortest decimal form of value at out, with a leading "-" when
// negative, and returns its end: the same bytes as std::to_chars. Bytes up to
// out + max_decimal_length may be overwritten.
inline char* format_decimal(char* out, std::int32_t value) {
    // Branch-free where the data decides, so that random signs and lengths
    // cost no mispredictions.
    const bool negative = value < 0;
    *out = '-';
    out += negative;
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    const std::uint32_t magnitude = negative ? 0u - bits : bits;
    // The bit length times log10(2) (1233 / 4096, a little above) gives the
    // digit count or one fewer; one comparison decides. (magnitude | 1) makes
    // 0 one digit long.
    static constexpr std::uint32_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                                      100000, 1000000, 10000000, 100000000, 1000000000};
    const unsigned estimate = static_cast<unsigned>(32 - std::countl_zero(magnitude | 1)) * 1233 >> 12;
    const unsigned digits = estimate + ((magnitude | 1) >= powers_of_ten[estimate]);

    // All ten digits, leading zeros included: the top two, then two fours.
    const std::uint32_t top = magnitude / 100000000, low = magnitude % 100000000;
    const char* const top_text = detail::four_digit_text(top) + 2;
    const char* const upper_text = detail::four_digit_text(low / 10000);
    const char* const lower_text = detail::four_digit_text(low % 10000);
    // Kept in registers and stored whole: a temporary array read back at a
    // shifted offset would stall on store forwarding.
    const auto top_bytes = load_little_endian<std::uint16_t>(top_text);
    const unsigned leading = digits > 8 ? digits - 8 : 0;  // digits before the last eight
    store_little_endian(out, static_cast<std::uint16_t>(top_bytes >> (8 * (2 - leading))));
    // The last eight: both fours in one word, shifted right past the leading
    // zeros not shown, all eight bytes stored.
    const std::uint64_t last_eight = load_little_endian<std::uint32_t>(upper_text) |
                                     std::uint64_t{load_little_endian<std::uint32_t>(lower_text)} << 32;
    store_little_endian(out + leading, last_eight >> (digits >= 8 ? 0 : 8 * (8 - digits)));
    return out + digits;
}

// A formatting kernel writes a run of values as format_decimal does, one
// after the other, and returns the end; it may overwrite up to
// format_overshoot bytes past that end.
constexpr std::size_t format_overshoot = 64;

struct FormatKernel {
    const char* name;
    // Every value, run together.
    char* (*together)(char* out, const std::int32_t* values, std::size_t count);
    // Every value, each followed by separator.
    char* (*separated)(char* out, const std::int32_t* values, std::size_t count, char separator);
};

// One number at a time: the reference that the vector kernels are held to,
// and the kernel wherever they cannot run.
namespace scalar {
inline char* format_together(char* out, const std::int32_t* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out = format_decimal(out, values[i]);
    return out;
}

inline char* format_separated(char* out, const std::int32_t* values, std::size_t count, char separator) {
    for (std::size_t i = 0; i < count; ++i) {
        out = format_decimal(out, values[i]);
        *out++ = separator;
    }
    return out;
}

inline constexpr FormatKernel format_kernel{"scalar", format_together, format_separated};
}  // namespace scalar

// Sink: any callable `bool(const char* data, std::size_t size)` that writes all
// of data or returns false with errno set. The first failure sticks.
template <class Sink>
class OutputBuffer {
public:
    // The usual size, and the one taken where a larger one cannot be had.
    static constexpr std::size_t usual_size = std::size_t{1} << 16;

    explicit OutputBuffer(Sink sink, const FormatKernel& kernel = scalar::format_kernel,
                          std::size_t buffer_size = usual_size)
        : sink_(sink), kernel_(kernel),
          capacity_(buffer_size < max_decimal_length + 1 ? max_decimal_length + 1 : buffer_size),
          buffer_(with_overshoot(capacity_)) {
        // Where memory is short, a smaller buffer costs only more writes.
        if (!buffer_ && capacity_ > usual_size) {
            capacity_ = usual_size;
            buffer_ = with_overshoot(capacity_);
            end_ = buffer_.get();
        }
    }

    // False where the buffer could not be had; the output buffer is then not
    // to be used (see NumberReader::has_buffer).
    bool has_buffer() const { return buffer_ != nullptr; }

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

    // Every value, run together.
    void put_all(const std::int32_t* values, std::size_t count) { put_all<false>(values, count, '\0'); }

    // Every value, each followed by separator.
    void put_all(const std::int32_t* values, std::size_t count, char separator) {
        put_all<true>(values, count, separator);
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
    // Every buffer has the kernels' room past its capacity.
    static Allocated<char> with_overshoot(std::size_t capacity) {
        return capacity > PTRDIFF_MAX - format_overshoot ? nullptr : allocate<char>(capacity + format_overshoot);
    }

    // The buffer's room is checked once per run of values that surely fits,
    // not once per value.
    template <bool separated>
    void put_all(const std::int32_t* values, std::size_t count, char separator) {
        constexpr std::size_t most = max_decimal_length + separated;
        while (count > 0) {
            std::size_t fit = static_cast<std::size_t>(buffer_.get() + capacity_ - end_) / most;
            if (fit == 0) {
                flush();
                fit = capacity_ / most;
            }
            const std::size_t run = fit < count ? fit : count;
            if constexpr (separated) end_ = kernel_.separated(end_, values, run, separator);
            else end_ = kernel_.together(end_, values, run);
            values += run;
            count -= run;
        }
    }

    void make_room(std::size_t size) {
        if (static_cast<std::size_t>(buffer_.get() + capacity_ - end_) < size) flush();
    }

    Sink sink_;
    const FormatKernel& kernel_;
    std::size_t capacity_;
    Allocated<char> buffer_;
    char* end_ = buffer_.get();
    int error_ = 0;
};
