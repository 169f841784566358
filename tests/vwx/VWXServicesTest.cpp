// The program's services: each set holds its own groups, whichever set a thread asked last,
// however sets come and go (a set made where a gone one lay takes nothing of it), and a group
// asked for on another thread is the same group.

#include "vwx/services/VWXServices.h"
#include "vwx/app/VWXApplication.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

struct TFirstSlots
{
    int value = 0;
};
struct TSecondSlots
{
    int value = 0;
};

TEST(Services, EachSetHoldsItsOwnGroupsWhicheverWasAskedLast)
{
    VWX::CServices a;
    VWX::CServices b;
    a.Get<TFirstSlots>().value = 1;
    b.Get<TFirstSlots>().value = 2;
    a.Get<TSecondSlots>().value = 3;
    // Asked in turn, each set gives its own group, the same object at every ask.
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_EQ(a.Get<TFirstSlots>().value, 1);
        EXPECT_EQ(b.Get<TFirstSlots>().value, 2);
        EXPECT_EQ(&a.Get<TFirstSlots>(), &a.Get<TFirstSlots>());
        EXPECT_NE(&a.Get<TFirstSlots>(), &b.Get<TFirstSlots>());
        EXPECT_EQ(a.Get<TSecondSlots>().value, 3);
        EXPECT_EQ(b.Get<TSecondSlots>().value, 0) << "a group first asked of this set is new";
    }
}

TEST(Services, ASetMadeWhereAGoneOneLayStartsEmpty)
{
    // Made and destroyed in turn, the sets often lie where the last one lay; each still
    // starts with groups of its own, never the gone set's.
    for (int i = 0; i < 50; ++i)
    {
        auto set = std::make_unique<VWX::CServices>();
        EXPECT_EQ(set->Get<TFirstSlots>().value, 0) << "set " << i;
        set->Get<TFirstSlots>().value = i + 1;
        EXPECT_EQ(set->Get<TFirstSlots>().value, i + 1);
    }
}

TEST(Services, AnotherThreadFindsTheSameGroup)
{
    VWX::CServices set;
    set.Get<TFirstSlots>().value = 7;
    TFirstSlots* seen = nullptr;
    std::thread([&] { seen = &set.Get<TFirstSlots>(); }).join();
    EXPECT_EQ(seen, &set.Get<TFirstSlots>());
    EXPECT_EQ(seen->value, 7);
}

// The application's set exchanged for another and back: Services() gives the set the
// application holds at each ask, and each its own groups.
TEST(Services, TheApplicationsSetIsTheOneItHoldsNow)
{
    auto* app = dynamic_cast<VWX::CApplication*>(wxApp::GetInstance());
    ASSERT_NE(app, nullptr);
    VWX::Services().Get<TFirstSlots>().value = 5;
    std::unique_ptr<VWX::CServices> outer =
        app->ExchangeServices(std::make_unique<VWX::CServices>());
    EXPECT_EQ(VWX::Services().Get<TFirstSlots>().value, 0);
    VWX::Services().Get<TFirstSlots>().value = 6;
    std::unique_ptr<VWX::CServices> inner = app->ExchangeServices(std::move(outer));
    EXPECT_EQ(VWX::Services().Get<TFirstSlots>().value, 5);
    EXPECT_EQ(inner->Get<TFirstSlots>().value, 6);
}

} // namespace
} // namespace TARNIX::TEST
