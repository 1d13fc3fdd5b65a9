// Buffers output for a raw sink, numbers formatted by a kernel set's kernel.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstring>
#include <string_view>

#include "allocation.hpp"
#include "kernels/kernel.hpp"
#include "kernels/scalar.hpp"

namespace array_scaling {

// Sink: any callable `bool(const char* data, std::size_t size)` that writes all
// of data or returns false with errno set. The first failure sticks.
template <class Sink>
class OutputBuffer {
public:
    // The usual size, and the one taken where a larger one cannot be had.
    static constexpr std::size_t usual_size = std::size_t{1} << 16;

    explicit OutputBuffer(Sink sink, const FormatKernel& kernel = kernels::scalar::format_kernel,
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

    // Gives the buffer back, what it holds unwritten; only error() may be
    // asked after.
    void release_buffer() {
        buffer_.reset();
        end_ = nullptr;
    }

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

    // Every value times four (times_four), each followed by separator.
    void put_all_times_four(const std::int32_t* values, std::size_t count, char separator) {
        put_all<true, true>(values, count, separator);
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
    template <bool separated, bool times_four = false>
    void put_all(const std::int32_t* values, std::size_t count, char separator) {
        constexpr std::size_t most = max_decimal_length + separated;
        while (count > 0) {
            std::size_t fit = static_cast<std::size_t>(buffer_.get() + capacity_ - end_) / most;
            if (fit == 0) {
                flush();
                fit = capacity_ / most;
            }
            const std::size_t run = fit < count ? fit : count;
            if constexpr (times_four) end_ = kernel_.separated_times_four(end_, values, run, separator);
            else if constexpr (separated) end_ = kernel_.separated(end_, values, run, separator);
            else end_ = kernel_.together(end_, values, run);
            values += run;
            count -= run;
        }
    }

    void make_room(std::size_t size) {
        if (static_cast<std::size_t>(buffer_.get() + capacity_ - end_) < size) flush();
    }

    Sink sink_;
    const FormatKernel kernel_;
    std::size_t capacity_;
    Allocated<char> buffer_;
    char* end_ = buffer_.get();
    int error_ = 0;
};

}  // namespace array_scaling
