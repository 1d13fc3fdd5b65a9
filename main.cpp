// array-scaling: reads an array of integers, echoes it, multiplies every item
// by four with 32-bit wrap-around and writes the results.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console.hpp"
#include "item_array.hpp"
#include "kernels/choice.hpp"
#include "number_reader.hpp"
#include "number_writer.hpp"

using namespace array_scaling;

namespace {

// One line on standard error, "array-scaling: " and the printf-formatted text.
[[gnu::format(printf, 1, 2)]] void report(const char* format, ...) {
    std::fputs("array-scaling: ", stderr);
    std::va_list details;
    va_start(details, format);
    std::vfprintf(stderr, format, details);
    va_end(details);
    std::fputc('\n', stderr);
}

// One line for the first failed read: the length's, else the items'.
template <class Reader>
void report_failed_read(const Reader& reader, bool length_read, std::int32_t items_read, std::int32_t length) {
    const char* reason = describe(reader.failure());
    const char* cause = reader.failure() == ReadStatus::read_error ? std::strerror(reader.error()) : nullptr;
    if (!length_read && cause) report("array length: %s: %s", reason, cause);
    else if (!length_read) report("array length: %s", reason);
    else if (cause) report("item %ld of %ld: %s: %s", items_read + 1L, long{length}, reason, cause);
    else report("item %ld of %ld: %s", items_read + 1L, long{length}, reason);
}

}  // namespace

int main() {
    console::use_raw_streams();
    const kernels::KernelSet* const chosen = kernels::chosen();
    if (chosen == nullptr) {
        report("built for the %s kernels only, which this processor cannot run", kernels::held);
        return 1;
    }
    OutputBuffer out{console::StandardOutput{format_overshoot}, chosen->format};
    NumberReader in{console::StandardInput{chosen->read.find_ctrl_z}, chosen->read};
    if (!out.has_buffer() || !in.has_buffer()) {
        report("not enough memory for the input and output buffers");
        return 1;
    }

    // Every line is flushed so that it is on the console before the next read
    // and before the pause. A write error ends the program.
    auto end_line = [&out] {
        out.put(console::line_end);
        if (out.flush()) return true;
        report("write error: %s", std::strerror(out.error()));
        return false;
    };

    out.put("enter lenght of your array");
    if (!end_line()) return 1;

    const ReadResult length_read = in.read();
    const std::int32_t length = length_read.value;
    const std::size_t count = length > 0 ? static_cast<std::size_t>(length) : 0;

    // The pause may wait for hours, and nothing is read or written from then
    // on: the memory goes back to the system before it.
    auto release_buffers = [&in, &out] {
        in.release_buffer();
        out.release_buffer();
    };

    Allocated<std::int32_t> items = make_item_array(count);
    if (!items) {
        report("cannot hold %ld items", long{length});
        release_buffers();
        console::pause();
        return 1;
    }

    out.put("enter items of your array");
    if (!end_line()) return 1;

    // A failed read and every later one give the item 0.
    const auto items_read = static_cast<std::int32_t>(in.read_all(items.get(), count));
    if (!end_line()) return 1;

    out.put_all(items.get(), count);
    if (!end_line()) return 1;

    // An empty line, then each item times four with 32-bit wrap-around,
    // multiplied as it is formatted, in the same pass over the array.
    if (!end_line()) return 1;
    out.put_all_times_four(items.get(), count, ' ');
    if (!end_line()) return 1;

    if (in.failure() != ReadStatus::ok) report_failed_read(in, static_cast<bool>(length_read), items_read, length);
    const bool all_read = in.failure() == ReadStatus::ok;
    items.reset();
    release_buffers();
    console::pause();
    return all_read ? 0 : 1;
}
