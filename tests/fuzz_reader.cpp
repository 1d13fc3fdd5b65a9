// libFuzzer target: the reader must agree with stream extraction on any bytes.
// The first byte picks the source's chunk size and the reader's buffer size.
#include <cstdio>
#include <cstdlib>

#include "reader_oracle.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 17;
    const std::size_t buffer = 1 + (data[0] >> 4) * 3;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string difference = compare_with_stream(RunnableScanners{}, input, chunk, buffer);
    if (!difference.empty()) {
        std::fprintf(stderr, "reader and stream differ: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
