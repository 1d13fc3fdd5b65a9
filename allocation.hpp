// Arrays whose allocation fails with a null pointer, never an exception:
// where memory is that short, throwing one may itself fail (libstdc++ then
// ends the process), and even the nothrow operator new throws inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace array_scaling {

struct FreeMemory {
    void operator()(void* memory) const { std::free(memory); }
};

template <class T>
using Allocated = std::unique_ptr<T[], FreeMemory>;

// count uninitialized elements, or null where they cannot be had (or would
// not be indexable by a pointer difference).
template <class T>
Allocated<T> allocate(std::size_t count) {
    static_assert(std::is_trivial_v<T>);
    if (count > PTRDIFF_MAX / sizeof(T)) return nullptr;
    return Allocated<T>{static_cast<T*>(std::malloc(count == 0 ? 1 : count * sizeof(T)))};
}

}  // namespace array_scaling
