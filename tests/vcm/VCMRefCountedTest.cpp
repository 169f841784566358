#include "vcm/VCMRefCounted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using TARNIX::VCM::CRefCounted;
using TARNIX::VCM::TObjectInvokeRef;
using TARNIX::VCM::TObjectRef;

namespace
{

// Counts the destructor runs of the most derived class.
class CCounted : public CRefCounted
{
public:
    explicit CCounted(std::atomic<int>& deleted) : m_rDeleted(deleted) {}
    ~CCounted() override { ++m_rDeleted; }
    int Value() const { return 7; }

private:
    std::atomic<int>& m_rDeleted; // raised once by the destructor
};

// An object with a plain count of its own, as a workspace has.
class COwnCount
{
public:
    void AddRef() { ++m_nCount; }
    void ReleaseRef() { --m_nCount; }
    int m_nCount = 0; // references held
};

} // namespace

// A new object has no owner; the release that ends the last reference deletes it once through
// the derived destructor, and a release on count 0 deletes nothing.
TEST(VCMRefCounted, LastReleaseDeletesOnce)
{
    std::atomic<int> deleted{0};
    CCounted* object = new CCounted(deleted);
    EXPECT_EQ(object->GetRefCount(), 0u);
    object->AddRef();
    object->AddRef();
    object->ReleaseRef();
    EXPECT_EQ(deleted, 0);
    object->ReleaseRef();
    EXPECT_EQ(deleted, 1);

    // On the heap, so that no optimiser sees a release that could delete a stack object.
    std::unique_ptr<CCounted> unowned = std::make_unique<CCounted>(deleted);
    unowned->ReleaseRef();
    EXPECT_EQ(unowned->GetRefCount(), 0u);
    EXPECT_EQ(deleted, 1);
}

// References taken and dropped on several threads at once end in exactly one deletion.
TEST(VCMRefCounted, CountsAcrossThreads)
{
    std::atomic<int> deleted{0};
    CCounted* object = new CCounted(deleted);
    object->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [object]
            {
                for (int i = 0; i < 10000; ++i)
                {
                    object->AddRef();
                    object->ReleaseRef();
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(deleted, 0);
    object->ReleaseRef();
    EXPECT_EQ(deleted, 1);
}

// Each handle holds one reference: copies, self-assignment and reassignment keep the count
// right, and the last handle deletes the object.
TEST(VCMRefCounted, HandlesHoldOneReferenceEach)
{
    std::atomic<int> deleted{0};
    {
        TObjectInvokeRef<CCounted> first(new CCounted(deleted));
        EXPECT_EQ(first->GetRefCount(), 1u);
        EXPECT_EQ(first->Value(), 7);
        TObjectInvokeRef<CCounted> second = first;
        EXPECT_EQ(first->GetRefCount(), 2u);
        const TObjectInvokeRef<CCounted>& same = second;
        second = same;
        EXPECT_EQ(first->GetRefCount(), 2u);
        second = TObjectInvokeRef<CCounted>();
        EXPECT_FALSE(second.IsOk());
        EXPECT_EQ(first->GetRefCount(), 1u);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);

    COwnCount own;
    {
        TObjectRef<COwnCount> a(&own);
        TObjectRef<COwnCount> b(a);
        EXPECT_EQ(own.m_nCount, 2);
        EXPECT_EQ(b.GetObject(), &own);
    }
    EXPECT_EQ(own.m_nCount, 0);
}

namespace
{

class CDerived : public CCounted
{
public:
    using CCounted::CCounted;
};

} // namespace

// References compare by the object they hold, a plain reference converts to one that reaches
// members, and the checked downcast answers empty for an object of another kind.
TEST(VCMRefCounted, CompareConvertAndDowncast)
{
    std::atomic<int> deleted{0};
    {
        CCounted* plain = new CCounted(deleted);
        TObjectRef<CCounted> a(plain);
        TObjectRef<CCounted> b(plain);
        TObjectRef<CCounted> empty;
        EXPECT_TRUE(a == b);
        EXPECT_FALSE(a != b);
        EXPECT_TRUE(a != empty);
        EXPECT_TRUE(empty == TObjectRef<CCounted>(nullptr));
        EXPECT_TRUE(a == plain);

        TObjectInvokeRef<CCounted> invoke(a);
        EXPECT_EQ(invoke->GetRefCount(), 3u);
        EXPECT_EQ(invoke->Value(), 7);
        EXPECT_FALSE(invoke.DynamicCast<CDerived>().IsOk());
        EXPECT_EQ(invoke->GetRefCount(), 3u);

        TObjectInvokeRef<CCounted> derived(new CDerived(deleted));
        TObjectInvokeRef<CDerived> down = derived.DynamicCast<CDerived>();
        ASSERT_TRUE(down.IsOk());
        EXPECT_EQ(down->GetRefCount(), 2u);
        EXPECT_TRUE(TObjectInvokeRef<CCounted>().DynamicCast<CDerived>() ==
                    TObjectInvokeRef<CDerived>());
    }
    EXPECT_EQ(deleted, 2);
}
