// libFuzzer target: the reader must agree with stream extraction on any bytes.
// The first byte picks the source's chunk size and the reader's buffer size;
// every reading kernel that the processor can run is compared.
#include <cstdio>
#include <cstdlib>

#include "reader_oracle.hpp"

using namespace array_scaling;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr std::size_t chunks[16] = {1, 2, 3, 4, 5, 7, 8, 13, 16, 17, 31, 64, 100, 256, 1024, 1 << 16};
    const std::size_t chunk = chunks[data[0] & 15];
    // Small buffers for the refill paths, large ones for the bulk kernels.
    static constexpr std::size_t buffers[16] = {1, 2, 3, 5, 8, 16, 17, 31, 46, 81, 100, 128, 200, 333, 1024, 1 << 16};
    const std::size_t buffer = buffers[data[0] >> 4];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string difference = compare_with_stream(input, chunk, buffer);
    if (!difference.empty()) {
        std::fprintf(stderr, "reader and stream differ: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
