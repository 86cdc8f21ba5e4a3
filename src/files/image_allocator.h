#pragma once
// Allocator for the byte arrays of large images. On Linux, arrays of 2 MiB
// and more are aligned to 2 MiB and offered to the kernel as huge pages:
// filling a freshly sized 8 MiB image then takes a handful of page faults
// instead of two thousand, which is most of the cost of sizing it.

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#elif defined(_WIN32)
#include <malloc.h>
#endif

namespace drumlo::files {

template <class T>
struct ImageAllocator {
    using value_type = T;

    static constexpr std::size_t kHugePage = 2u * 1024 * 1024;

    ImageAllocator() = default;
    template <class U>
    constexpr ImageAllocator(const ImageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        void* p = nullptr;
        if (bytes >= kHugePage) {
            const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
#ifdef _WIN32
            // The Windows C library has no aligned_alloc; its aligned blocks
            // need their own free.
            p = _aligned_malloc(rounded, kHugePage);
#else
            p = std::aligned_alloc(kHugePage, rounded);
#endif
#if defined(MADV_HUGEPAGE)
            if (p != nullptr) madvise(p, rounded, MADV_HUGEPAGE);  // a hint; failure is harmless
#endif
        } else {
#ifdef _WIN32
            p = _aligned_malloc(bytes == 0 ? 1 : bytes, alignof(std::max_align_t));
#else
            p = std::malloc(bytes == 0 ? 1 : bytes);
#endif
        }
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t) noexcept {
#ifdef _WIN32
        _aligned_free(p);
#else
        std::free(p);
#endif
    }

    template <class U>
    bool operator==(const ImageAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace drumlo::files
