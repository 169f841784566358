// The remote integration of a slow merge against the scripted peer: pre-processing finds the
// conflicts from the received digests and the server's file types, saving uploads every
// selected item (merged data with its digest), only a saved resolution is sent, and refusals
// and a lost connection end the upload.

#include "VROSlowMergeTestFixture.h"

#include "vro/VROChangeEnum.h"
#include "vroops/VROIntegStateRemote.h"

#include <fstream>

namespace TARNIX::TEST
{
namespace
{

constexpr uint16_t kTypesHandle = 61;

std::string PeerType(const std::string& type, const std::string& flags)
{
    return CPeerWriter().Text(type).Text("").Text("*").Text(flags).Get() +
           CPeerWriter().U16(0).Get();
}

class CRemoteIntegTest : public CSlowMergeTest
{
protected:
    void TearDown() override
    {
        m_pEngine.reset();
        CSlowMergeTest::TearDown();
    }
    // The hello, the view the repository's proxy asks for, the slow merge, its download:
    // 101 added; 102 text changed on both sides; 104 unchanged at the destination; 105 binary
    // changed on both sides; 103 deleted; folders 201 added and 202 deleted.
    void ScriptDownload()
    {
        m_oPeer.ExpectHello("127.0.0.1");
        ServeView();
        ServeObject(73, kSlowHandle, VRM::OBJECT_SLOW_MERGE_STATE);
        ExpectStartAndInitial();
        SendRevision(4, PeerBeginFile(101, "a.txt", 0, 0), "added\n");
        SendRevision(6, PeerBeginFile(102, "b.txt", 1, 0), "a\nb\nc\n");
        SendRevision(6, PeerBeginFile(102, "b.txt", 2, 0), "a\nB\nc\n");
        SendRevision(6, PeerBeginFile(102, "b.txt", 0, 0), "a\nb\nC\n");
        SendRevision(6, PeerBeginFile(104, "e.txt", 1, 0), "same\n");
        SendRevision(6, PeerBeginFile(104, "e.txt", 2, 0), "same\n");
        SendRevision(6, PeerBeginFile(104, "e.txt", 0, 0), "new\n");
        SendRevision(6, PeerBeginFile(105, "p.bin", 1, 0, "app/bin"), "\x01\x02");
        SendRevision(6, PeerBeginFile(105, "p.bin", 2, 0, "app/bin"), "\x01\x03");
        SendRevision(6, PeerBeginFile(105, "p.bin", 0, 0, "app/bin"), "\x04\x02");
        SendRevision(8, PeerBeginFile(103, "d.txt", 1, 1), "gone\n");
        m_oPeer.Send(kSlowHandle, 11, PeerFolder(201, "dir"))
            .Send(kSlowHandle, 12, PeerFolder(202, "old"))
            .Send(kSlowHandle, 1, "");
        // The server's file types, asked for by the pre-processing.
        ServeObject(13, kTypesHandle, VRM::OBJECT_MIME_ENUM, BodyIs(CPeerWriter().U8(1).Get()));
        m_oPeer.ExpectOneWay(kTypesHandle, 3)
            .Send(kTypesHandle, 0, "")
            .Send(kTypesHandle, 1, PeerType("text/plain", "u"))
            .Send(kTypesHandle, 1, PeerType("app/bin", "b"))
            .Send(kTypesHandle, 2, "");
    }
    // Online, the download, the engine and its pre-processing.
    void Prepare()
    {
        StartAt(2016, 1);
        m_pRepos->GoOnline();
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        ASSERT_TRUE(view.IsOk());
        m_oSlow = view->BeginSlowMerge();
        ASSERT_TRUE(m_oSlow.IsOk());
        ASSERT_TRUE(Start());
        m_pEngine = std::make_unique<VRO::CIntegStateRemote>(m_pProxy.GetObject(),
                                                             m_oSlow.GetObject(), false, L"");
        ASSERT_TRUE(m_pEngine->BeginFirstPending(VRO::IntegTypeNormal));
    }
    // Writes the resolved file of an item and marks it saved.
    void Resolve(unsigned int item, const std::string& content)
    {
        VCM::CString path;
        ASSERT_TRUE(m_pEngine->GetMergeTempPath(item, path));
        std::ofstream(std::string(path.utf8_str().data()), std::ios::binary) << content;
        m_pEngine->SetItemResolvedSaved(item, true);
    }
    static std::string ReadAllOf(VFH::CReadStream* stream)
    {
        std::unique_ptr<VFH::CReadStream> hold(stream);
        if (!stream)
            return "<none>";
        std::string out;
        char buffer[256];
        for (size_t n; (n = stream->Read(buffer, sizeof(buffer))) > 0;)
            out.append(buffer, n);
        return out;
    }

    std::unique_ptr<VRO::CIntegStateRemote> m_pEngine;
};

TEST_F(CRemoteIntegTest, PreprocessingAndUploadOfEverySelectedItem)
{
    ScriptDownload();
    m_oPeer.ExpectCall(kSlowHandle, 1, BodyIs(CPeerWriter().Text("merge desc").Get())).Reply(0);
    m_oPeer.ExpectOneWay(kSlowHandle, 3, BodyIs(PeerU32(101)));
    m_oPeer.ExpectOneWay(kSlowHandle, 4, BodyIs(PeerU32(102)))
        .ExpectOneWay(kSlowHandle, 5)
        .ExpectOneWay(kSlowHandle, 6, BodyIs(CPeerScript::Sha1("a\nB\nC\n")));
    m_oPeer.ExpectOneWay(kSlowHandle, 8, BodyIs(PeerU32(103)));
    m_oPeer.ExpectOneWay(kSlowHandle, 7, BodyIs(PeerU32(104)));
    m_oPeer.ExpectOneWay(kSlowHandle, 9, BodyIs(PeerU32(201)));
    m_oPeer.ExpectOneWay(kSlowHandle, 12, BodyIs(PeerU32(202)));
    m_oPeer.ExpectCall(kSlowHandle, 2).Reply(0, CPeerWriter().Text("merged as 77").Get());
    // Cleanup releases the server object once.
    m_oPeer.ExpectOneWay(kSlowHandle, 10).ExpectCall(kViewHandle, 28).Reply(0);
    Prepare();

    EXPECT_EQ(m_pEngine->GetItemConflictType(102), VDB::ConflictTextMerge);
    EXPECT_EQ(m_pEngine->GetItemConflictType(104), VDB::ConflictNone);
    EXPECT_EQ(m_pEngine->GetItemConflictType(105), VDB::ConflictBinaryChanged);
    EXPECT_TRUE(m_pEngine->EnablePartialInteg(false));
    EXPECT_FALSE(m_pEngine->PerformSync());
    // The revisions the resolve view shows: text as wide characters, a binary destination raw.
    EXPECT_EQ(ReadAllOf(m_pEngine->GetLocalRevision(105)), "\x01\x03");
    const std::string base = ReadAllOf(m_pEngine->GetCmnBaseRevision(102));
    EXPECT_EQ(base.size(), 6u * sizeof(wchar_t));
    EXPECT_EQ(ReadAllOf(m_pEngine->GetServerRevision(101)), "<none>"); // no state
    VDB::TFileRevRecord rev;
    VRO::TChangeItem item;
    item.m_nItemNo = 102;
    ASSERT_TRUE(m_pEngine->GetFileRevRec(item, rev));
    EXPECT_EQ(rev.StreamID, 2u);
    EXPECT_EQ(rev.Revision, 2u);
    int options = -1;
    VRW::CWorkspacePtr workspace(m_oSlow->GetWorkspaceRef());
    EXPECT_TRUE(m_pEngine->GetFileOptions(workspace, item, options));

    Resolve(102, "a\nB\nC\n");
    VCM::CArray<unsigned int> selected;
    for (unsigned int id : {101u, 102u, 103u, 104u, 201u, 202u})
        selected.Add(id);
    EXPECT_TRUE(m_pEngine->ContinueIntegration(&selected));
    EXPECT_TRUE(ShownPrefix(L"N0004 - The merge of 'CS-1' is complete. merged as 77"));
    m_pEngine->Cleanup();
    m_pEngine.reset();
    // Nothing of the upload stayed in the temporary workspace.
    EXPECT_EQ(Slot(2, 102, 2), "a\nB\nc\n");
    VCM::CBuffer args;
    args.Add(VCM::CString(L"m"));
    m_pRepos->GetReposViewOnline()->MethodCall(28, args);
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A conflict whose merge file was not saved, or still holds conflict blocks, is never sent as
// the merged file, and the server is not asked to complete the merge.
TEST_F(CRemoteIntegTest, OnlyASavedResolutionIsUploaded)
{
    ScriptDownload();
    for (int round = 0; round < 2; ++round)
        m_oPeer.ExpectCall(kSlowHandle, 1).Reply(0).ExpectCall(kViewHandle, 28).Reply(0);
    Prepare();
    VCM::CArray<unsigned int> selected;
    selected.Add(102);
    auto marker = [this]
    {
        VCM::CBuffer args;
        args.Add(VCM::CString(L"m"));
        m_pRepos->GetReposViewOnline()->MethodCall(28, args);
    };
    EXPECT_FALSE(m_pEngine->ContinueIntegration(&selected));
    marker();
    Resolve(102, "a\n<<<<<<< b.txt\nB\n=======\nb\n>>>>>>> 2\nC\n");
    EXPECT_FALSE(m_pEngine->ContinueIntegration(&selected));
    marker();
    EXPECT_TRUE(ShownPrefix(L"E0956"));
    EXPECT_TRUE(ShownPrefix(L"E0397"));
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Refused upload, an empty selection, and the server's refusal to complete.
TEST_F(CRemoteIntegTest, RefusalsAndEmptySelection)
{
    ScriptDownload();
    m_oPeer.ExpectCall(kSlowHandle, 1).Reply(3);
    m_oPeer.ExpectCall(kSlowHandle, 1).Reply(0).ExpectCall(kSlowHandle, 2).Reply(5);
    m_oPeer.ExpectCall(kSlowHandle, 1).Reply(0).ExpectCall(kSlowHandle, 2).Reply(9);
    Prepare();
    VCM::CArray<unsigned int> none;
    EXPECT_FALSE(m_pEngine->ContinueIntegration(&none));
    EXPECT_TRUE(m_pEngine->ContinueIntegration(&none));
    EXPECT_FALSE(m_pEngine->ContinueIntegration(&none));
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A lost connection is passed on, and the engine then sends no release.
TEST_F(CRemoteIntegTest, LostConnectionForgetsTheSlowMerge)
{
    ScriptDownload();
    m_oPeer.ExpectCall(kSlowHandle, 1).Drop(true);
    Prepare();
    VCM::CArray<unsigned int> none;
    EXPECT_THROW(m_pEngine->ContinueIntegration(&none), VRM::EServerDisconnected);
    EXPECT_EQ(m_pEngine->GetSlowMerge(), nullptr);
    m_pEngine.reset();
    FinishScript();
}

} // namespace
} // namespace TARNIX::TEST
