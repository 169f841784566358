#pragma once

// The fixture of the record-list tests: one connection to the scripted peer in a temporary
// home (the waits read the client options), and the peer-side encoders of what the lists
// send and receive. Bodies are built with the peer's own writer, never the client's buffers.

#include "common/TestTempHome.h"
#include "vrm/VRMObjectTypes.h"
#include "vrm/VRMPeerFixture.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TARNIX::TEST
{

// A property list as the peer writes it: u16 length, then entries (u16 id, u16 length, value).
inline std::string PeerProps(const std::vector<std::pair<uint16_t, std::string>>& entries)
{
    CPeerWriter list;
    for (const auto& entry : entries)
        list.U16(entry.first).U16(static_cast<uint16_t>(entry.second.size())).Bytes(entry.second);
    return CPeerWriter().U16(static_cast<uint16_t>(list.Get().size())).Bytes(list.Get()).Get();
}
inline std::string PeerU32(uint32_t value)
{
    return CPeerWriter().U32(value).Get();
}
// A property text value: UTF-8 and a zero byte.
inline std::string PeerPropText(const std::string& utf8)
{
    return utf8 + std::string(1, '\0');
}

// Pairs: u32 n, then n times (u32 first, u32 second).
inline std::string PeerPairs(const std::vector<std::pair<uint32_t, uint32_t>>& pairs)
{
    CPeerWriter out;
    out.U32(static_cast<uint32_t>(pairs.size()));
    for (const auto& pair : pairs)
        out.U32(pair.first).U32(pair.second);
    return out.Get();
}
// A time stamp: seven u16 UTC fields, year first.
inline std::string PeerTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0,
                            uint16_t minute = 0, uint16_t second = 0)
{
    return CPeerWriter()
        .U16(year)
        .U16(month)
        .U16(day)
        .U16(hour)
        .U16(minute)
        .U16(second)
        .U16(0)
        .Get();
}
// A path: u16 length, then every item in UTF-8 with a zero byte.
inline std::string PeerPath(const std::vector<std::string>& items)
{
    std::string stored;
    for (const std::string& item : items)
        stored += item + std::string(1, '\0');
    return CPeerWriter().U16(static_cast<uint16_t>(stored.size())).Bytes(stored).Get();
}

struct TPeerIssue
{
    uint32_t m_nID;
    std::string m_strRef;
    uint32_t m_nType, m_nState, m_nOwner, m_nReview;
    std::string m_strField1; // text of field 1; empty: no values
    bool m_bChildren, m_bParent;
};

// The issue record as the server writes it; the two flags only from 2007.1.0.
inline std::string PeerIssue(const TPeerIssue& issue, bool flags)
{
    CPeerWriter w;
    w.U32(issue.m_nID).Text(issue.m_strRef).U32(issue.m_nType).U32(issue.m_nState);
    w.U32(issue.m_nOwner).U32(issue.m_nReview);
    if (issue.m_strField1.empty())
        w.Bytes(PeerProps({}));
    else
        w.Bytes(PeerProps({{1, PeerPropText(issue.m_strField1)}}));
    if (flags)
        w.U8(issue.m_bChildren ? 1 : 0).U8(issue.m_bParent ? 2 : 0);
    return w.Get();
}

inline CPeerScript::TBodyCheck BodyIs(const std::string& want)
{
    return [want](const std::string& body, std::string& why)
    {
        if (body == want)
            return true;
        why = "body of " + std::to_string(body.size()) + " bytes differs from the " +
              std::to_string(want.size()) + " expected";
        return false;
    };
}

// The connection's user list (handle 4) and group list (handle 5), announced after the hello
// as a server of 2016 announces them.
inline CPeerScript& AnnounceUserAndGroupLists(CPeerScript& peer)
{
    return peer.CreateObject(4, VRM::OBJECT_USER_ENUM)
        .CreateObject(5, VRM::OBJECT_GROUP_ENUM)
        .Send(0, 8, CPeerWriter().U16(4).Get())
        .Send(0, 9, CPeerWriter().U16(5).Get());
}

// The records of those lists once the client asks for them: user 1 "ann" and group 3 "devs".
inline CPeerScript& ServeUserAnnAndGroupDevs(CPeerScript& peer)
{
    CPeerWriter user;
    user.U32(1).Text("ann").Text("").Text("").U8(1).Text("").Text("").U16(0).U8(0).U8(0);
    CPeerWriter group;
    group.U32(3).Text("devs").Text("").U16(0);
    return peer.ExpectOneWay(4, 0)
        .Send(4, 0, user.Get())
        .Send(4, 1, "")
        .ExpectOneWay(5, 0)
        .Send(5, 0, group.Get())
        .Send(5, 1, "");
}

class CListTest : public CPeerTest
{
protected:
    void SetUp() override
    {
        m_oHome.SetUp();
        CPeerTest::SetUp();
    }
    void TearDown() override
    {
        CPeerTest::TearDown();
        m_oHome.TearDown();
    }
    // Starts the script and connects to a server of the version the peer presents.
    void StartAt(unsigned short major, unsigned char minor, unsigned char letter = 0)
    {
        m_oPeer.PresentVersion(major, minor, letter);
        StartAndConnect();
        Conn()->SetServerVersion(VRM::TPlatform(), major, minor, letter, 0);
    }
    // Maps a list made by the test under its handle, as message 6 would.
    template <class T>
    VCM::TObjectInvokeRef<T> Map(T* list, unsigned char type)
    {
        VCM::TObjectInvokeRef<T> ref(list);
        Conn()->SetObjectHandleMap(list->GetHandle(), list, type);
        return ref;
    }

    // The temporary home, for the options file the waits read.
    struct THome : CTempHomeTest
    {
        void TestBody() override {}
        using CTempHomeTest::m_tHome;
        using CTempHomeTest::SetUp;
        using CTempHomeTest::TearDown;
    } m_oHome;
};

} // namespace TARNIX::TEST
