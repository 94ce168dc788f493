// Running out of memory: a run that cannot have more still unwinds, frees
// what it holds and says which file it was working on.
#pragma once

namespace cli {

// Sets a reserve of memory aside, freed by the allocations that fail: the
// first is tried again, the second throws std::bad_alloc, so that the
// destructors and the message on the way out (some of which allocate) find
// the memory they need.
void keep_memory_reserve();

}  // namespace cli
