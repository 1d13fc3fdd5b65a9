// Whether and how much of a large array to advise to transparent huge
// pages, from the kernel's settings and free memory: the policy apart from
// the files it reads, so that any settings can be tried, then the advice
// itself on Linux.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#ifdef __linux__
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace array_scaling {

namespace huge_pages {

// The choice in brackets in a transparent_hugepage setting, e.g. "madvise"
// in "always defer defer+madvise [madvise] never"; empty if none.
inline std::string_view selected(std::string_view setting) {
    const std::size_t open = setting.find('['), close = setting.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
    return setting.substr(open + 1, close - open - 1);
}

// The decimal number a system file's text starts with (2^64 - 1 if larger);
// none if it does not start with a digit.
inline std::optional<std::uint64_t> leading_number(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        const auto digit = static_cast<unsigned>(c - '0');
        value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    }
    return value;
}

// Bytes free in blocks of at least huge_order pages, from the text of
// /proc/buddyinfo: per zone, the count of free blocks of each order.
inline std::uint64_t free_in_huge_blocks(std::string_view buddyinfo, unsigned huge_order, std::uint64_t page_size) {
    std::uint64_t free_bytes = 0;
    while (!buddyinfo.empty()) {
        std::string_view line = buddyinfo.substr(0, buddyinfo.find('\n'));
        buddyinfo.remove_prefix(line.size() < buddyinfo.size() ? line.size() + 1 : buddyinfo.size());
        // "Node 0, zone   Normal   587981 121525 ...": the counts follow the zone's name.
        const std::size_t zone = line.find("zone");
        if (zone == std::string_view::npos) continue;
        line.remove_prefix(zone + 4);
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        line.remove_prefix(std::min(line.find(' '), line.size()));
        unsigned order = 0;
        while (!line.empty()) {
            line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
            if (line.empty()) break;
            std::uint64_t count = 0;
            while (!line.empty() && line.front() >= '0' && line.front() <= '9') {
                count = count * 10 + static_cast<unsigned>(line.front() - '0');
                line.remove_prefix(1);
            }
            if (order >= huge_order && order < 40) free_bytes += (count << order) * page_size;
            ++order;
            line.remove_prefix(std::min(line.find(' '), line.size()));
        }
    }
    return free_bytes;
}

// How many bytes of an array of size bytes to advise to huge pages. Advice
// matters only where the kernel gives huge pages to advised memory alone
// ("madvise"): with "always" it gives them unasked. Where faults in advised
// memory compact memory first ("madvise", "defer+madvise", "always" for
// defrag), a fragmented memory stalls them, for up to several times what the
// huge pages save: there, only what the free huge blocks already cover is
// advised, less a half left for everyone else.
inline std::size_t bytes_to_advise(std::string_view enabled, std::string_view defrag, std::uint64_t free_huge,
                                   std::size_t size) {
    if (selected(enabled) != "madvise") return 0;
    const std::string_view compaction = selected(defrag);
    if (compaction == "defer" || compaction == "never") return size;
    const std::uint64_t covered = free_huge / 2;
    return covered < size ? static_cast<std::size_t>(covered) : size;
}

// Whether memory of size bytes, advised, gets huge pages when first touched:
// where the kernel gives them to advised memory, and as bytes_to_advise
// finds free memory for it.
inline bool advised_memory_gets_them(std::string_view enabled, std::string_view defrag, std::uint64_t free_huge,
                                     std::size_t size) {
    const std::string_view mode = selected(enabled);
    if (mode != "madvise" && mode != "always") return false;
    return bytes_to_advise("[madvise]", defrag, free_huge, size) >= size;
}

// Whether the kernel hands free blocks of huge_order pages back to its
// hypervisor (free page reporting, which a virtual machine's balloon device
// asks for), from the text of its page_reporting_order: an order at most
// huge_order, where a device has set it (unset, it reads as 2^32 - 1). A
// huge page then mostly comes from a block the host has taken back, and its
// first touch costs the host's faults as well: on such a machine, at 10^7
// items, 0.08 s a run in small pages where the advice took 0.15-0.22 s.
inline bool reports_free_huge_blocks(std::string_view reporting_order, unsigned huge_order) {
    const std::optional<std::uint64_t> order = leading_number(reporting_order);
    return order && *order <= huge_order;
}

// The whole pages to advise: none when size is 0.
struct Advice {
    std::uintptr_t begin;
    std::size_t size;
};

// The size of the kernel's transparent huge pages; 2 MiB where it does not say.
template <class ReadFile>
std::uint64_t huge_page_size(std::uint64_t page_size, ReadFile read_file) {
    char text[64];
    const std::string_view huge_size =
        read_file("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", text, sizeof text);
    const std::optional<std::uint64_t> value = leading_number(huge_size);
    return value && *value >= page_size ? *value : std::uint64_t{1} << 21;
}

// The kernel's settings for huge pages, the memory free in huge blocks, and
// whether free huge blocks go back to the hypervisor.
struct Settings {
    char enabled_text[128], defrag_text[128];
    std::string_view enabled, defrag;
    std::uint64_t free_huge = 0;
    bool free_huge_blocks_reported = false;

    template <class ReadFile>
    Settings(std::uint64_t huge_page, std::uint64_t page_size, ReadFile read_file) {
        enabled = read_file("/sys/kernel/mm/transparent_hugepage/enabled", enabled_text, sizeof enabled_text);
        defrag = read_file("/sys/kernel/mm/transparent_hugepage/defrag", defrag_text, sizeof defrag_text);
        unsigned huge_order = 0;
        while ((page_size << huge_order) < huge_page) ++huge_order;
        static char buddyinfo[16384];
        free_huge = free_in_huge_blocks(read_file("/proc/buddyinfo", buddyinfo, sizeof buddyinfo), huge_order,
                                        page_size);
        char reporting_text[32];
        free_huge_blocks_reported = reports_free_huge_blocks(
            read_file("/sys/module/page_reporting/parameters/page_reporting_order", reporting_text,
                      sizeof reporting_text),
            huge_order);
    }
};

// The whole pages of [begin, begin + size) outside the advice, before it and
// after it (either may be empty): the pages that stay small.
struct SmallPages {
    Advice before, after;
};
inline SmallPages outside(std::uintptr_t begin, std::size_t size, Advice advice, std::uint64_t page_size) {
    const std::uintptr_t page = static_cast<std::uintptr_t>(page_size);
    const std::uintptr_t first = begin & ~(page - 1), last = (begin + size + page - 1) & ~(page - 1);
    if (advice.size == 0) return {{first, static_cast<std::size_t>(last - first)}, {}};
    const std::uintptr_t advice_end = advice.begin + advice.size;
    return {{first, static_cast<std::size_t>(advice.begin - first)},
            {advice_end, static_cast<std::size_t>(last - advice_end)}};
}

// What to advise of the array [begin, begin + size) in pages of page_size
// bytes, by the kernel's settings and free memory as read_file gives them:
// read_file(path, buffer, capacity) returns the file's text in buffer, empty
// if it cannot be read. Apart from the files, so that any settings can be
// tried.
template <class ReadFile>
Advice advice_for(std::uintptr_t begin, std::size_t size, std::uint64_t page_size, ReadFile read_file) {
    // No huge page is smaller than 2 MiB: a smaller array asks nothing.
    if (size < std::size_t{1} << 21) return {};
    const std::uintptr_t page = static_cast<std::uintptr_t>(page_size);
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1), last = (begin + size) & ~(page - 1);
    const std::uint64_t huge_page = huge_page_size(page_size, read_file);
    if (last <= first || last - first < huge_page) return {};
    const Settings settings{huge_page, page_size, read_file};
    // Where free huge blocks go back to the host, the array stays in small
    // pages, which come from memory still in use. (The output regions do
    // not: each is freed where the next one finds it, within the run, before
    // the kernel can report the block; see console::StandardOutput.)
    if (settings.free_huge_blocks_reported) return {};
    const std::size_t advised =
        bytes_to_advise(settings.enabled, settings.defrag, settings.free_huge, last - first);
    if (advised < huge_page) return {};
    return {first, advised & ~(page - 1)};
}

// Whether size bytes of fresh memory, advised, get huge pages of huge_page
// bytes at once, by the kernel's settings and free memory.
template <class ReadFile>
bool advised_memory_gets_them(std::size_t size, std::uint64_t huge_page, std::uint64_t page_size,
                              ReadFile read_file) {
    const Settings settings{huge_page, page_size, read_file};
    return advised_memory_gets_them(settings.enabled, settings.defrag, settings.free_huge, size);
}

}  // namespace huge_pages

#ifdef __linux__
namespace huge_pages {
// A small system file's text in buffer, empty if it cannot be read.
inline std::string_view read_file(const char* path, char* buffer, std::size_t capacity) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return {};
    std::size_t size = 0;
    while (size < capacity) {
        const ssize_t got = ::read(file, buffer + size, capacity - size);
        if (got <= 0) break;
        size += static_cast<std::size_t>(got);
    }
    close(file);
    return {buffer, size};
}

// Advises the whole 4 KiB pages in [begin, begin + size) as far as the
// kernel's settings and free memory make it pay. The pages that will stay
// small, where the process is refused huge pages or the advice does not
// cover them (and the kernel does not give them unasked), are faulted in at
// once: the kernel takes less time over them all in one call than over a
// fault at each one's first touch (0.85 against 1.35 us a page measured),
// and an array of items is written whole anyway.
inline void advise_and_populate(void* begin, std::size_t size) {
    const auto page_size = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    Advice advice{};
    if (prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) != 1) {
        advice = advice_for(start, size, page_size, read_file);
        if (advice.size > 0) madvise(reinterpret_cast<void*>(advice.begin), advice.size, MADV_HUGEPAGE);
        char enabled[128];
        if (selected(read_file("/sys/kernel/mm/transparent_hugepage/enabled", enabled, sizeof enabled)) == "always")
            return;
    }
#ifdef MADV_POPULATE_WRITE
    // Only advice: a kernel without it (before 5.14) faults them one by one.
    const SmallPages small = outside(start, size, advice, page_size);
    for (const Advice& pages : {small.before, small.after})
        if (pages.size > 0) madvise(reinterpret_cast<void*>(pages.begin), pages.size, MADV_POPULATE_WRITE);
#endif
}
}  // namespace huge_pages
#endif

}  // namespace array_scaling
