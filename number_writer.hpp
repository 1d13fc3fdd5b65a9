// Buffers output for a raw sink, numbers formatted by a kernel set's kernel.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <concepts>
#include <cstring>
#include <string_view>
#include <utility>

#include "allocation.hpp"
#include "kernels/kernel.hpp"
#include "kernels/portable.hpp"
#include "kernels/scalar.hpp"

namespace array_scaling {

// Sink: any callable `bool(const char* data, std::size_t size)` that writes all
// of data or returns false with errno set. The first failure sticks.
//
// A sink may also keep the memory it is handed: it then has next_buffer(),
// where the buffer fills from its start and after every write (write_size()
// and format_overshoot bytes), null for the buffer's own memory;
// write_size(), the buffer size it takes; and release_buffers().
template <class Sink>
class OutputBuffer {
    static constexpr bool sink_has_buffers = requires(Sink& sink) {
        { sink.next_buffer() } -> std::same_as<char*>;
        sink.release_buffers();
    };

public:
    // The usual size, and the one taken where a larger one cannot be had.
    static constexpr std::size_t usual_size = std::size_t{1} << 16;

    // A sink with write_size() sizes the buffer itself.
    explicit OutputBuffer(Sink sink, const FormatKernel& kernel = kernels::scalar::format_kernel,
                          std::size_t buffer_size = usual_size)
        : sink_(std::move(sink)), kernel_(kernel), capacity_(at_least_one_number(sized_by(sink_, buffer_size))) {
        if constexpr (sink_has_buffers) start_ = sink_.next_buffer();
        if (start_ == nullptr) {
            buffer_ = with_overshoot(capacity_);
            // Where memory is short, a smaller buffer costs only more writes.
            if (!buffer_ && capacity_ > usual_size) {
                capacity_ = usual_size;
                buffer_ = with_overshoot(capacity_);
            }
            start_ = buffer_.get();
        }
        end_ = start_;
    }

    // False where the buffer could not be had; the output buffer is then not
    // to be used (see NumberReader::has_buffer).
    bool has_buffer() const { return start_ != nullptr; }

    // Gives the buffer back, what it holds unwritten; only error() may be
    // asked after.
    void release_buffer() {
        buffer_.reset();
        if constexpr (sink_has_buffers) sink_.release_buffers();
        start_ = end_ = nullptr;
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
        const std::size_t size = static_cast<std::size_t>(end_ - start_);
        if (error_ == 0 && size > 0 && !sink_(start_, size)) error_ = errno != 0 ? errno : EIO;
        if constexpr (sink_has_buffers) {
            if (char* next = sink_.next_buffer()) start_ = next;
        }
        end_ = start_;
        return error_ == 0;
    }

    // The errno of the first failed write, 0 if none.
    int error() const { return error_; }

private:
    static std::size_t sized_by(const Sink& sink, std::size_t buffer_size) {
        if constexpr (requires { sink.write_size(); }) return sink.write_size();
        else return buffer_size;
    }

    static constexpr std::size_t at_least_one_number(std::size_t size) {
        return size < max_decimal_length + 1 ? max_decimal_length + 1 : size;
    }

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
            std::size_t fit = static_cast<std::size_t>(start_ + capacity_ - end_) / most;
            if (fit == 0) {
                // A failed write ends the program: the rest would be
                // formatted for nothing.
                if (!flush()) return;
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
        if (static_cast<std::size_t>(start_ + capacity_ - end_) < size) flush();
    }

    Sink sink_;
    const FormatKernel kernel_;
    std::size_t capacity_;
    Allocated<char> buffer_;  // the buffer's own memory, where the sink has none
    char* start_ = nullptr;
    char* end_ = nullptr;
    int error_ = 0;
};

}  // namespace array_scaling
