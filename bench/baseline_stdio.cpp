// The same dialogue with scanf and printf, every line flushed.
#include <cstdint>
#include <cstdio>
#include <vector>

int main() {
    std::puts("enter lenght of your array");
    std::fflush(stdout);
    int length = 0;
    // When no number can be read, the length falls back to 0 and the dialogue still runs to its
    // end with an empty array.
    if (std::scanf("%d", &length) != 1) length = 0;
    // Items start at 0, so those after a failed read print as 0; a negative length gives an empty
    // vector and loops that never run.
    std::vector<std::int32_t> items(length > 0 ? length : 0);
    std::puts("enter items of your array");
    std::fflush(stdout);
    for (int i = 0; i < length; ++i)
        if (std::scanf("%d", &items[i]) != 1) break;
    std::puts("");
    std::fflush(stdout);
    for (int i = 0; i < length; ++i) std::printf("%d", items[i]);
    std::puts("");
    std::fflush(stdout);
    for (int i = 0; i < length; ++i)
        items[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(items[i]) << 2);
    std::puts("");
    std::fflush(stdout);
    for (int i = 0; i < length; ++i) std::printf("%d ", items[i]);
    std::puts("");
    std::fflush(stdout);
}
