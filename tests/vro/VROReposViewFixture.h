#pragma once

// The repository view against the scripted peer: one view mapped under handle 50 as the
// connection maps a view of object type 1, and the peer-side pieces of its conversations.

#include "VROListFixture.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROReposView.h"

#include <fstream>
#include <sstream>

namespace TARNIX::TEST
{

constexpr uint16_t kViewHandle = 50;
constexpr uint16_t kStreamsHandle = 60;

// Fields 1 to 10 of a stream, no pairs.
inline std::string PeerStreamRec(uint32_t id, uint32_t parent, const std::string& name)
{
    std::string body = CPeerWriter().U32(id).U32(parent).Text(name).Text("").U32(0).U8(0).Get();
    for (int i = 0; i < 4; ++i)
        body += PeerPairs({});
    return body;
}

inline std::string PeerU16(uint16_t value)
{
    return CPeerWriter().U16(value).Get();
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class CReposViewTest : public CListTest
{
protected:
    void SetUp() override
    {
        CListTest::SetUp();
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_SOURCE_RESOURCES_DIR));
    }
    void TearDown() override
    {
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString());
        CListTest::TearDown();
    }
    void StartView(unsigned short major, unsigned char minor, unsigned char letter = 0)
    {
        StartAt(major, minor, letter);
        m_oView =
            Map(new VRO::CReposView(m_pProxy.GetObject(), kViewHandle), VRM::OBJECT_REPOS_VIEW);
    }
    // The peer answers call code of the view with a new object of type under handle.
    void ServeObject(uint16_t code, uint16_t handle, uint8_t type,
                     CPeerScript::TBodyCheck check = {})
    {
        m_oPeer.ExpectCall(kViewHandle, code, std::move(check))
            .CreateObject(handle, type)
            .Reply(0, PeerU16(handle));
    }
    // The stream list: main (5) and main/dev (6).
    void ServeStreams()
    {
        ServeObject(0, kStreamsHandle, VRM::OBJECT_STREAM_ENUM);
        m_oPeer.Send(kStreamsHandle, 1, PeerStreamRec(5, 0, "main"))
            .Send(kStreamsHandle, 1, PeerStreamRec(6, 5, "dev"))
            .Send(kStreamsHandle, 2, "");
    }
    // Whether a message of this id ("E0248") was shown as kind.
    bool ShownID(CTestConnectionProxy::TShown kind, const std::wstring& id)
    {
        for (const std::wstring& shown : m_pProxy->Shown(kind))
            if (shown.compare(0, id.size(), id) == 0)
                return true;
        for (const std::wstring& shown : m_pProxy->Shown(kind))
            ADD_FAILURE() << "shown: " << VCM::CString(shown).ToStdString();
        return false;
    }
    // A call of the view that is never gated, as a marker of what was sent before it.
    void ExpectMarker() { m_oPeer.ExpectCall(kViewHandle, 28).Reply(0); }
    void SendMarker() { m_oView->SetChangeFormat(L"m"); }

    VCM::TObjectInvokeRef<VRO::CReposView> m_oView;
};

} // namespace TARNIX::TEST
