#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../item_array.hpp"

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

}  // namespace
