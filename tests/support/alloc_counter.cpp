/*
 * Counts heap allocations made while an alloccount::Scope is alive. It replaces every form of
 * operator new and delete and, on builds where the C library allows it, malloc and its relatives.
 * Each replacement calls note with the requested size, then takes memory from a lower-level
 * allocator. When malloc is replaced, that is the C library's __libc_ entry points, so an operator
 * new never passes through the counted malloc and is counted once. On Windows and under address or
 * thread sanitizers it is the ordinary allocator, and only operator new is counted. The counting
 * flag and both totals are process-wide atomics shared by every Scope and every thread.
 */
#include "tests/support/alloc_counter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace {

// Shared by all Scopes: constructing any Scope zeroes both totals and raises the flag, and
// destroying any Scope lowers it for all.
std::atomic<bool> counting{false};
std::atomic<uint64_t> allocationCount{0};
std::atomic<uint64_t> allocatedBytes{0};

// Relaxed ordering suffices because only the totals matter, and they are read after the counted
// code has run; the sizes are the sizes asked for, not what the allocator reserves.
void note(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        allocationCount.fetch_add(1, std::memory_order_relaxed);
        allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    }
}

#if defined(_WIN32)
// The C runtime is a system library whose malloc cannot be replaced: only
// operator new is counted. Aligned blocks have a free of their own.
#define CORVANE_COUNTS_MALLOC 0
// On Windows, aligned blocks come from _aligned_malloc, which takes the size before the alignment,
// and they must go back through _aligned_free rather than free.
constexpr bool kCountsMalloc = false;
void* plainAllocate(std::size_t size) { return std::malloc(size); }
void* alignedAllocate(std::size_t alignment, std::size_t size) { return _aligned_malloc(size, alignment); }
void plainFree(void* p) { std::free(p); }
void alignedFree(void* p) { _aligned_free(p); }
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_COUNTS_MALLOC 0
constexpr bool kCountsMalloc = false;
void* plainAllocate(std::size_t size) { return std::malloc(size); }
// posix_memalign reports failure through its return value, which is turned into a null pointer
// here so callers see the same result as malloc.
void* alignedAllocate(std::size_t alignment, std::size_t size) {
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}
void plainFree(void* p) { std::free(p); }
void alignedFree(void* p) { std::free(p); }
#else
#define CORVANE_COUNTS_MALLOC 1
constexpr bool kCountsMalloc = true;
#endif

}  // namespace

#if CORVANE_COUNTS_MALLOC
// The C library's own entry points, which the replacements below forward to.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);

// Replacement C entry points: each notes the requested size, then forwards the call unchanged to
// the matching __libc_ function.
void* malloc(std::size_t size) {
    note(size);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    // calloc notes count times size, so 4 elements of 16 bytes count as one allocation of 64
    // bytes.
    note(count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    // realloc counts as one allocation of the new size, whatever the old block held.
    note(size);
    return __libc_realloc(p, size);
}
// free is not noted, so the totals only grow while a Scope is alive.
void free(void* p) { __libc_free(p); }
void* memalign(std::size_t alignment, std::size_t size) {
    note(size);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    note(size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    // The alignment must be a power of two no smaller than a pointer, for example 8 on a 64-bit
    // target; the check comes before note, so a rejected call is not counted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    note(size);
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {
// These are used by operator new, so its blocks bypass the replaced malloc and are not counted a
// second time.
void* plainAllocate(std::size_t size) { return __libc_malloc(size); }
void* alignedAllocate(std::size_t alignment, std::size_t size) { return __libc_memalign(alignment, size); }
void plainFree(void* p) { __libc_free(p); }
void alignedFree(void* p) { __libc_free(p); }
}  // namespace
#endif

// operator new in all its forms (they take memory from the C library's own
// entry points, so nothing is counted twice).
namespace {
void* newBlock(std::size_t size) {
    note(size);
    // A zero-size new still gets a distinct block of one byte.
    return plainAllocate(size == 0 ? 1 : size);
}
void* newAligned(std::size_t size, std::align_val_t alignment) {
    note(size);
    const auto a = static_cast<std::size_t>(alignment);
    // Alignments below pointer size are raised to pointer size, and a zero size becomes one
    // alignment's worth, so new of 0 bytes at alignment 64 asks for 64 bytes.
    return alignedAllocate(a < sizeof(void*) ? sizeof(void*) : a, size == 0 ? a : size);
}
}  // namespace

// The throwing and nothrow forms share newBlock; only the throwing forms turn a null result into
// bad_alloc.
void* operator new(std::size_t size) {
    if (void* p = newBlock(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return newBlock(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return newBlock(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = newAligned(size, alignment))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return newAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return newAligned(size, alignment);
}
// Each delete goes to the free that matches its new: plain forms to plainFree and aligned forms to
// alignedFree, with any size argument ignored.
void operator delete(void* p) noexcept { plainFree(p); }
void operator delete[](void* p) noexcept { plainFree(p); }
void operator delete(void* p, std::size_t) noexcept { plainFree(p); }
void operator delete[](void* p, std::size_t) noexcept { plainFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { alignedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { alignedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { alignedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { alignedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { plainFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { plainFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { alignedFree(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { alignedFree(p); }

namespace alloccount {

// Tells a test whether malloc is counted in this build, or only operator new.
bool countsMalloc() { return kCountsMalloc; }

// Both totals are zeroed before counting starts.
Scope::Scope() {
    allocationCount.store(0);
    allocatedBytes.store(0);
    counting.store(true);
}

Scope::~Scope() { counting.store(false); }

// Reads the shared totals, which include allocations from every thread since the latest Scope
// began.
uint64_t Scope::allocations() const { return allocationCount.load(); }
uint64_t Scope::bytes() const { return allocatedBytes.load(); }

}  // namespace alloccount
