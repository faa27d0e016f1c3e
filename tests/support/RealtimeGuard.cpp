// SPDX-License-Identifier: GPL-3.0-or-later
#include "RealtimeGuard.h"

#include <cstddef>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUENARI_GUARD_USES_SANITIZER_HOOKS 1
// Declared here because gcc's sanitizer runtimes export it without shipping clang's header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));
#else
#define QUENARI_GUARD_USES_SANITIZER_HOOKS 0
// glibc's own allocator entry points, which our replacements forward to.
extern "C"
{
    // Reserved names, but glibc's own.
    // NOLINTBEGIN(bugprone-reserved-identifier)
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
    // NOLINTEND(bugprone-reserved-identifier)
}
#endif

namespace
{

struct ThreadCounts
{
    bool armed = false;
    int allocations = 0;
    int releases = 0;
    int locks = 0;
};

// Constant-initialised, so touching it never allocates (not even from inside malloc).
thread_local ThreadCounts threadCounts;

void countAllocation() noexcept
{
    if (threadCounts.armed)
        ++threadCounts.allocations;
}

void countRelease() noexcept
{
    if (threadCounts.armed)
        ++threadCounts.releases;
}

[[maybe_unused]] void countLock() noexcept
{
    if (threadCounts.armed)
        ++threadCounts.locks;
}

} // namespace

namespace quenari::testing
{

#if QUENARI_GUARD_USES_SANITIZER_HOOKS
namespace
{
// A sanitizer owns malloc and the lock functions, so allocations are seen through
// its hooks instead, and locks are left to the sanitizer itself.
void onAllocation (const volatile void*, size_t)
{
    countAllocation();
}
void onRelease (const volatile void*)
{
    countRelease();
}
[[maybe_unused]] const int hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
} // namespace
bool RealtimeGuard::countsLocks()
{
    return false;
}
#else
bool RealtimeGuard::countsLocks()
{
    return true;
}
#endif

RealtimeGuard::RealtimeGuard()
{
    threadCounts = ThreadCounts{true, 0, 0, 0};
}
RealtimeGuard::~RealtimeGuard()
{
    threadCounts.armed = false;
}

int RealtimeGuard::allocations() const
{
    return threadCounts.allocations;
}
int RealtimeGuard::releases() const
{
    return threadCounts.releases;
}
int RealtimeGuard::locks() const
{
    return threadCounts.locks;
}

} // namespace quenari::testing

#if !QUENARI_GUARD_USES_SANITIZER_HOOKS
namespace
{
// libc's lock functions, looked up once. The versioned lookup matters for
// pthread_cond_wait, whose unversioned symbol is an obsolete ABI.
struct NextLockFunctions
{
    int (*mutexLock) (pthread_mutex_t*) = nullptr;
    int (*readLock) (pthread_rwlock_t*) = nullptr;
    int (*writeLock) (pthread_rwlock_t*) = nullptr;
    int (*conditionWait) (pthread_cond_t*, pthread_mutex_t*) = nullptr;
    int (*semaphoreWait) (sem_t*) = nullptr;

    NextLockFunctions() { resolve(); }

    void resolve() noexcept
    {
        mutexLock = reinterpret_cast<decltype (mutexLock)> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        readLock = reinterpret_cast<decltype (readLock)> (dlsym (RTLD_NEXT, "pthread_rwlock_rdlock"));
        writeLock = reinterpret_cast<decltype (writeLock)> (dlsym (RTLD_NEXT, "pthread_rwlock_wrlock"));
        conditionWait = reinterpret_cast<decltype (conditionWait)> (
            dlvsym (RTLD_NEXT, "pthread_cond_wait", "GLIBC_2.3.2"));
        semaphoreWait = reinterpret_cast<decltype (semaphoreWait)> (dlsym (RTLD_NEXT, "sem_wait"));
    }
};

NextLockFunctions nextLocks;

// Static initialisers of other files may lock before ours has run.
const NextLockFunctions& locks() noexcept
{
    if (nextLocks.mutexLock == nullptr)
        nextLocks.resolve();
    return nextLocks;
}

} // namespace

// Interposed C entry points. Every executable that links this file uses these in
// place of libc's, and libstdc++'s operator new and delete reach them too.
extern "C"
{

    void* malloc (size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        countAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        countAllocation();
        *result = __libc_memalign (alignment, size);
        return *result == nullptr && size != 0 ? 12 /* ENOMEM */ : 0;
    }

    void free (void* pointer)
    {
        if (pointer != nullptr)
            countRelease();
        __libc_free (pointer);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        countLock();
        return locks().mutexLock (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        countLock();
        return locks().readLock (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        countLock();
        return locks().writeLock (lock);
    }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        countLock();
        return locks().conditionWait (condition, mutex);
    }

    int sem_wait (sem_t* semaphore)
    {
        countLock();
        return locks().semaphoreWait (semaphore);
    }

} // extern "C"
#endif
