#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "../console.hpp"

namespace {

// Every length across a few blocks, a Ctrl-Z at every position or none, a
// second one after it that must not be the one found; the bytes around it
// are the input's usual digits, blanks and line ends. Each buffer is exactly
// its length, so that a sanitizer sees a read past its end.
TEST(CtrlZ, FoundFirstWhereverItLies) {
    for (std::size_t size = 0; size <= 200; ++size) {
        for (std::size_t position = 0; position <= size; ++position) {  // size: none
            const std::unique_ptr<char[]> data{new char[size > 0 ? size : 1]};
            for (std::size_t i = 0; i < size; ++i) data[i] = "0123456789 \r\n-+"[i % 16];
            if (position < size) data[position] = 0x1A;
            if (position + 3 < size) data[position + 3] = 0x1A;
            const char* const expected = position < size ? data.get() + position : nullptr;
            ASSERT_EQ(console::detail::find_ctrl_z(data.get(), size), expected)
                << "length " << size << ", Ctrl-Z at " << position;
        }
    }
}

}  // namespace
