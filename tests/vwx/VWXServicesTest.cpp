// The program's services: each set holds its own groups, whichever set a thread asked last,
// however sets come and go (a set made where a gone one lay takes nothing of it), and a group
// asked for on another thread is the same group.

#include "vwx/services/VWXServices.h"
#include "vwx/app/VWXApplication.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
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

// A thread that lives across the changes below and asks Services() when told, so that what
// it remembered from its last ask is put to the test.
class CAsker
{
public:
    CAsker() : m_oThread([this] { Run(); }) {}
    ~CAsker()
    {
        {
            std::lock_guard<std::mutex> lock(m_oLock);
            m_bStop = true;
        }
        m_oChanged.notify_all();
        m_oThread.join();
    }
    VWX::CServices* Ask()
    {
        std::unique_lock<std::mutex> lock(m_oLock);
        m_bAsked = true;
        m_oChanged.notify_all();
        m_oChanged.wait(lock, [this] { return !m_bAsked; });
        return m_pAnswer;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_oLock);
        for (;;)
        {
            m_oChanged.wait(lock, [this] { return m_bAsked || m_bStop; });
            if (m_bStop)
                return;
            m_pAnswer = &VWX::Services();
            m_bAsked = false;
            m_oChanged.notify_all();
        }
    }

    std::mutex m_oLock;
    std::condition_variable m_oChanged;
    bool m_bAsked = false;
    bool m_bStop = false;
    VWX::CServices* m_pAnswer = nullptr;
    std::thread m_oThread; // last: starts once the rest is made
};

// Each thread remembers the set it found last: the application's set exchanged, the
// application object set aside and back, and a set's end are each seen at the next ask, on
// the GUI thread and on one that asked before.
TEST(Services, EveryThreadSeesEachChangeOfTheApplicationsSet)
{
    auto* app = dynamic_cast<VWX::CApplication*>(wxApp::GetInstance());
    ASSERT_NE(app, nullptr);
    CAsker other;
    EXPECT_EQ(other.Ask(), &app->GetServices());
    EXPECT_EQ(&VWX::Services(), &app->GetServices());

    std::unique_ptr<VWX::CServices> outer =
        app->ExchangeServices(std::make_unique<VWX::CServices>());
    EXPECT_EQ(other.Ask(), &app->GetServices());
    EXPECT_EQ(&VWX::Services(), &app->GetServices());
    EXPECT_NE(&VWX::Services(), outer.get());

    wxAppConsole* const instance = wxApp::GetInstance();
    wxApp::SetInstance(nullptr);
    VWX::CServices* const detached = &VWX::Services();
    EXPECT_NE(detached, &app->GetServices());
    EXPECT_EQ(other.Ask(), detached);
    wxApp::SetInstance(instance);
    EXPECT_EQ(&VWX::Services(), &app->GetServices());
    EXPECT_EQ(other.Ask(), &app->GetServices());

    std::unique_ptr<VWX::CServices> inner = app->ExchangeServices(std::move(outer));
    EXPECT_EQ(other.Ask(), &app->GetServices());
    EXPECT_EQ(&VWX::Services(), &app->GetServices());
    inner.reset();
    EXPECT_EQ(other.Ask(), &app->GetServices());
}

} // namespace
} // namespace TARNIX::TEST
