/*
 * Replaces the C library's allocation functions for the whole process and keeps a running total of
 * usable heap bytes and its highest value. Each replacement passes the work to glibc's own
 * allocator and books the block through added() or removed(). Both totals are relaxed atomics,
 * since any thread may allocate and no other data is ordered by them.
 */
#include "HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

extern "C" {
// glibc's own entry points; calling malloc from within the replacement would recurse without end.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void __libc_free(void *pointer);
void *__libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void added(void *pointer)
{
    if (!pointer)
        return;
    // fetch_add returns the total before the addition, so the size is added again: 100 live and a
    // 24-byte block give 124.
    const std::size_t now = live.fetch_add(malloc_usable_size(pointer), std::memory_order_relaxed) + malloc_usable_size(pointer);
    std::size_t seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this total is stored or another thread
    // has stored one at least as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

void removed(void *pointer)
{
    if (pointer)
        live.fetch_sub(malloc_usable_size(pointer), std::memory_order_relaxed);
}

} // namespace

extern "C" {

void *malloc(size_t size)
{
    void *pointer = __libc_malloc(size);
    added(pointer);
    return pointer;
}

void *calloc(size_t count, size_t size)
{
    void *pointer = __libc_calloc(count, size);
    added(pointer);
    return pointer;
}

void *realloc(void *pointer, size_t size)
{
    // Read first, because the old block may be gone after the call.
    const std::size_t before = pointer ? malloc_usable_size(pointer) : 0;
    void *moved = __libc_realloc(pointer, size);
    if (moved || size == 0)
        live.fetch_sub(before, std::memory_order_relaxed);
    else
        return moved; // failed: the old block is still held
    added(moved);
    return moved;
}

void free(void *pointer)
{
    // Must precede the release: the size is read from the block itself.
    removed(pointer);
    __libc_free(pointer);
}

void *memalign(size_t alignment, size_t size)
{
    void *pointer = __libc_memalign(alignment, size);
    added(pointer);
    return pointer;
}

void *aligned_alloc(size_t alignment, size_t size)
{
    // memalign already counts the block; counting here would double it.
    return memalign(alignment, size);
}

int posix_memalign(void **result, size_t alignment, size_t size)
{
    void *pointer = memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    *result = pointer;
    return 0;
}

} // extern "C"

namespace halvet::bench {

std::size_t HeapCounter::liveBytes()
{
    return live.load(std::memory_order_relaxed);
}

std::size_t HeapCounter::peakBytes()
{
    return peak.load(std::memory_order_relaxed);
}

void HeapCounter::resetPeak()
{
    // Starts from the live total, as zero would ignore blocks already held.
    peak.store(live.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace halvet::bench
