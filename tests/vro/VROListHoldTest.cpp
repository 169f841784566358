// The hold of a server list gives the list back to the server exactly once on every way out
// of its scope, against the scripted peer (an issue list sends message 3 at each Release).

#include "VROListFixture.h"

#include "vro/VROIssueEnum.h"
#include "vro/VROListHold.h"

#include <functional>
#include <stdexcept>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;

class VROListHold : public CListTest
{
};

// Each way out releases the lists it held once, in the order given; a second release would
// break the peer's silence at the end.
TEST_F(VROListHold, ReleasesOnceOnEveryPath)
{
    using THold = VRO::TListHold<VRO::CIssueEnum>;
    std::vector<VCM::TObjectInvokeRef<VRO::CIssueEnum>> lists;
    auto list = [&](unsigned short handle)
    {
        lists.push_back(
            Map(new VRO::CIssueEnum(m_pProxy.GetObject(), handle), VRM::OBJECT_ISSUE_ENUM));
        return lists.back().GetObject();
    };
    struct TPath
    {
        const char* m_pszName;
        std::function<void()> m_fnRun;
        std::vector<unsigned short> m_aReleased; // handles released, in order
    };
    const TPath paths[] = {
        {"scope end", [&] { THold hold(list(10)); }, {10}},
        {"exception while walking",
         [&]
         {
             try
             {
                 THold hold(list(11));
                 throw std::runtime_error("walk failed");
             }
             catch (const std::runtime_error&)
             {
             }
         },
         {11}},
        {"early return",
         [&]
         {
             [&]
             {
                 THold hold(list(12));
                 if (hold)
                     return;
                 ADD_FAILURE() << "a hold of a list is true";
             }();
         },
         {12}},
        {"reset to another, then the other at scope end",
         [&]
         {
             THold hold(list(13));
             hold.Reset(list(14));
             EXPECT_EQ(hold.Get(), lists.back().GetObject());
         },
         {13, 14}},
        {"reset to the same list keeps it",
         [&]
         {
             THold hold(list(15));
             hold.Reset(hold.Get());
         },
         {15}},
        {"moved twice: only the last holder releases",
         [&]
         {
             THold first(list(16));
             THold second(std::move(first));
             EXPECT_FALSE(first);
             THold third;
             third = std::move(second);
             EXPECT_FALSE(second);
         },
         {16}},
        {"assignment releases the list it replaces",
         [&]
         {
             THold hold(list(17));
             hold = THold(list(18));
         },
         {17, 18}},
        {"detached: the caller releases",
         [&]
         {
             VRO::CIssueEnum* given = nullptr;
             {
                 THold hold(list(19));
                 given = hold.Detach();
             }
             given->Release();
         },
         {19}},
        {"empty hold", [&] { THold hold; }, {}},
    };
    m_oPeer.ExpectHello("127.0.0.1");
    for (const TPath& path : paths)
        for (unsigned short handle : path.m_aReleased)
            m_oPeer.ExpectOneWay(handle, VRO::ISSUE_MSG_RELEASE, BodyIs(""));
    m_oPeer.StaySilent(150);
    StartAndConnect();
    for (const TPath& path : paths)
    {
        SCOPED_TRACE(path.m_pszName);
        path.m_fnRun();
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
