// What a straightforward implementation does: default iostreams, one
// extraction and one insertion per item, every line flushed.
#include <cstdint>
#include <iostream>
#include <vector>

int main() {
    std::cout << "enter lenght of your array" << std::endl;
    std::int32_t length = 0;
    std::cin >> length;
    std::vector<std::int32_t> items(length > 0 ? length : 0);
    std::cout << "enter items of your array" << std::endl;
    for (std::int32_t i = 0; i < length; ++i) std::cin >> items[i];
    std::cout << std::endl;
    for (std::int32_t i = 0; i < length; ++i) std::cout << items[i];
    std::cout << std::endl;
    for (std::int32_t i = 0; i < length; ++i)
        items[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(items[i]) << 2);
    std::cout << std::endl;
    for (std::int32_t i = 0; i < length; ++i) std::cout << items[i] << ' ';
    std::cout << std::endl;
}
