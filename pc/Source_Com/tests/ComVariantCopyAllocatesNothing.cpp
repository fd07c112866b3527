// A value copies without touching the heap: a counting allocator watches
// every operator new of this test program.
#include "Source_Com/CComVariant.h"

#include <QList>

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
    const long before = g_allocations.load();
    QList<CComVariant>* list = new QList<CComVariant>();
    list->append(CComVariant(CComVariant::uint8));
    delete list;
    EXPECT_GT(g_allocations.load() - before, 0);
}

} // namespace
