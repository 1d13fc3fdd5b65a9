// Reads signed 32-bit decimal numbers the way `std::cin >> std::int32_t` does in
// the "C" locale, from a raw byte source with a buffer of its own.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>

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
        : source_(source), capacity_(buffer_size), buffer_(new char[buffer_size]) {}

    // Like the stream, the first failure sticks: every later read fails at
    // once, with the same status, without consuming anything.
    ReadResult read() {
        if (failure_ != ReadStatus::ok) return {0, failure_};

        if (!skip_white_space()) return fail(end_status());
        bool negative = false;
        if (*next_ == '+' || *next_ == '-') {
            negative = *next_ == '-';
            ++next_;
            if (!has_byte()) return fail(end_status());
        }
        if (!is_digit(*next_)) return fail(ReadStatus::not_a_number);

        // All digits are taken even past the range, as the stream does.
        const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
        std::uint64_t magnitude = 0;
        bool too_large = false;
        do {
            magnitude = magnitude * 10 + static_cast<unsigned char>(*next_ - '0');
            if (magnitude > limit) {
                too_large = true;
                magnitude = limit;
            }
            ++next_;
        } while (has_byte() && is_digit(*next_));

        if (too_large) return fail(ReadStatus::out_of_range);
        const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude)
                                            : static_cast<std::int64_t>(magnitude);
        return {static_cast<std::int32_t>(value), ReadStatus::ok};
    }

    // Bytes taken from the source and consumed by reads so far.
    std::size_t consumed() const { return consumed_before_buffer_ + static_cast<std::size_t>(next_ - buffer_.get()); }

    // The errno of a read_error.
    int error() const { return error_; }

private:
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    // Blank, tab, newline, vertical tab, form feed, carriage return.
    static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    bool skip_white_space() {
        for (;;) {
            if (!has_byte()) return false;
            if (!is_space(*next_)) return true;
            ++next_;
        }
    }

    bool has_byte() { return next_ != end_ || refill(); }

    bool refill() {
        if (source_done_) return false;
        consumed_before_buffer_ += static_cast<std::size_t>(end_ - buffer_.get());
        long got = source_(buffer_.get(), capacity_);
        next_ = end_ = buffer_.get();
        if (got <= 0) {
            // Ending is final: a terminal is not asked again after end of input.
            source_done_ = true;
            if (got < 0) {
                read_failed_ = true;
                error_ = errno;
            }
            return false;
        }
        end_ += got;
        return true;
    }

    ReadStatus end_status() const { return read_failed_ ? ReadStatus::read_error : ReadStatus::end_of_input; }

    ReadResult fail(ReadStatus status) {
        failure_ = status;
        return {0, status};
    }

    Source source_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    const char* next_ = buffer_.get();
    const char* end_ = buffer_.get();
    std::size_t consumed_before_buffer_ = 0;
    ReadStatus failure_ = ReadStatus::ok;
    bool source_done_ = false;
    bool read_failed_ = false;
    int error_ = 0;
};
