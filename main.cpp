// array-scaling: reads an array of integers, echoes it, multiplies every item
// by four with 32-bit wrap-around and writes the results.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "console.hpp"
#include "number_reader.hpp"
#include "number_writer.hpp"

namespace {

// The low 32 bits of the product, as shifting left by two does.
std::int32_t times_four(std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 2);
}

template <class... Details>
void report(const char* format, Details... details) {
    std::fputs("array-scaling: ", stderr);
    std::fprintf(stderr, format, details...);
    std::fputc('\n', stderr);
}

// Remembers which read failed first; the dialogue itself goes on regardless.
struct FirstFailedRead {
    ReadStatus status = ReadStatus::ok;
    std::int32_t item = -1;  // -1: the array length
    int error = 0;

    template <class Reader>
    void note(const ReadResult& result, std::int32_t item_index, const Reader& reader) {
        if (result || status != ReadStatus::ok) return;
        status = result.status;
        item = item_index;
        error = reader.error();
    }

    void report_if_any(std::int32_t length) const {
        if (status == ReadStatus::ok) return;
        const char* reason = describe(status);
        const char* cause = status == ReadStatus::read_error ? std::strerror(error) : nullptr;
        if (item < 0 && cause) report("array length: %s: %s", reason, cause);
        else if (item < 0) report("array length: %s", reason);
        else if (cause) report("item %ld of %ld: %s: %s", item + 1L, long{length}, reason, cause);
        else report("item %ld of %ld: %s", item + 1L, long{length}, reason);
    }
};

}  // namespace

int main() {
    OutputBuffer out{console::write_output};
    NumberReader in{console::read_input};
    FirstFailedRead failed_read;

    // Every line is flushed so that it is on the console before the next read
    // and before the pause. A write error ends the program.
    auto end_line = [&out] {
        out.put('\n');
        if (out.flush()) return true;
        report("write error: %s", std::strerror(out.error()));
        return false;
    };

    out.put("enter lenght of your array");
    if (!end_line()) return 1;

    const ReadResult length_read = in.read();
    failed_read.note(length_read, -1, in);
    const std::int32_t length = length_read.value;

    const auto cannot_hold_items = [length] {
        report("cannot hold %ld items", long{length});
        console::pause();
        return 1;
    };
    std::vector<std::int32_t> items;
    try {
        items.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    } catch (const std::bad_alloc&) {
        return cannot_hold_items();
    } catch (const std::length_error&) {
        return cannot_hold_items();
    }

    out.put("enter items of your array");
    if (!end_line()) return 1;

    for (std::int32_t i = 0; i < length; ++i) {
        const ReadResult item_read = in.read();
        failed_read.note(item_read, i, in);
        items[i] = item_read.value;
    }
    if (!end_line()) return 1;

    for (std::int32_t i = 0; i < length; ++i) out.put(items[i]);
    if (!end_line()) return 1;

    for (std::int32_t i = 0; i < length; ++i) items[i] = times_four(items[i]);
    if (!end_line()) return 1;

    for (std::int32_t i = 0; i < length; ++i) {
        out.put(items[i]);
        out.put(' ');
    }
    if (!end_line()) return 1;

    failed_read.report_if_any(length);
    console::pause();
    return failed_read.status == ReadStatus::ok ? 0 : 1;
}
