#pragma once

// How many threads the process runs, for tests that check a decoder's
// threads end with it.

#include <cstddef>

namespace slx::test {

// The process's threads now.
size_t thread_count();

// Waits up to 30 s for the process to be back to at most `limit` threads
// and answers its count then; threads of earlier tests may still be ending.
size_t thread_count_settled(size_t limit);

}  // namespace slx::test
