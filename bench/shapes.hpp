// The benchmark's input shapes: the items of a dialogue's input, one after
// the other, from a fixed seed, so that every run reads the same bytes.
//   full    full-range items, ten to a line
//   short   items from 0 to 99, one per line
//   crlf    full-range items, ten to a line, lines ended by "\r\n"
//   padded  full-range items, each with 1 to 40 leading zeros after its sign
//   mixed   1 to 10 digits, no sign, "-" or "+", then a run of 1 to 3 blanks,
//           tabs and line ends
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

class Shape {
public:
    static constexpr std::string_view names[] = {"full", "short", "crlf", "padded", "mixed"};

    static bool known(std::string_view name) {
        for (std::string_view known_name : names)
            if (name == known_name) return true;
        return false;
    }

    explicit Shape(std::string_view name) : name_(name) {}

    // What ends the line with the length, and the last line.
    const char* line_end() const { return name_ == "crlf" ? "\r\n" : "\n"; }

    // Appends the next item and what follows it to text; returns its value.
    std::int32_t append_item(std::string& text) {
        const auto value = static_cast<std::int32_t>(random_());
        const bool last_on_line = ++items_ % 10 == 0;
        if (name_ == "short") {
            const auto small = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) % 100);
            text += std::to_string(small);
            text += '\n';
            return small;
        }
        if (name_ == "padded") {
            const std::int64_t wide = value;
            if (wide < 0) text += '-';
            text.append(1 + random_() % 40, '0');
            text += std::to_string(wide < 0 ? -wide : wide);
            text += last_on_line ? "\n" : " ";
            return value;
        }
        if (name_ == "mixed") {
            const unsigned digits = 1 + random_() % 10;
            std::uint64_t magnitude = random_() % 10000000000u;
            for (unsigned d = digits; d < 10; ++d) magnitude /= 10;
            const unsigned sign = random_() % 3;
            const std::uint64_t most = sign == 1 ? 2147483648u : 2147483647u;
            if (magnitude > most) magnitude = most;
            text += sign == 0 ? "" : sign == 1 ? "-" : "+";
            text += std::to_string(magnitude);
            for (unsigned blanks = 1 + random_() % 3; blanks > 0; --blanks) text += " \t\n"[random_() % 3];
            return static_cast<std::int32_t>(sign == 1 ? 0 - static_cast<std::uint32_t>(magnitude)
                                                       : static_cast<std::uint32_t>(magnitude));
        }
        text += std::to_string(value);
        text += last_on_line ? line_end() : " ";
        return value;
    }

private:
    std::string_view name_;
    std::mt19937 random_{20261222};
    std::uint64_t items_ = 0;
};
