// Reads signed 32-bit decimal numbers the way `std::cin >> std::int32_t` does in
// the "C" locale, from a raw byte source with a buffer of its own.
#pragma once

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "little_endian.hpp"

enum class ReadStatus : unsigned char { ok, end_of_input, not_a_number, out_of_range, read_error };

inline const char* describe(ReadStatus status) {
    switch (status) {
        case ReadStatus::ok: return "ok";
        case ReadStatus::end_of_input: return "end of input";
        case ReadStatus::not_a_number: return "not a number";
        case ReadStatus::out_of_range: return "out of range";
        case ReadStatus::read_error: return "cannot read standard input";
    }
    return "?";
}

struct ReadResult {
    std::int32_t value;  // 0 whenever the read failed
    ReadStatus status;
    explicit operator bool() const { return status == ReadStatus::ok; }
};

// Source: any callable `long(char* buffer, std::size_t capacity)` returning the
// bytes it stored, 0 at the end of input, or a negative value on error.
// The source is only asked for more when the next byte is needed, so a read
// never waits for more input than the number in hand requires.
template <class Source>
class NumberReader {
public:
    explicit NumberReader(Source source, std::size_t buffer_size = std::size_t{1} << 16)
        : source_(source), capacity_(buffer_size), buffer_(new char[buffer_size + 1]{sentinel}) {}

    // Like the stream, the first failure sticks: every later read fails at
    // once, with the same status, without consuming anything.
    ReadResult read() {
        if (failure_ != ReadStatus::ok) return {0, failure_};
        ReadResult result;
        if (read_from_buffer(result)) return result;
        return read_byte_by_byte();
    }

    // count reads into values, as many calls of read() would store them: a
    // failed read and every one after it give 0. Returns how many succeeded.
    std::size_t read_all(std::int32_t* values, std::size_t count) {
        std::size_t done = 0;
        while (done < count && failure_ == ReadStatus::ok) {
            ReadResult result;
            if (!read_from_buffer(result)) result = read_byte_by_byte();
            values[done] = result.value;
            done += static_cast<bool>(result);
        }
        for (std::size_t i = done; i < count; ++i) values[i] = 0;
        return done;
    }

    // The first failed read's status, ok if none.
    ReadStatus failure() const { return failure_; }

    // Bytes taken from the source and consumed by reads so far.
    std::size_t consumed() const { return consumed_before_buffer_ + static_cast<std::size_t>(next_ - buffer_.get()); }

    // The errno of a read_error.
    int error() const { return error_; }

private:
    // The general path: any layout of the input over refills.
    ReadResult read_byte_by_byte() {
        // The sentinel after the buffered bytes is neither white space, sign
        // nor digit, so each scan below stops at the buffer's end by itself.
        for (;;) {
            while (is_space(*next_)) ++next_;
            if (next_ != end_) break;
            if (!refill()) return fail(end_status());
        }
        // Random signs would make a branch here mispredict half the time.
        const bool negative = *next_ == '-';
        next_ += negative | (*next_ == '+');
        if (next_ == end_ && !refill()) return fail(end_status());
        if (!is_digit(*next_)) return fail(ReadStatus::not_a_number);

        // All digits are taken even past the range, as the stream does.
        const std::uint64_t limit = (std::uint64_t{1} << 31) - 1 + negative;
        std::uint64_t magnitude = 0;
        do {
            while (is_digit(*next_)) {
                magnitude = magnitude * 10 + static_cast<unsigned char>(*next_ - '0');
                if (magnitude > limit) magnitude = limit + 1;
                ++next_;
            }
        } while (next_ == end_ && refill());
        return finish(magnitude, negative);
    }

    ReadResult finish(std::uint64_t magnitude, bool negative) {
        if (magnitude > (std::uint64_t{1} << 31) - 1 + negative) return fail(ReadStatus::out_of_range);
        const std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
        // Two's-complement negation on unsigned values, then back to signed.
        return {static_cast<std::int32_t>(negative ? 0u - bits : bits), ReadStatus::ok};
    }

    static bool is_digit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }
    // Blank, tab, newline, vertical tab, form feed, carriage return.
    static bool is_space(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }

    // The common case, eight digit bytes at a time: a number of at most 16
    // digits that ends inside the buffer. False, with nothing consumed but
    // white space, when the number is not of that kind.
    bool read_from_buffer(ReadResult& result) {
        char* at = next_;
        while (is_space(*at)) ++at;
        next_ = at;
        if (end_ - at < 17) return false;

        const bool negative = *at == '-';
        char* const digits = at + (negative | (*at == '+'));
        const auto first = load_little_endian<std::uint64_t>(digits);
        const auto second = load_little_endian<std::uint64_t>(digits + 8);
        const unsigned first_length = digit_run_length(first);
        std::uint64_t magnitude;
        if (first_length < 8) {
            if (first_length == 0) {
                next_ = digits;
                result = fail(ReadStatus::not_a_number);
                return true;
            }
            magnitude = eight_digits_value(first << (8 * (8 - first_length)));
            next_ = digits + first_length;
        } else {
            const unsigned second_length = digit_run_length(second);
            if (second_length == 8) return false;
            static constexpr std::uint64_t powers_of_ten[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
            magnitude = eight_digits_value(first) * powers_of_ten[second_length];
            if (second_length > 0) magnitude += eight_digits_value(second << (8 * (8 - second_length)));
            next_ = digits + 8 + second_length;
        }
        result = finish(magnitude, negative);
        return true;
    }

    // How many of the eight bytes, first byte first, are digits before any other.
    static unsigned digit_run_length(std::uint64_t bytes) {
        const std::uint64_t high_not_3 = (bytes & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030;
        const std::uint64_t low_above_9 = ((bytes & 0x0F0F0F0F0F0F0F0F) + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0;
        const std::uint64_t not_digit = high_not_3 | low_above_9;  // nonzero bytes are not digits
        const std::uint64_t flags =
            (((not_digit & 0x7F7F7F7F7F7F7F7F) + 0x7F7F7F7F7F7F7F7F) | not_digit) & 0x8080808080808080;
        return flags == 0 ? 8 : static_cast<unsigned>(std::countr_zero(flags)) / 8;
    }

    // The value of eight digit bytes, the first byte most significant; a zero
    // byte counts as the digit 0.
    static std::uint64_t eight_digits_value(std::uint64_t bytes) {
        bytes &= 0x0F0F0F0F0F0F0F0F;
        bytes = (bytes * 10 + (bytes >> 8)) & 0x00FF00FF00FF00FF;
        bytes = (bytes * 100 + (bytes >> 16)) & 0x0000FFFF0000FFFF;
        return (bytes * 10000 + (bytes >> 32)) & 0xFFFFFFFF;
    }

    bool refill() {
        if (source_done_) return false;
        consumed_before_buffer_ += static_cast<std::size_t>(end_ - buffer_.get());
        long got = source_(buffer_.get(), capacity_);
        next_ = end_ = buffer_.get();
        if (got <= 0) {
            *end_ = sentinel;
            // Ending is final: a terminal is not asked again after end of input.
            source_done_ = true;
            if (got < 0) {
                read_failed_ = true;
                error_ = errno;
            }
            return false;
        }
        end_ += got;
        *end_ = sentinel;
        return true;
    }

    ReadStatus end_status() const { return read_failed_ ? ReadStatus::read_error : ReadStatus::end_of_input; }

    ReadResult fail(ReadStatus status) {
        failure_ = status;
        return {0, status};
    }

    static constexpr char sentinel = '\0';

    Source source_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    char* next_ = buffer_.get();
    char* end_ = buffer_.get();
    std::size_t consumed_before_buffer_ = 0;
    ReadStatus failure_ = ReadStatus::ok;
    bool source_done_ = false;
    bool read_failed_ = false;
    int error_ = 0;
};
