#pragma once

#include <cstddef>

namespace halvet::bench {

// Counts the bytes the process holds on the heap, as malloc reports them usable, by standing in
// for malloc and its relatives (the C library's own allocator does the work). Every allocation
// of the process is counted, Qt's included.
class HeapCounter
{
public:
    // Bytes held now.
    static std::size_t liveBytes();
    // The highest liveBytes() since the last resetPeak().
    static std::size_t peakBytes();
    // Starts a new peak from the bytes held now.
    static void resetPeak();
};

} // namespace halvet::bench
