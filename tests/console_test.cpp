// The Windows build's Ctrl-Z scan, each kernel set's, found first wherever
// it lies in and across its blocks (compiled and run on every platform).
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "every_kernel_set.hpp"

using namespace array_scaling;

namespace {

// Every length across a few blocks of any scan width up to 128 bytes, and
// lengths about one and two blocks of 1 KiB, ends and all, a
// Ctrl-Z at every position or none, and a second one at a distance after it
// (in the same block, the next, or beyond) that must not be the one found;
// the bytes around them are the input's usual digits, blanks and line ends.
// Each buffer is exactly its length, so that a sanitizer sees a read past
// its end.
class EveryCtrlZScan : public EveryKernelSet {};
INSTANTIATE_TEST_SUITE_P(Kernels, EveryCtrlZScan, testing::ValuesIn(kernels::all), kernel_set_name);

TEST_P(EveryCtrlZScan, FoundFirstWhereverItLies) {
    const auto find_ctrl_z = GetParam().read.find_ctrl_z;
    const std::size_t distances[] = {0, 1, 3, 15, 16, 31, 32, 63, 64, 65, 127, 128, 129};  // 0: no second
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size <= 300; ++size) sizes.push_back(size);
    sizes.insert(sizes.end(), {1023, 1024, 1025, 1087, 1088, 1089, 2047, 2048, 2049, 2200});
    for (const std::size_t size : sizes) {
        for (std::size_t position = 0; position <= size; ++position) {  // size: none
            for (const std::size_t distance : distances) {
                const std::unique_ptr<char[]> data{new char[size > 0 ? size : 1]};
                for (std::size_t i = 0; i < size; ++i) data[i] = "0123456789 \r\n-+"[i % 16];
                if (position < size) data[position] = 0x1A;
                if (distance > 0 && position + distance < size) data[position + distance] = 0x1A;
                const char* const expected = position < size ? data.get() + position : nullptr;
                ASSERT_EQ(find_ctrl_z(data.get(), size), expected)
                    << "length " << size << ", Ctrl-Z at " << position << " and " << distance << " after";
            }
        }
    }
}

}  // namespace
