// The item array: on the heap, not zero-filled (the reading pass stores every
// item), and faulted in ahead of that pass, in as few calls to the system as
// it allows; on Linux backed by huge pages where the kernel has them to give
// at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "allocation.hpp"
#include "huge_pages.hpp"
#include "windows_api.hpp"

namespace array_scaling {

#ifdef _WIN32
// Windows has no call that faults fresh memory in, and no large pages for an
// ordinary account: each 4 KiB page would fault at its first touch. Locking
// a piece faults all its pages in at once, in less time (under wine 0.7-0.85
// of the faults' time, and the 32-bit .exe 0.93 of its time at 10^8 items),
// and unlocking it leaves them in the working set. A process may lock no
// more than its minimum working set (by default 50 pages), so the pieces
// are half of that, at most 1 MiB. Only advice: where a lock is refused,
// the rest faults as it is touched.
inline void fault_in(void* begin, std::size_t size) {
    SIZE_T minimum_working_set = 0, maximum_working_set = 0;
    if (!GetProcessWorkingSetSize(GetCurrentProcess(), &minimum_working_set, &maximum_working_set)) return;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    const std::size_t piece = std::min<std::size_t>(minimum_working_set / 2, std::size_t{1} << 20) & ~(page - 1);
    if (piece == 0) return;
    char* const bytes = static_cast<char*>(begin);
    for (std::size_t done = 0; done < size; done += piece) {
        const std::size_t length = std::min(piece, size - done);
        if (!VirtualLock(bytes + done, length)) return;
        VirtualUnlock(bytes + done, length);
    }
}
#endif

// Null when the array cannot be held.
inline Allocated<std::int32_t> make_item_array(std::size_t count) {
    Allocated<std::int32_t> items = allocate<std::int32_t>(count);
    if (!items) return items;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Touching a large array for the first time, one 4 KiB page at a time,
    // costs about as much as converting the numbers it holds; in 2 MiB pages,
    // a five-hundredth as many faults, and in small pages less all at once.
    // Only advice: the array works either way.
    huge_pages::advise_and_populate(items.get(), count * sizeof(std::int32_t));
#elif defined(_WIN32)
    fault_in(items.get(), count * sizeof(std::int32_t));
#endif
    return items;
}

}  // namespace array_scaling
