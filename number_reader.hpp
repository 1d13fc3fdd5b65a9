// Reads signed 32-bit decimal numbers the way `std::cin >> std::int32_t` does in
// the "C" locale, from a raw byte source with a buffer of its own.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "allocation.hpp"
#include "kernels/kernel.hpp"
#include "kernels/portable.hpp"
#include "kernels/scalar.hpp"
#include "little_endian.hpp"

namespace array_scaling {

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


// The number-at-a-time path's scanner, in standard C++, eight bytes at a
// time in a 64-bit word: it looks at the 16 bytes from `digits` and, if they
// begin with 1 to 15 digits, gives their count and value. A count of 0 means
// no digit; 16 means a run too long for it (the caller then takes the
// general path). The 16 bytes before `digits + 16` must be readable.
struct DigitRunScanner {
    static unsigned scan(const char* digits, std::uint64_t& value) {
        const auto first = load_little_endian<std::uint64_t>(digits);
        const unsigned first_length = run_length(first);
        if (first_length < 8) {
            value = first_length == 0 ? 0 : eight_digits_value(first << (8 * (8 - first_length)));
            return first_length;
        }
        const auto second = load_little_endian<std::uint64_t>(digits + 8);
        const unsigned second_length = run_length(second);
        if (second_length == 8) return 16;
        static constexpr std::uint64_t powers_of_ten[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
        value = eight_digits_value(first) * powers_of_ten[second_length];
        if (second_length > 0) value += eight_digits_value(second << (8 * (8 - second_length)));
        return 8 + second_length;
    }

    // How many of the eight bytes, first byte first, are digits before any other.
    static unsigned run_length(std::uint64_t bytes) {
        const std::uint64_t high_not_3 = (bytes & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030;
        const std::uint64_t low_above_9 = ((bytes & 0x0F0F0F0F0F0F0F0F) + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0;
        const std::uint64_t not_digit = high_not_3 | low_above_9;  // nonzero bytes are not digits
        const std::uint64_t flags =
            (((not_digit & 0x7F7F7F7F7F7F7F7F) + 0x7F7F7F7F7F7F7F7F) | not_digit) & 0x8080808080808080;
        return reading::lowest_set_bit(flags) / 8;
    }

    // The value of eight digit bytes, the first byte most significant; a zero
    // byte counts as the digit 0.
    static std::uint64_t eight_digits_value(std::uint64_t bytes) {
        bytes &= 0x0F0F0F0F0F0F0F0F;
        bytes = (bytes * 10 + (bytes >> 8)) & 0x00FF00FF00FF00FF;
        bytes = (bytes * 100 + (bytes >> 16)) & 0x0000FFFF0000FFFF;
        return (bytes * 10000 + (bytes >> 32)) & 0xFFFFFFFF;
    }
};


// Source: any callable `long(char* buffer, std::size_t capacity)` returning the
// bytes it stored, 0 at the end of input, or a negative value on error.
// The source is only asked for more when the next byte is needed, so a read
// never waits for more input than the number in hand requires.
template <class Source>
class NumberReader {
public:
    explicit NumberReader(Source source, const ReadKernel& kernel = kernels::scalar::read_kernel,
                          std::size_t buffer_size = std::size_t{1} << 16)
        : source_(source), kernel_(kernel), capacity_(buffer_size),
          buffer_(allocate<char>(front + buffer_size + 1)) {
        if (buffer_) std::memset(buffer_.get(), sentinel, front + buffer_size + 1);
    }

    // False where the buffer could not be had; the reader is then not to be
    // used.
    bool has_buffer() const { return buffer_ != nullptr; }

    // Gives the buffer back; only failure(), consumed() and error() may be
    // asked after.
    void release_buffer() { buffer_.reset(); }

    // Like the stream, the first failure sticks: every later read fails at
    // once, with the same status, without consuming anything.
    ReadResult read() {
        if (failure_ != ReadStatus::ok) return {0, failure_};
        std::int32_t value;
        if (read_from_buffer(&value, 1) == 1) return {value, ReadStatus::ok};
        if (failure_ != ReadStatus::ok) return {0, failure_};
        return read_byte_by_byte();
    }

    // count reads into values, as many calls of read() would store them: a
    // failed read and every one after it give 0. Returns how many succeeded.
    std::size_t read_all(std::int32_t* values, std::size_t count) {
        std::size_t done = 0;
        while (done < count && failure_ == ReadStatus::ok) {
            done += read_in_bulk(values + done, count - done);
            if (done == count || failure_ != ReadStatus::ok) break;
            // What stopped it, alone: a number the bulk path does not take
            // (one a refill cuts, one out of range, a long token, a bad
            // byte), before the bulk path goes on after it.
            const ReadResult result = read_what_stopped_the_bulk_path();
            if (!result) break;
            values[done++] = result.value;
        }
        for (std::size_t i = done; i < count; ++i) values[i] = 0;
        return done;
    }

    // The first failed read's status, ok if none.
    ReadStatus failure() const { return failure_; }

    // Bytes taken from the source and consumed by reads so far.
    std::size_t consumed() const { return consumed_before_buffer_ + static_cast<std::size_t>(next_ - data_); }

    // The errno of a read_error.
    int error() const { return error_; }

private:
    // As many numbers as the set's kernel takes from the buffer at once, or
    // without one, the common case's path.
    std::size_t read_in_bulk(std::int32_t* values, std::size_t count) {
        if (kernel_.read_numbers == nullptr) return read_from_buffer(values, count);
        return kernel_.read_numbers(next_, end_, values, count);
    }

    // After a set's kernel, the common case's path may take that number (the
    // kernel stops a block before the buffer's end); after the common case's
    // path itself, only the general one can.
    ReadResult read_what_stopped_the_bulk_path() {
        if (kernel_.read_numbers != nullptr) return read();
        return read_byte_by_byte();
    }

    // The general path: any layout of the input over refills.
    ReadResult read_byte_by_byte() {
        // The sentinel after the buffered bytes is neither white space, sign
        // nor digit, so each scan below stops at the buffer's end by itself.
        for (;;) {
            while (reading::is_space(*next_)) ++next_;
            if (next_ != end_) break;
            if (!refill()) return fail(end_status());
        }
        // Random signs would make a branch here mispredict half the time.
        const bool negative = *next_ == '-';
        next_ += negative | (*next_ == '+');
        if (next_ == end_ && !refill()) return fail(end_status());
        if (!reading::is_digit(*next_)) return fail(ReadStatus::not_a_number);

        // All digits are taken even past the range, as the stream does.
        const std::uint64_t most = reading::limit(negative);
        std::uint64_t magnitude = 0;
        do {
            while (reading::is_digit(*next_)) {
                magnitude = magnitude * 10 + static_cast<unsigned char>(*next_ - '0');
                if (magnitude > most) magnitude = most + 1;
                ++next_;
            }
        } while (next_ == end_ && refill());
        // A read error may have cut the number short: it is not taken.
        if (read_failed_) return fail(ReadStatus::read_error);
        return finish(magnitude, negative);
    }

    ReadResult finish(std::uint64_t magnitude, bool negative) {
        if (magnitude > reading::limit(negative)) return fail(ReadStatus::out_of_range);
        return {reading::with_sign(magnitude, negative), ReadStatus::ok};
    }


    // The common case, as many times as it holds: numbers of at most 15
    // digits that end inside the buffer. Stores them into values and returns
    // how many; stops early at a failed read, or before a number that is not
    // of that kind, with nothing of it consumed but white space.
    std::size_t read_from_buffer(std::int32_t* values, std::size_t count) {
        // In locals, so that they stay in registers for the whole run.
        const char* at = next_;
        const char* const end = end_;
        std::size_t done = 0;
        for (; done < count; ++done) {
            while (reading::is_space(*at)) ++at;
            if (end - at < 17) break;

            const bool negative = *at == '-';
            const char* const digits = at + (negative | (*at == '+'));
            std::uint64_t magnitude;
            const unsigned length = DigitRunScanner::scan(digits, magnitude);
            if (length == 16) break;
            at = digits + length;
            if (length == 0) {
                fail(ReadStatus::not_a_number);
                break;
            }
            if (magnitude > reading::limit(negative)) {
                fail(ReadStatus::out_of_range);
                break;
            }
            values[done] = reading::with_sign(magnitude, negative);
        }
        next_ = at;
        return done;
    }

    bool refill() {
        if (source_done_) return false;
        consumed_before_buffer_ += static_cast<std::size_t>(end_ - data_);
        long got = source_(data_, capacity_);
        next_ = end_ = data_;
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
    // Room before the data, so that a scanner may load the 16 bytes that end
    // with a number even at the start of the buffer.
    static constexpr std::size_t front = 16;

    Source source_;
    const ReadKernel kernel_;
    std::size_t capacity_;
    Allocated<char> buffer_;
    char* const data_ = buffer_ ? buffer_.get() + front : nullptr;
    const char* next_ = data_;
    char* end_ = data_;
    std::size_t consumed_before_buffer_ = 0;
    ReadStatus failure_ = ReadStatus::ok;
    bool source_done_ = false;
    bool read_failed_ = false;
    int error_ = 0;
};

}  // namespace array_scaling
