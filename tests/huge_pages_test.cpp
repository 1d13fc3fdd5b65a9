// The huge-page advice over tables of the kernel's settings and free huge
// blocks, through fake files, and /proc/buddyinfo read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../huge_pages.hpp"

using namespace array_scaling;

namespace {

constexpr std::uint64_t mib = std::uint64_t{1} << 20;

// Advice only where the kernel gives huge pages to advised memory alone, and
// where its faults would compact memory first, only what free huge blocks
// cover, less half.
TEST(HugePages, AdvisedWhereTheyComeWithoutAStall) {
    const char* const madvise_only = "always [madvise] never";
    struct Case {
        const char* enabled;
        const char* defrag;
        std::uint64_t free_huge;
        std::uint64_t advised;
    };
    const std::uint64_t array = 400 * mib;
    const std::vector<Case> cases = {
        {madvise_only, "always defer defer+madvise [madvise] never", 2048 * mib, array},
        {madvise_only, "always defer defer+madvise [madvise] never", 100 * mib, 50 * mib},
        {madvise_only, "always defer defer+madvise [madvise] never", 0, 0},
        {madvise_only, "always defer [defer+madvise] madvise never", 0, 0},
        {madvise_only, "[always] defer defer+madvise madvise never", 0, 0},
        {madvise_only, "always [defer] defer+madvise madvise never", 0, array},
        {madvise_only, "always defer defer+madvise madvise [never]", 0, array},
        {"[always] madvise never", "always defer defer+madvise [madvise] never", 2048 * mib, 0},
        {"always madvise [never]", "always [defer] defer+madvise madvise never", 2048 * mib, 0},
        {"", "", 2048 * mib, 0},  // no such settings: not Linux's huge pages
    };
    for (const Case& c : cases)
        EXPECT_EQ(huge_pages::bytes_to_advise(c.enabled, c.defrag, c.free_huge, array), c.advised)
            << c.enabled << " / " << c.defrag << " / " << c.free_huge / mib << " MiB free";
}

TEST(HugePages, FreeHugeBlocksFromBuddyinfo) {
    const char* const buddyinfo =
        "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
        "Node 0, zone    DMA32      5      6      6      4      1      4      1      3      2      3    751 \n"
        "Node 0, zone   Normal   1101    817    446    816   2601   1603    893    560    491    269    425 \n";
    // Orders 9 and 10 of 4 KiB pages: 2 and 4 MiB each.
    const std::uint64_t expected = (1 + 3 + 269) * 2 * mib + (3 + 751 + 425) * 4 * mib;
    EXPECT_EQ(huge_pages::free_in_huge_blocks(buddyinfo, 9, 4096), expected);
    EXPECT_EQ(huge_pages::free_in_huge_blocks("", 9, 4096), 0u);
}

// The whole path from the kernel's files to the pages advised, with files
// other than this machine's: each setting read from its own file, the huge
// page size and free blocks as the files give them, whole pages only.
TEST(HugePages, AdviceFromTheKernelsFiles) {
    struct Case {
        std::string what;
        std::map<std::string, std::string> files;
        std::uint64_t page_size;
        std::uint64_t advised;
    };
    const std::string free_512_mib =
        "Node 0, zone   Normal      3      1      0      0      0      0      0      0      0    128      64 \n";
    auto files = [&](const char* enabled, const char* defrag) {
        return std::map<std::string, std::string>{{"/sys/kernel/mm/transparent_hugepage/enabled", enabled},
                                                  {"/sys/kernel/mm/transparent_hugepage/defrag", defrag},
                                                  {"/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", "2097152\n"},
                                                  {"/proc/buddyinfo", free_512_mib}};
    };
    // An array of 400 MiB and a little, starting 100 bytes into a page: the
    // whole pages inside it are 400 MiB less one page.
    const std::uint64_t array = 400 * mib + 200, whole = 400 * mib - 4096;
    std::vector<Case> cases = {
        // Several distributions' default: huge pages unasked, advised faults compacting.
        {"always, defrag madvise", files("[always] madvise never\n", "always defer defer+madvise [madvise] never\n"),
         4096, 0},
        {"madvise, defrag defer", files("always [madvise] never\n", "always [defer] defer+madvise madvise never\n"),
         4096, whole},
        {"madvise, defrag madvise: half the free huge blocks",
         files("always [madvise] never\n", "always defer defer+madvise [madvise] never\n"), 4096, 256 * mib},
        {"never", files("always madvise [never]\n", "always [defer] defer+madvise madvise never\n"), 4096, 0},
        {"no such files", {}, 4096, 0},
    };
    Case larger_than_the_array{"huge pages of 512 MiB",
                               files("always [madvise] never\n", "always [defer] defer+madvise madvise never\n"),
                               65536, 0};
    larger_than_the_array.files["/sys/kernel/mm/transparent_hugepage/hpage_pmd_size"] = "536870912\n";
    cases.push_back(larger_than_the_array);
    // Free page reporting: the host takes free blocks of that order and up
    // back, so that a huge page's first touch costs its faults too.
    for (const auto& [order, advised] : {std::pair{"9\n", std::uint64_t{0}}, std::pair{"0\n", std::uint64_t{0}},
                                         std::pair{"10\n", whole}, std::pair{"4294967295\n", whole},
                                         std::pair{"99999999999999999999\n", whole}}) {
        Case reported{std::string("free blocks reported to the host from order ") + order,
                      files("always [madvise] never\n", "always [defer] defer+madvise madvise never\n"), 4096,
                      advised};
        reported.files["/sys/module/page_reporting/parameters/page_reporting_order"] = order;
        cases.push_back(reported);
    }
    const std::uintptr_t begin = 0x10000000 + 100;

    for (const Case& c : cases) {
        auto read_file = [&c](const char* path, char* buffer, std::size_t capacity) {
            const auto file = c.files.find(path);
            if (file == c.files.end()) return std::string_view{};
            const std::size_t size = std::min(capacity, file->second.size());
            std::memcpy(buffer, file->second.data(), size);
            return std::string_view{buffer, size};
        };
        const huge_pages::Advice advice = huge_pages::advice_for(begin, array, c.page_size, read_file);
        EXPECT_EQ(advice.size, c.advised) << c.what;
        if (advice.size > 0) {
            EXPECT_EQ(advice.begin, (begin + c.page_size - 1) / c.page_size * c.page_size) << c.what;
        }
    }
}

// The small pages to fault in at once: every page the array touches, less
// the advised ones, which lie inside it.
TEST(HugePages, SmallPagesAreThoseOutsideTheAdvice) {
    struct Case {
        const char* what;
        std::uintptr_t begin;
        std::size_t size;
        huge_pages::Advice advice;
        huge_pages::SmallPages small;
    };
    const std::uintptr_t base = 0x10000000;
    const std::vector<Case> cases = {
        {"no advice: every page touched", base + 100, 3 * 4096, {}, {{base, 4 * 4096}, {}}},
        {"no advice, whole pages", base, 2 * 4096, {}, {{base, 2 * 4096}, {}}},
        {"advice in the middle", base + 100, 1024 * 4096, {base + 4096, 512 * 4096},
         {{base, 4096}, {base + 513 * 4096, 512 * 4096}}},
        {"advice to the last whole page", base + 100, 1024 * 4096 - 100, {base + 4096, 1023 * 4096},
         {{base, 4096}, {base + 1024 * 4096, 0}}},
    };
    for (const Case& c : cases) {
        const huge_pages::SmallPages small = huge_pages::outside(c.begin, c.size, c.advice, 4096);
        EXPECT_EQ(small.before.begin, c.small.before.begin) << c.what;
        EXPECT_EQ(small.before.size, c.small.before.size) << c.what;
        EXPECT_EQ(small.after.size, c.small.after.size) << c.what;
        if (c.small.after.size > 0) {
            EXPECT_EQ(small.after.begin, c.small.after.begin) << c.what;
        }
    }
}

}  // namespace
