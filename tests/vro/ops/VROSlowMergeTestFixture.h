#pragma once

// The slow merge against the scripted peer: the view call that makes it, and the peer's side
// of the download (initial data, file revisions, folders), written with the peer's encoder.

#include "vdb/VDBIterator.h"
#include "vdb/VDBWSFileTables.h"
#include "vfh/VFHReadStream.h"
#include "vroops/VROSlowMergeState.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePeerFixture.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

constexpr uint16_t kSlowHandle = 71;

// Message 3: change "CS-1", parent reference 40, client "client", description "merge desc".
inline std::string PeerInitialData()
{
    return CPeerWriter().Text("CS-1").U32(40).U32(9).Text("client").Text("merge desc").Get() +
           PeerTime(2026, 12, 17, 10, 30);
}
// Messages 4, 6 and 8: file, path, type, revision kind, flag; an edit's new path after them.
inline std::string PeerBeginFile(uint32_t file, const std::string& name, uint32_t kind,
                                 uint32_t flag, const std::string& type = "text/plain",
                                 const std::string& newName = std::string())
{
    std::string body = CPeerWriter().U32(file).Get() + PeerPath({name}) +
                       CPeerWriter().Text(type).U32(kind).U32(flag).Get();
    if (!newName.empty())
        body += PeerPath({newName});
    return body;
}
inline std::string PeerData(const std::string& data)
{
    return CPeerWriter().Block(data, false).Get();
}
inline std::string PeerFolder(uint32_t folder, const std::string& name)
{
    return CPeerWriter().U32(folder).Get() + PeerPath({name});
}
// Call 0 as Start sends it for destination 6, "CS-1", source 5.
inline std::string PeerStartBody(bool rollback, bool passThrough = false)
{
    return CPeerWriter().U32(6).Text("CS-1").U32(5).U8(rollback).U8(passThrough).Get();
}

class CSlowMergeTest : public CWorkspacePeerTest
{
public:
    void SetUp() override
    {
        CWorkspacePeerTest::SetUp();
        ::mkdir(m_tRoots.Sub("tmp").c_str(), 0700);
        m_strBase = VCM::CString(m_tRoots.Sub("tmp").c_str(), wxConvUTF8);
    }
    void TearDown() override
    {
        m_oSlow = VCM::TObjectInvokeRef<VRO::CSlowMergeState>();
        CWorkspacePeerTest::TearDown();
    }
    // The script's start: the hello and the slow merge the peer makes for call 73.
    void Begin()
    {
        m_oPeer.ExpectHello("127.0.0.1");
        ServeObject(73, kSlowHandle, VRM::OBJECT_SLOW_MERGE_STATE, BodyIs(""));
    }
    // Once the whole script is written: the view on the repository's proxy, and the merge.
    void Go(unsigned short major = 2016, unsigned char minor = 1)
    {
        StartView(major, minor);
        m_oView->SetProxy(m_pRepos.GetObject());
        m_oSlow = m_oView->BeginSlowMerge();
        ASSERT_TRUE(m_oSlow.IsOk());
        EXPECT_EQ(m_oSlow->GetReposViewProxy(), m_pRepos.GetObject());
    }
    // Call 0 accepted, and the initial data.
    void ExpectStartAndInitial(bool rollback = false)
    {
        m_oPeer.ExpectCall(kSlowHandle, 0, BodyIs(PeerStartBody(rollback))).Reply(0);
        m_oPeer.Send(kSlowHandle, 3, PeerInitialData());
    }
    // A whole revision: begin, one data block, end with the data's digest.
    void SendRevision(uint16_t begin, const std::string& body, const std::string& data)
    {
        m_oPeer.Send(kSlowHandle, begin, body);
        if (!data.empty())
            m_oPeer.Send(kSlowHandle, 10, PeerData(data));
        m_oPeer.Send(kSlowHandle, static_cast<uint16_t>(begin + 1), CPeerScript::Sha1(data));
    }
    CPeerScript& Peer() { return m_oPeer; }
    bool Start(bool rollback = false)
    {
        return m_oSlow->Start(m_strBase, 6, L"CS-1", 5, rollback, false);
    }
    // The stored data of a revision slot; "<none>" when the slot holds none.
    std::string Slot(unsigned int stream, unsigned int file, unsigned int revision)
    {
        std::unique_ptr<VFH::CReadStream> in(m_oSlow->GetReadStream(stream, file, revision));
        if (!in)
            return "<none>";
        std::string out;
        char buffer[256];
        for (size_t n; (n = in->Read(buffer, sizeof(buffer))) > 0;)
            out.append(buffer, n);
        return out;
    }
    VRW::CWSDatabase& MergeDB() { return *m_oSlow->GetWorkspaceRef().GetObject()->GetDB(); }
    std::string TempDirText() const { return std::string(m_oSlow->GetTempDir().utf8_str().data()); }
    static bool IsFolder(const std::string& path)
    {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    bool ShownPrefix(const std::wstring& id)
    {
        for (const auto& shown : m_pProxy->m_aMessages)
            if (shown.m_strText.compare(0, id.size(), id) == 0)
                return true;
        return false;
    }

    VCM::CString m_strBase; // the base folder of the temporary folder
    VCM::TObjectInvokeRef<VRO::CSlowMergeState> m_oSlow;
};

} // namespace TARNIX::TEST
