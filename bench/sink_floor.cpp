// Writes N bytes to standard output through the program's own output path
// (the write size it takes for what standard output is, and its pipe
// splicing), and does nothing else: nothing read, nothing formatted. Its
// time is what the sink costs by itself, the floor under the program's
// time into that sink.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../allocation.hpp"
#include "../console.hpp"
#include "../kernels/kernel.hpp"

using namespace array_scaling;

int main(int argc, char** argv) {
    char* end = nullptr;
    const unsigned long long count = argc == 2 ? std::strtoull(argv[1], &end, 10) : 0;
    if (argc != 2 || end == argv[1] || *end != '\0') {
        std::fputs("usage: sink-floor N   (writes N bytes to standard output)\n", stderr);
        return 2;
    }
    console::use_raw_streams();
    console::StandardOutput out{format_overshoot};
    const std::size_t write_size = out.write_size();
    // The bytes are written into each buffer before it is handed over, as
    // the program's formatting writes them.
    Allocated<char> own = allocate<char>(write_size);
    if (!own) {
        std::fputs("sink-floor: not enough memory\n", stderr);
        return 1;
    }
    for (unsigned long long left = count; left > 0;) {
        char* const next = out.next_buffer();
        char* const buffer = next != nullptr ? next : own.get();
        const std::size_t size = left < write_size ? static_cast<std::size_t>(left) : write_size;
        std::memset(buffer, '7', size);
        if (!out(buffer, size)) {
            std::fprintf(stderr, "sink-floor: write error: %s\n", std::strerror(errno));
            return 1;
        }
        left -= size;
    }
    return 0;
}
