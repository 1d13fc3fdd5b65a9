// The item array: on the heap, not zero-filled (the reading pass stores every
// item), and on Linux backed by huge pages where the kernel has them to give
// at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "allocation.hpp"
#include "huge_pages.hpp"

namespace array_scaling {

// Null when the array cannot be held.
inline Allocated<std::int32_t> make_item_array(std::size_t count) {
    Allocated<std::int32_t> items = allocate<std::int32_t>(count);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Touching a large array for the first time, one 4 KiB page at a time,
    // costs about as much as converting the numbers it holds; in 2 MiB pages,
    // a five-hundredth as many faults, and in small pages less all at once.
    // Only advice: the array works either way.
    if (items) huge_pages::advise_and_populate(items.get(), count * sizeof(std::int32_t));
#endif
    return items;
}

}  // namespace array_scaling
