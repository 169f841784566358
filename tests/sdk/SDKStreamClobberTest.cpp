// Stream clobber against the scripted peer: the arguments as the server gets them on each
// server version that changes them, the refusal of servers before 2010.1 and of paths that
// step up.

#include "SDKPeerFixture.h"
#include "vroops/VROSubmitFixture.h"

#include "vro/VROReposViewFixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

struct TClobberCase
{
    unsigned int m_nMajor, m_nMinor, m_nLetter; // the server's version
    unsigned int m_nPassedID;                   // the ID the caller passes along
    bool m_bCalled;                             // the server gets the clobber call
    std::string m_strIDs;                       // the ID list it gets (2010.1.4 on)
};

void PrintTo(const TClobberCase& c, std::ostream* out)
{
    *out << c.m_nMajor << "." << c.m_nMinor << "." << c.m_nLetter << " id " << c.m_nPassedID;
}

class SDKStreamClobber : public CSDKPeerTest, public testing::WithParamInterface<TClobberCase>
{
protected:
    static constexpr uint16_t kView = 50;
    TPeerDetails Details() const override
    {
        TPeerDetails details;
        details.m_nMajor = GetParam().m_nMajor;
        details.m_nMinor = GetParam().m_nMinor;
        details.m_nLetter = GetParam().m_nLetter;
        return details;
    }
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        peer.ExpectCall(0, 4).CreateObject(kView, VRM::OBJECT_REPOS_VIEW).Reply(0, PeerU16(kView));
        ServeSubmitObject(peer, kView, false);
        if (GetParam().m_bCalled)
        {
            const std::string body = CPeerWriter().Text("clobbered \xC3\xA9").U32(6).U32(0).Get() +
                                     PeerPath({"src", "lib"}) + PeerU32(5) + PeerPath({}) +
                                     CPeerWriter().U8(1).Text("from c12").Get() +
                                     GetParam().m_strIDs;
            peer.ExpectCall(kSubmitHandle, 12, BodyIs(body)).Reply(0, PeerU32(77));
        }
        peer.RefuseCalls();
    }
};

TEST_P(SDKStreamClobber, SendsTheArgumentsAsGiven)
{
    // Paths that step up are refused before the server hears anything.
    EXPECT_EQ(TNX_StreamClobber(m_pConnection, 1, "d", 6, "src/../..", "", 5, "", 0, 0),
              tnxFailure);
    EXPECT_EQ(TNX_StreamClobber(m_pConnection, 1, "d", 6, "", "", 5, "a/./b", 0, 0), tnxFailure);
    EXPECT_EQ(TNX_StreamClobber(m_pConnection, 77, "d", 6, "", "", 5, "", 0, 0), tnxFailure);
    EXPECT_EQ(TNX_StreamClobber(m_pConnection, 1, "clobbered \xC3\xA9", 6, "src/lib", "from c12", 5,
                                "", 1, GetParam().m_nPassedID),
              GetParam().m_bCalled ? tnxSuccess : tnxFailure)
        << m_oPeer.Transcript();
    FinishPeer();
}

INSTANTIATE_TEST_SUITE_P(Versions, SDKStreamClobber,
                         testing::Values(TClobberCase{2010, 1, 4, 9, true, PeerU32(1) + PeerU32(9)},
                                         TClobberCase{2010, 1, 4, 0, true, PeerU32(0)},
                                         TClobberCase{2010, 1, 0, 9, true, ""},
                                         TClobberCase{2009, 2, 0, 9, false, ""}),
                         [](const testing::TestParamInfo<TClobberCase>& param)
                         {
                             const TClobberCase& c = param.param;
                             return "Server" + std::to_string(c.m_nMajor) + "_" +
                                    std::to_string(c.m_nMinor) + "_" + std::to_string(c.m_nLetter) +
                                    "ID" + std::to_string(c.m_nPassedID);
                         });

} // namespace

} // namespace TARNIX::TEST
