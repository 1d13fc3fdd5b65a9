// The item array: on the heap, not zero-filled (the reading pass stores every
// item), and on Linux backed by huge pages where the kernel has them to give.
#pragma once

#include <cstddef>
#include <cstdint>

#include "allocation.hpp"

#ifdef __linux__
#include <sys/mman.h>
#endif

// Null when the array cannot be held.
inline Allocated<std::int32_t> make_item_array(std::size_t count) {
    Allocated<std::int32_t> items = allocate<std::int32_t>(count);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Touching a large array for the first time, one 4 KiB page at a time,
    // costs about as much as converting the numbers it holds; in 2 MiB pages,
    // a five-hundredth as many faults. Only advice: the array works either way.
    if (items) {
        constexpr std::uintptr_t page = 4096, huge_page = std::uintptr_t{1} << 21;
        const auto begin = (reinterpret_cast<std::uintptr_t>(items.get()) + page - 1) & ~(page - 1);
        const auto end = reinterpret_cast<std::uintptr_t>(items.get() + count) & ~(page - 1);
        if (end > begin && end - begin >= huge_page) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
    return items;
}
