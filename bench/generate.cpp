// Writes a dialogue input of N random items with a fixed seed: the length,
// then the items in one of the benchmark's shapes (see shapes.hpp).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shapes.hpp"

int main(int argc, char** argv) {
    const char* name = argc == 3 ? argv[2] : "full";
    if ((argc != 2 && argc != 3) || !Shape::known(name)) {
        std::fputs("usage: generate N [full|short|crlf|padded|mixed]\n", stderr);
        return 2;
    }
    const long long count = std::atoll(argv[1]);
    Shape shape{name};
    std::string text = std::to_string(count) + shape.line_end();
    for (long long i = 0; i < count; ++i) {
        shape.append_item(text);
        if (text.size() >= (1u << 20)) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            text.clear();
        }
    }
    text += shape.line_end();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::ferror(stdout) ? 1 : 0;
}
