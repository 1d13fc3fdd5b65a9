// The scalar set: the portable code alone (portable.hpp), the set wherever
// no vector set can run.
#pragma once

#include <cstddef>

#include "kernel.hpp"
#include "portable.hpp"

namespace array_scaling::kernels::scalar {

// One number at a time.
inline constexpr std::size_t format_step_width = 1;

inline constexpr FormatKernel format_kernel{portable::format_together, portable::format_separated,
                                            portable::format_separated_times_four};

// The reader's own number-at-a-time path does all of the reading.
inline constexpr ReadKernel read_kernel{nullptr, portable::find_ctrl_z};

}  // namespace array_scaling::kernels::scalar
