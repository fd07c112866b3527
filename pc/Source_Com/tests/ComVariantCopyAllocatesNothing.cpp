// A value copies without touching the heap: a counting allocator watches
// every operator new of this test program. Clang's ThreadSanitizer links its
// own operator new into the program, which cannot be replaced there; in that
// tree the sanitizer's allocation hook counts instead (it sees every
// operator new and malloc of the program).
#include "Source_Com/CComVariant.h"

#include <QList>

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__clang__) && defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KM_COUNT_BY_SANITIZER_HOOK 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace {
std::atomic<long> g_allocations{0};
}

#ifdef KM_COUNT_BY_SANITIZER_HOOK
namespace {
void countAllocation(const volatile void*, std::size_t)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}

void ignoreRelease(const volatile void*) {}

// the sanitizer takes a pair of hooks or none
const int g_hookInstalled = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreRelease);
} // namespace
#else
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

TEST(ComVariantHeap, CopiesAndTypedAccessAllocateNothing)
{
    CComVariant source;
    source.setVectorText("a text of some length");
    CComVariant number;
    number.setFloat64(1.25);
    QByteArray wire("\x34\x12", 2);

    const long before = g_allocations.load();
    for (int i = 0; i < 1000; ++i) {
        CComVariant copy(source);
        CComVariant assigned;
        assigned = number;
        assigned.convertTo(CComVariant::sint32);
        (void)copy.getSize();
        (void)assigned.toUint16();
        CComVariant decoded;
        decoded.fromByteArray(CComVariant::sint16, wire);
    }
    EXPECT_EQ(g_allocations.load() - before, 0);
}

TEST(ComVariantHeap, CounterSeesAllocations)
{
#ifdef KM_COUNT_BY_SANITIZER_HOOK
    ASSERT_NE(g_hookInstalled, 0);
#endif
    const long before = g_allocations.load();
    QList<CComVariant>* list = new QList<CComVariant>();
    list->append(CComVariant(CComVariant::uint8));
    delete list;
    EXPECT_GT(g_allocations.load() - before, 0);
}

} // namespace
