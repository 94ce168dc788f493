// The memory reserve for the way out of a failed allocation.
#include "cli/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace cli {

namespace {

// Two blocks: the first failure frees one and lets the allocation try
// again (it may come from a destructor, which must not throw); the next
// frees the other and throws, so that the run unwinds with memory to spare.
constexpr size_t kBlockSizes[2] = {size_t{8} << 20, size_t{2} << 20};
void* g_blocks[2] = {nullptr, nullptr};

void out_of_memory() {
    if (g_blocks[0] != nullptr) {
        std::free(g_blocks[0]);
        g_blocks[0] = nullptr;
        return;
    }
    std::free(g_blocks[1]);
    g_blocks[1] = nullptr;
    // Later failures throw at once: the reserve is spent.
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

}  // namespace

void keep_memory_reserve() {
    if (g_blocks[1] != nullptr) return;
    for (size_t i = 0; i < 2; ++i) g_blocks[i] = std::malloc(kBlockSizes[i]);
    if (g_blocks[0] != nullptr && g_blocks[1] != nullptr) std::set_new_handler(out_of_memory);
}

}  // namespace cli
