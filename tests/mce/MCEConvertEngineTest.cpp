// The import engine against the scripted peer: the provider folder, streams named and
// parented from the map, one real temporary workspace per stream that goes with its folder,
// progress and the report hook.

#include "mce/MCEConvertEngine.h"
#include "mce/MCEProviderList.h"

#include "vcm/VCMDirectoryData.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeItemSyncProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWUpdateFixture.h"
#include "vrw/VRWWorkspacePeerFixture.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

namespace fs = std::filesystem;

struct TTreeStream
{
    uint32_t m_nID;
    uint32_t m_nParent;
    std::string m_strName;
    bool m_bFolder;
};

std::string StreamRecord(const TTreeStream& s)
{
    std::string body = CPeerWriter()
                           .U32(s.m_nID)
                           .U32(s.m_nParent)
                           .Text(s.m_strName)
                           .Text("")
                           .U32(0)
                           .U8(s.m_bFolder ? 1 : 0)
                           .Get();
    for (int i = 0; i < 4; ++i)
        body += PeerPairs({});
    return body;
}

std::string CreateBody(bool folder, uint32_t first, uint32_t second, const std::string& name,
                       const std::string& description)
{
    return CPeerWriter()
               .U8(folder ? 1 : 0)
               .U32(first)
               .U32(second)
               .U32(0)
               .Text(name)
               .Text(description)
               .Get() +
           PeerPairs({}) + PeerPairs({}) + CPeerWriter().U8(0).Get();
}

// A directory listing as the server sends it: u32 length, then the listing's bytes.
std::string Listing(const std::vector<std::pair<std::wstring, uint32_t>>& entries)
{
    VCM::CDirectoryData listing;
    for (const auto& [name, id] : entries)
        listing.AddItem(VCM::CString(name.c_str()), id);
    const std::string bytes(reinterpret_cast<const char*>(listing.GetData()), listing.GetSize());
    return PeerU32(static_cast<uint32_t>(bytes.size())) + bytes;
}

// The server's change synchronisation: every push succeeds.
class CQuietSync final : public VRW::IChangeItemSync
{
public:
    bool PullLocksFromServer(VRW::CWorkspacePtr, VDB::CTransaction*, unsigned int, bool) override
    {
        return false;
    }
    void BeginPushToServer(VRW::CWorkspacePtr, VDB::CTransaction*, bool) override
    {
        m_bOpen = true;
    }
    bool IsPushOpen() const override { return m_bOpen; }
    bool PushChangeToServer(const VDB::TChangeItemActionRecord&) override { return true; }
    bool PushChangeItemToServer(const VDB::TChangeItemActionRecord&) override { return true; }
    unsigned char FinalisePushToServer() override
    {
        m_bOpen = false;
        return 0;
    }
    bool ShelveItem(const VDB::TChangeItemRecord&, const VDB::TChangeRecord&) override
    {
        return false;
    }
    bool PushChangeItemDataToServer(VRW::CWorkspacePtr, VDB::CTransaction*, const VDB::TFileRecord&,
                                    const VDB::TChangeItemRecord&,
                                    const VDB::TChangeRecord&) override
    {
        return false;
    }
    unsigned char UpdateShelveset(const VCM::CString&, unsigned int&, bool) override { return 1; }
    unsigned char FindOutOfDateFiles(VRW::CWorkspacePtr, VDB::CTransaction*, bool&) override
    {
        return 1;
    }
    bool HaveLocksChanged() const override { return false; }
    void DeleteReviewedReviews(VRW::CWorkspacePtr) override {}

    bool m_bOpen = false; // a push is under way
};

CQuietSync s_oSync;

VRW::IChangeItemSync* QuietSync(VRO::CReposView&)
{
    return &s_oSync;
}

// SHA-1 of a file by the system's sha1sum, in hexadecimal.
std::string Sha1sum(const std::string& path)
{
    std::string out;
    if (FILE* pipe = ::popen(("sha1sum '" + path + "'").c_str(), "r"))
    {
        char buffer[128];
        while (std::fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out.substr(0, out.find(' '));
}

std::string Hex(const std::string& bytes)
{
    static const char* const digits = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes)
        text += {digits[c >> 4], digits[c & 15]};
    return text;
}

class MCEConvertEngine : public CWorkspacePeerTest
{
protected:
    void SetUp() override
    {
        CWorkspacePeerTest::SetUp();
        // The plug-in as installed: copied into a private folder and loaded from there.
        const std::string folder = m_tPlugins.Sub("conv");
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
        const std::string plugin = folder + "/tarnix-em-test-prov.so";
        fs::copy_file(TARNIX_TEST_CONVERTERS_DIR "/tarnix-em-test-prov.so", plugin);
        ::chmod(plugin.c_str(), 0644);
        m_oList.SetFolder(VCM::CString(folder.c_str(), wxConvUTF8));
        __POSITION* pos = nullptr;
        MCE::TProviderInfo info;
        ASSERT_TRUE(m_oList.GetNext(pos, info));
        m_pProvider = info.m_pfnCreate();
        ASSERT_NE(m_pProvider, nullptr);
        m_strLog = m_tPlugins.Sub("import.log");
        m_pProvider->SetProperty(L"log", VCM::CString(m_strLog.c_str(), wxConvUTF8));

        // Temporary folders of the engine go below a folder of the test's own.
        const char* tmp = std::getenv("TMP");
        m_bHadTmp = tmp != nullptr;
        if (tmp)
            m_strSavedTmp = tmp;
        m_strTmp = m_tPlugins.Sub("tmp");
        fs::create_directories(m_strTmp);
        ::setenv("TMP", m_strTmp.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_pProvider)
            m_pProvider->Destroy();
        if (m_bHadTmp)
            ::setenv("TMP", m_strSavedTmp.c_str(), 1);
        else
            ::unsetenv("TMP");
        CWorkspacePeerTest::TearDown();
    }

    // A history of the given lines in a folder of the test's own, the provider's source.
    void UseHistory(const std::string& lines)
    {
        m_tPlugins.WriteFile("history/history.txt", lines);
        m_pProvider->SetProperty(L"folder",
                                 VCM::CString(m_tPlugins.Sub("history").c_str(), wxConvUTF8));
    }

    // The peer sends the whole tree again, as after a successful write.
    void SendTree(const std::vector<TTreeStream>& tree)
    {
        m_oPeer.Send(kStreamsHandle, 0, "");
        for (const TTreeStream& s : tree)
            m_oPeer.Send(kStreamsHandle, 1, StreamRecord(s));
        m_oPeer.Send(kStreamsHandle, 2, "");
    }
    // A create call the peer accepts with the new ID and answers with the grown tree.
    // An empty body is not checked (older servers send fewer fields).
    void ServeCreate(std::vector<TTreeStream>& tree, const TTreeStream& added,
                     const std::string& body)
    {
        m_oPeer
            .ExpectCall(kStreamsHandle, 1, body.empty() ? CPeerScript::TBodyCheck() : BodyIs(body))
            .Reply(0, PeerU32(added.m_nID))
            .ExpectOneWay(kStreamsHandle, 0);
        tree.push_back(added);
        SendTree(tree);
    }

    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_strLog);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool Logged(const std::string& text) const
    {
        for (const std::string& line : LogLines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The roots the provider was given, in order, each with whether a workspace was there.
    std::vector<std::string> Roots() const
    {
        std::vector<std::string> roots;
        for (const std::string& line : LogLines())
            if (line.rfind("Stream root ", 0) == 0)
                roots.push_back(line.substr(12));
        return roots;
    }

    // The server's first update of the engine's workspace (mapping 2, stream 101): the root,
    // empty or with the file a.txt of that content; ignore, when given, is the stream's ignore
    // rule the update brings.
    void ServeFirstUpdate(uint16_t kState = 61, const std::string* file = nullptr,
                          const std::string& ignore = "")
    {
        m_oPeer
            .ExpectCall(kViewHandle, 20,
                        [](const std::string& body, std::string& why)
                        {
                            CPeerReader reader(body);
                            if (reader.U32() == 2 && reader.U32() == 101)
                                return true;
                            why = "workspace or stream";
                            return false;
                        })
            .CreateObject(kState, VRM::OBJECT_UPDATE_STATE)
            .Send(kState, 0, PeerU16(kViewHandle) + PeerU32(2))
            .Reply(0, PeerU16(kState))
            .ExpectOneWay(kState, 5)
            .ExpectCall(kState, 0)
            .Send(kState, 6, PeerU32(900));
        const std::string files = file ? Listing({{L"a.txt", 200}}) : Listing({});
        m_oPeer.Send(kState, 7,
                     PeerU32(900) + PeerU32(1) + PeerU32(1) + files + Listing({}) + Listing({}) +
                         Listing({}) + PeerU16(0));
        if (file)
        {
            unsigned char digest[SHA_DIGEST_LENGTH];
            SHA1(reinterpret_cast<const unsigned char*>(file->data()), file->size(), digest);
            m_oPeer.Send(kState, 8, PeerU32(200))
                .Send(kState, 9,
                      PeerU32(200) + PeerU32(1) + PeerU32(1) + PeerU32(1) + PeerU32(2) +
                          std::string(reinterpret_cast<const char*>(digest), sizeof(digest)) +
                          CPeerWriter().Text("application/generic").Get() + PeerTime(2024, 1, 2) +
                          PeerU32(0));
        }
        m_oPeer.Send(kState, 10, "");
        if (file)
            m_oPeer.Send(kState, 11, CPeerWriter().U8(0).Get())
                .Send(kState, 14, CPeerWriter().Block(*file, false).Get());
        if (!ignore.empty())
            m_oPeer.Send(kState, 24, CPeerWriter().Text(ignore).Get());
        m_oPeer.Send(kState, 15, "")
            .Reply(0, PeerU32(1) + PeerU32(900) + CPeerWriter().Text("test/main").U8(0).Get())
            .Send(kState, 17, "")
            .ExpectOneWay(kState, 2)
            .Send(kState, 18, "");
    }

    CTempDir m_tPlugins; // the plug-in folder, the provider's history and log, TMP
    MCE::CProviderList m_oList;
    MCE::CProvider* m_pProvider = nullptr;
    std::string m_strLog, m_strTmp, m_strSavedTmp;
    bool m_bHadTmp = false;
};

const char kStreamsOnly[] = "stream 1 0 0 trunk old/trunk main\n"
                            "stream 2 0 0 other old/other main\n"
                            "stream 3 1 0 a/b old/a/b\n"
                            "stream 4 1 99 dots old/dots ..\n";

} // namespace

// Four streams without changesets: the provider folder is created once; main and main_1 for
// the two top-level streams named main, a_b for the unnamed one, ".." under a root of its own
// inside the temporary folder; children parented from the map, the one branching at its
// parent's start made with the parent (and logged as created), the one whose branch change
// never comes when it becomes current. Every workspace is real and gone with its folder afterwards.
TEST_F(MCEConvertEngine, StreamsAndWorkspacesOfAnImport)
{
    UseHistory(kStreamsOnly);
    const std::string pid = std::to_string(::getpid());
    // An existing folder of the first name is never used.
    fs::create_directories(m_strTmp + "/tarnix-em-" + pid + "-0");

    std::vector<TTreeStream> tree;
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(0, kStreamsHandle, VRM::OBJECT_STREAM_ENUM);
    m_oPeer.Send(kStreamsHandle, 2, "");
    ServeCreate(tree, {100, 0, "test", true},
                CreateBody(true, 0, 0, "test", "Imported test history"));
    ServeCreate(tree, {101, 100, "main", false},
                CreateBody(false, 100, 0, "main", "Converted from Test VCS stream old/trunk"));
    ServeCreate(tree, {102, 100, "a_b", false},
                CreateBody(false, 100, 101, "a_b", "Converted from Test VCS stream old/a/b"));
    ServeCreate(tree, {103, 100, "..", false},
                CreateBody(false, 100, 101, "..", "Converted from Test VCS stream old/dots"));
    ServeCreate(tree, {104, 100, "main_1", false},
                CreateBody(false, 100, 0, "main_1", "Converted from Test VCS stream old/other"));
    m_oPeer.StaySilent(100);
    StartView(2012, 1);
    m_oView->SetProxy(m_pRepos.GetObject());

    std::string tempFolder;
    {
        MCE::CConvertEngine engine(m_oView, m_pProvider);
        // Reports through the proxy reach the provider's log.
        m_pProxy->ReportMessage(0x40000000 + 1, L"x");
        ASSERT_TRUE(engine.EstablishActions());
        EXPECT_EQ(engine.ProcessNextAction(), 0);
        EXPECT_EQ(engine.ProcessNextAction(), 2);
        EXPECT_EQ(engine.GetFailedChangeCount(), 0u);
        EXPECT_EQ(engine.GetRepositoryStream(1), 101u);
        EXPECT_EQ(engine.GetRepositoryStream(3), 102u);
        EXPECT_EQ(engine.GetRepositoryStream(4), 103u);
        EXPECT_EQ(engine.GetRepositoryStream(2), 104u);
        tempFolder = engine.GetTempFolder().ToStdString();
        EXPECT_EQ(m_pProxy->m_nMultiBegun, 1);
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(m_pProxy->m_nMultiBegun, 0);
    EXPECT_EQ(m_pProxy->m_nBegun, 0);

    EXPECT_EQ(tempFolder, m_strTmp + "/tarnix-em-" + pid + "-1");
    struct stat st;
    ASSERT_EQ(::stat(tempFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Every root was a workspace when the provider got it; none is left.
    const std::vector<std::string> expected = {
        "1 " + tempFolder + "/main with database",
        "3 " + tempFolder + "/a_b with database",
        "4 " + tempFolder + "/__ with database",
        "2 " + tempFolder + "/main with database",
    };
    EXPECT_EQ(Roots(), expected);
    EXPECT_TRUE(fs::is_empty(tempFolder));
    EXPECT_TRUE(fs::exists(m_strTmp + "/tarnix-em-" + pid + "-0"));
    EXPECT_TRUE(Logged("== Created stream 'test/a_b' =="));
    EXPECT_FALSE(Logged("== Created stream 'test/..' =="));

    // The progress of the planning, and the report that went through the hook.
    ASSERT_FALSE(m_pProxy->m_aTitles.empty());
    EXPECT_EQ(m_pProxy->m_aTitles.front(), L"Establishing Import Actions");
    ASSERT_FALSE(m_pProxy->m_aMessages.empty());
    const std::string reported =
        VCM::CString(m_pProxy->m_aMessages.front().m_strText).ToStdString();
    EXPECT_FALSE(reported.empty());
    EXPECT_TRUE(Logged(reported)) << reported;
    // Once the engine is gone the hook is too.
    EXPECT_EQ(m_pProxy->GetReportHook(), nullptr);
}

// Nothing to import: the first action answers 2 at once; a provider folder that exists is
// found, not created.
TEST_F(MCEConvertEngine, ZeroStreams)
{
    UseHistory("# nothing\n");
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(0, kStreamsHandle, VRM::OBJECT_STREAM_ENUM);
    m_oPeer.Send(kStreamsHandle, 1, StreamRecord({100, 0, "test", true}))
        .Send(kStreamsHandle, 2, "")
        .StaySilent(100);
    StartView(2012, 1);
    m_oView->SetProxy(m_pRepos.GetObject());
    MCE::CConvertEngine engine(m_oView, m_pProvider);
    ASSERT_TRUE(engine.EstablishActions());
    EXPECT_EQ(engine.ProcessNextAction(), 2);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Two changesets whose update the server refuses: each failure is logged and counted, the
// import goes on with the next changeset and ends normally, and nothing of a failed
// changeset is submitted.
TEST_F(MCEConvertEngine, FailedChangesetsAreCountedAndTheImportGoesOn)
{
    UseHistory("stream 1 0 0 trunk old/trunk main\n"
               "change 10 1 1600000000 alice First\n"
               "add readme.txt readme-1.txt\n"
               "change 11 1 1600000100 bob Second\n"
               "edit readme.txt readme-2.txt\n");
    std::vector<TTreeStream> tree = {{100, 0, "test", true}};
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(0, kStreamsHandle, VRM::OBJECT_STREAM_ENUM);
    m_oPeer.Send(kStreamsHandle, 1, StreamRecord(tree[0])).Send(kStreamsHandle, 2, "");
    ServeCreate(tree, {101, 100, "main", false}, "");
    // The first update: no update object at all.
    m_oPeer.ExpectCall(kViewHandle, 20).Reply(1);
    // The second: an object bound to no workspace, which does not start, tells the server and
    // is cleaned up.
    m_oPeer.ExpectCall(kViewHandle, 20)
        .CreateObject(61, VRM::OBJECT_UPDATE_STATE)
        .Send(61, 0, PeerU16(kViewHandle) + PeerU32(0))
        .Reply(0, PeerU16(61))
        .ExpectOneWay(61, 1)
        .ExpectOneWay(61, 2);
    StartView(2006, 1);
    m_oView->SetProxy(m_pRepos.GetObject());

    MCE::CConvertEngine engine(m_oView, m_pProvider);
    ASSERT_TRUE(engine.EstablishActions());
    EXPECT_EQ(engine.ProcessNextAction(), 0);
    EXPECT_EQ(engine.GetFailedChangeCount(), 1u);
    EXPECT_EQ(engine.GetLastMessage(), L"Failed to update to latest");
    EXPECT_EQ(engine.ProcessNextAction(), 0);
    EXPECT_EQ(engine.GetFailedChangeCount(), 2u);
    EXPECT_EQ(engine.ProcessNextAction(), 0);
    EXPECT_EQ(engine.ProcessNextAction(), 2);
    EXPECT_EQ(engine.GetFailedChangeCount(), 2u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_FALSE(Logged("Adding File"));
}

// A changeset whose files are recorded but whose submit the server refuses: the failure is
// counted and every item it left pending is reverted before the import goes on, so nothing
// of it goes out with a later changeset.
TEST_F(MCEConvertEngine, WhatAFailedSubmitLeftIsReverted)
{
    UseHistory("stream 1 0 0 trunk old/trunk main\n"
               "change 10 1 1600000000 alice First\n"
               "add readme.txt readme-1.txt\n"
               "add src/main.c main-1.src\n");
    ::mkdir(m_tPlugins.Sub("history/files").c_str(), 0755);
    m_tPlugins.WriteFile("history/files/readme-1.txt", "Read me first.\n");
    m_tPlugins.WriteFile("history/files/main-1.src", "int main() { return 0; }\n");
    auto* saved = VRW::CChangeItemSyncProxy::GetSyncObjectSource();
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(nullptr);

    std::vector<TTreeStream> tree = {{100, 0, "test", true}};
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(0, kStreamsHandle, VRM::OBJECT_STREAM_ENUM);
    m_oPeer.Send(kStreamsHandle, 1, StreamRecord(tree[0])).Send(kStreamsHandle, 2, "");
    ServeCreate(tree, {101, 100, "main", false}, "");
    ServeFirstUpdate();
    // The submit is refused.
    m_oPeer.ExpectCall(kViewHandle, 21).Reply(1);
    StartView(2006, 1);
    m_oView->SetProxy(m_pRepos.GetObject());

    {
        MCE::CConvertEngine engine(m_oView, m_pProvider);
        ASSERT_TRUE(engine.EstablishActions());
        EXPECT_EQ(engine.ProcessNextAction(), 0);
        EXPECT_EQ(engine.GetFailedChangeCount(), 1u);
        EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
        EXPECT_TRUE(Logged("Adding File /readme.txt")) << m_strLog;
        EXPECT_TRUE(Logged("Failed to initiate submit"));
        EXPECT_TRUE(Logged("Failed to submit changes"));
        EXPECT_TRUE(Logged("Reverting file '/readme.txt'"));
        EXPECT_TRUE(Logged("Adding File /src/main.c"));
        EXPECT_TRUE(Logged("Reverting folder '/src'"));
        // Nothing is left pending.
        ASSERT_NE(engine.GetCurrentWorkspace(), nullptr);
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
            engine.GetCurrentWorkspace()->GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        VDB::TChangeItemRecord item;
        EXPECT_FALSE(proxy->GetChangeItemProxy()->GetFirstItem(0, item, false, false));
    }
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(saved);
}

// One changeset replayed and submitted as imported: the server sees the author as
// "alice@test", the changeset's own time and description, and the file's content, whose
// digest is the fixture file's.
TEST_F(MCEConvertEngine, AChangesetIsSubmittedUnderItsAuthorAndTime)
{
    UseHistory("stream 1 0 0 trunk old/trunk main\n"
               "change 10 1 1600000000 alice First import\n"
               "add readme.txt readme-1.txt\n"
               "stream 2 1 10 dev old/dev\n");
    const std::string fixture = TARNIX_TEST_HISTORY_DIR "/files/readme-1.txt";
    fs::create_directories(m_tPlugins.Sub("history/files"));
    fs::copy_file(fixture, m_tPlugins.Sub("history/files/readme-1.txt"));
    auto* saved = VRW::CChangeItemSyncProxy::GetSyncObjectSource();
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(nullptr);

    constexpr uint16_t kSubmit = 70;
    std::vector<TTreeStream> tree = {{100, 0, "test", true}};
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(0, kStreamsHandle, VRM::OBJECT_STREAM_ENUM);
    m_oPeer.Send(kStreamsHandle, 1, StreamRecord(tree[0])).Send(kStreamsHandle, 2, "");
    ServeCreate(tree, {101, 100, "main", false}, "");
    ServeFirstUpdate();
    auto content = std::make_shared<std::string>();
    auto announced = std::make_shared<std::string>();
    m_oPeer.ExpectCall(kViewHandle, 21)
        .CreateObject(kSubmit, VRM::OBJECT_SUBMIT_STATE)
        .Reply(0, PeerU16(kSubmit))
        .ExpectCall(kSubmit, 0,
                    [announced](const std::string& body, std::string&)
                    {
                        *announced = body;
                        return true;
                    })
        .Reply(0)
        .ExpectOneWay(kSubmit, 1)
        .ExpectDataUntil(kSubmit, 2, 3,
                         [content](const std::string& body)
                         {
                             CPeerReader in(body);
                             bool compressed = false;
                             *content += in.Block(&compressed);
                         })
        .ExpectOneWay(kSubmit, 10, BodyIs(std::string(1, '\1')))
        .Send(kSubmit, 2, CPeerWriter().U8(1).U8(1).Text("done").Get())
        .ExpectCall(kSubmit, 11)
        .Reply(0);
    // The child that branches after this changeset is created right after it.
    // Servers before 2012 get no trailing flag.
    const std::string dev =
        CreateBody(false, 100, 101, "dev", "Converted from Test VCS stream old/dev");
    ServeCreate(tree, {102, 100, "dev", false}, dev.substr(0, dev.size() - 1));
    StartView(2006, 1);
    m_oView->SetProxy(m_pRepos.GetObject());

    {
        MCE::CConvertEngine engine(m_oView, m_pProvider);
        ASSERT_TRUE(engine.EstablishActions());
        EXPECT_EQ(engine.ProcessNextAction(), 0);
        EXPECT_EQ(engine.GetFailedChangeCount(), 0u);
        // The update's switching of the cancel setting does not outlive it.
        EXPECT_FALSE(m_pProxy->m_bCancel);
        EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
        EXPECT_EQ(engine.GetRepositoryStream(2), 102u);
    }
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(saved);

    EXPECT_NE(announced->find(CPeerWriter().Text("alice@test").Get()), std::string::npos);
    EXPECT_NE(announced->find(CPeerWriter().Text("First import").Get()), std::string::npos);
    EXPECT_NE(announced->find(PeerTime(2020, 9, 13, 12, 26, 40)), std::string::npos);
    const std::string sha = Sha1sum(fixture);
    ASSERT_EQ(sha.size(), 40u);
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(content->data()), content->size(), digest);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(digest), sizeof(digest))), sha);
    EXPECT_TRUE(Logged("Adding File /readme.txt"));
    EXPECT_FALSE(Logged("Reverting"));
    EXPECT_TRUE(Logged("== Created stream 'test/dev' =="));
}

// The kinds of items against a workspace that controls nothing yet: an edit of a file it does
// not control is recorded as an add, a delete of such a file passes, and an item whose file
// is missing gets an empty file and a log line; both adds are submitted.
TEST_F(MCEConvertEngine, ItemsTheWorkspaceDoesNotControl)
{
    UseHistory("stream 1 0 0 trunk old/trunk main\n"
               "change 10 1 1600000000 alice Mixed\n"
               "edit new.txt readme-1.txt\n"
               "delete gone.txt\n"
               "add missing.txt -\n");
    fs::create_directories(m_tPlugins.Sub("history/files"));
    fs::copy_file(TARNIX_TEST_HISTORY_DIR "/files/readme-1.txt",
                  m_tPlugins.Sub("history/files/readme-1.txt"));
    auto* saved = VRW::CChangeItemSyncProxy::GetSyncObjectSource();
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(nullptr);

    constexpr uint16_t kSubmit = 70;
    std::vector<TTreeStream> tree = {{100, 0, "test", true}};
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(0, kStreamsHandle, VRM::OBJECT_STREAM_ENUM);
    m_oPeer.Send(kStreamsHandle, 1, StreamRecord(tree[0])).Send(kStreamsHandle, 2, "");
    ServeCreate(tree, {101, 100, "main", false}, "");
    ServeFirstUpdate();
    auto sizes = std::make_shared<std::vector<size_t>>();
    m_oPeer.ExpectCall(kViewHandle, 21)
        .CreateObject(kSubmit, VRM::OBJECT_SUBMIT_STATE)
        .Reply(0, PeerU16(kSubmit))
        .ExpectCall(kSubmit, 0)
        .Reply(0);
    for (int file = 0; file < 2; ++file)
    {
        sizes->push_back(0);
        m_oPeer.ExpectOneWay(kSubmit, 1)
            .ExpectDataUntil(kSubmit, 2, 3,
                             [sizes](const std::string& body)
                             {
                                 CPeerReader in(body);
                                 bool compressed = false;
                                 sizes->back() += in.Block(&compressed).size();
                             });
    }
    m_oPeer.ExpectOneWay(kSubmit, 10, BodyIs(std::string(1, '\1')))
        .Send(kSubmit, 2, CPeerWriter().U8(1).U8(1).Text("done").Get())
        .ExpectCall(kSubmit, 11)
        .Reply(0);
    StartView(2006, 1);
    m_oView->SetProxy(m_pRepos.GetObject());

    {
        MCE::CConvertEngine engine(m_oView, m_pProvider);
        ASSERT_TRUE(engine.EstablishActions());
        EXPECT_EQ(engine.ProcessNextAction(), 0);
        EXPECT_EQ(engine.GetFailedChangeCount(), 0u) << engine.GetLastMessage().ToStdString();
        EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    }
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(saved);
    EXPECT_TRUE(Logged("Editing File /new.txt"));
    EXPECT_TRUE(Logged("Deleting File /gone.txt"));
    EXPECT_TRUE(Logged("The file '/missing.txt' does not exist. Created an empty revision."));
    EXPECT_FALSE(Logged("gone.txt' does not exist"));
    // The empty file and new.txt's content, in the submit's own order.
    std::sort(sizes->begin(), sizes->end());
    EXPECT_EQ(*sizes, (std::vector<size_t>{0, 15}));
    EXPECT_FALSE(Logged("Unable to"));
}

// The workspace's ignore rule, brought by its update, covers the folder cache: the changeset's
// items below it are neither recorded nor given an empty file, and only readme.txt is
// submitted.
TEST_F(MCEConvertEngine, ItemsUnderAnIgnoredPathAreSkipped)
{
    UseHistory("stream 1 0 0 trunk old/trunk main\n"
               "change 10 1 1600000000 alice Some ignored\n"
               "add cache/big.bin readme-1.txt\n"
               "add readme.txt readme-1.txt\n"
               "add cache/gone.txt -\n");
    fs::create_directories(m_tPlugins.Sub("history/files"));
    fs::copy_file(TARNIX_TEST_HISTORY_DIR "/files/readme-1.txt",
                  m_tPlugins.Sub("history/files/readme-1.txt"));
    auto* saved = VRW::CChangeItemSyncProxy::GetSyncObjectSource();
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(nullptr);

    constexpr uint16_t kSubmit = 70;
    std::vector<TTreeStream> tree = {{100, 0, "test", true}};
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(0, kStreamsHandle, VRM::OBJECT_STREAM_ENUM);
    m_oPeer.Send(kStreamsHandle, 1, StreamRecord(tree[0])).Send(kStreamsHandle, 2, "");
    ServeCreate(tree, {101, 100, "main", false}, "");
    ServeFirstUpdate(61, nullptr, "/cache/*");
    // One file goes out, readme.txt.
    m_oPeer.ExpectCall(kViewHandle, 21)
        .CreateObject(kSubmit, VRM::OBJECT_SUBMIT_STATE)
        .Reply(0, PeerU16(kSubmit))
        .ExpectCall(kSubmit, 0)
        .Reply(0)
        .ExpectOneWay(kSubmit, 1)
        .ExpectDataUntil(kSubmit, 2, 3, nullptr)
        .ExpectOneWay(kSubmit, 10, BodyIs(std::string(1, '\1')))
        .Send(kSubmit, 2, CPeerWriter().U8(1).U8(1).Text("done").Get())
        .ExpectCall(kSubmit, 11)
        .Reply(0);
    StartView(2006, 1);
    m_oView->SetProxy(m_pRepos.GetObject());

    {
        MCE::CConvertEngine engine(m_oView, m_pProvider);
        ASSERT_TRUE(engine.EstablishActions());
        EXPECT_EQ(engine.ProcessNextAction(), 0);
        EXPECT_EQ(engine.GetFailedChangeCount(), 0u) << engine.GetLastMessage().ToStdString();
        EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
        EXPECT_FALSE(fs::exists(engine.GetTempFolder().ToStdString() + "/main/cache/gone.txt"));
    }
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(saved);
    EXPECT_TRUE(Logged("Adding File /readme.txt"));
    EXPECT_FALSE(Logged("cache/"));
}

// A file change that cannot be recorded names the file and the result with its text, fails
// the changeset before anything is submitted, and leaves nothing pending.
TEST_F(MCEConvertEngine, AnItemThatCannotBeRecordedFailsItsChangeset)
{
    UseHistory("stream 1 0 0 trunk old/trunk main\n"
               "change 10 1 1600000000 alice Broken\n"
               "add kept.txt readme-1.txt\n"
               "reinstate ghost.txt readme-1.txt\n");
    fs::create_directories(m_tPlugins.Sub("history/files"));
    fs::copy_file(TARNIX_TEST_HISTORY_DIR "/files/readme-1.txt",
                  m_tPlugins.Sub("history/files/readme-1.txt"));
    std::vector<TTreeStream> tree = {{100, 0, "test", true}};
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(0, kStreamsHandle, VRM::OBJECT_STREAM_ENUM);
    m_oPeer.Send(kStreamsHandle, 1, StreamRecord(tree[0])).Send(kStreamsHandle, 2, "");
    ServeCreate(tree, {101, 100, "main", false}, "");
    ServeFirstUpdate();
    StartView(2006, 1);
    m_oView->SetProxy(m_pRepos.GetObject());

    MCE::CConvertEngine engine(m_oView, m_pProvider);
    ASSERT_TRUE(engine.EstablishActions());
    EXPECT_EQ(engine.ProcessNextAction(), 0);
    EXPECT_EQ(engine.GetFailedChangeCount(), 1u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_TRUE(Logged("Unable to reinstate file '/ghost.txt' (3)"));
    EXPECT_TRUE(Logged(" Failure - File not controlled"));
    EXPECT_TRUE(Logged("Failed to submit changes"));
    EXPECT_FALSE(Logged("Failed to initiate submit"));
    // The add was recorded but not committed: nothing is pending.
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
        engine.GetCurrentWorkspace()->GetChangeProxy(nullptr, false);
    ASSERT_TRUE(proxy.IsOk());
    VDB::TChangeItemRecord item;
    EXPECT_FALSE(proxy->GetChangeItemProxy()->GetFirstItem(0, item, false, false));
}

// A top-level stream checked when finished: its changeset's submit was refused, so the
// provider's latest files differ from the workspace, and the difference goes out as the
// synchronisation changeset "Miscellaneous Changes" of "tarnix@test".
TEST_F(MCEConvertEngine, AFinishedTopLevelStreamIsSynchronised)
{
    UseHistory("stream 1 0 0 trunk old/trunk main\n"
               "change 10 1 1600000000 alice First\n"
               "add readme.txt readme-1.txt\n");
    fs::create_directories(m_tPlugins.Sub("history/files"));
    fs::copy_file(TARNIX_TEST_HISTORY_DIR "/files/readme-1.txt",
                  m_tPlugins.Sub("history/files/readme-1.txt"));
    m_pProvider->SetProperty(L"check", L"1");
    auto* saved = VRW::CChangeItemSyncProxy::GetSyncObjectSource();
    // The consistency check records its changes through the server's synchronisation.
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(&QuietSync);

    constexpr uint16_t kSubmit = 70;
    std::vector<TTreeStream> tree = {{100, 0, "test", true}};
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeObject(0, kStreamsHandle, VRM::OBJECT_STREAM_ENUM);
    m_oPeer.Send(kStreamsHandle, 1, StreamRecord(tree[0])).Send(kStreamsHandle, 2, "");
    ServeCreate(tree, {101, 100, "main", false}, "");
    ServeFirstUpdate(61);
    m_oPeer.ExpectCall(kViewHandle, 21).Reply(1);
    ServeFirstUpdate(62);
    auto announced = std::make_shared<std::string>();
    m_oPeer.ExpectCall(kViewHandle, 21)
        .CreateObject(kSubmit, VRM::OBJECT_SUBMIT_STATE)
        .Reply(0, PeerU16(kSubmit))
        .ExpectCall(kSubmit, 0,
                    [announced](const std::string& body, std::string&)
                    {
                        *announced = body;
                        return true;
                    })
        .Reply(0)
        .ExpectOneWay(kSubmit, 1)
        .ExpectDataUntil(kSubmit, 2, 3, nullptr)
        .ExpectOneWay(kSubmit, 10, BodyIs(std::string(1, '\1')))
        .Send(kSubmit, 2, CPeerWriter().U8(1).U8(1).Text("done").Get())
        .ExpectCall(kSubmit, 11)
        .Reply(0);
    Online(2006, 1);
    m_oView = m_pRepos->GetReposViewOnline();
    ASSERT_TRUE(m_oView.IsOk());

    {
        MCE::CConvertEngine engine(m_oView, m_pProvider);
        ASSERT_TRUE(engine.EstablishActions());
        EXPECT_EQ(engine.ProcessNextAction(), 0);
        EXPECT_EQ(engine.GetFailedChangeCount(), 1u);
        EXPECT_EQ(engine.ProcessNextAction(), 0);
        EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
        EXPECT_EQ(engine.ProcessNextAction(), 2);
    }
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(saved);
    EXPECT_NE(announced->find(CPeerWriter().Text("tarnix@test").Get()), std::string::npos);
    EXPECT_NE(announced->find(CPeerWriter().Text("Miscellaneous Changes").Get()),
              std::string::npos);
}

// When every candidate name of the temporary folder exists, the switch fails instead of
// taking a folder someone else may have made.
TEST_F(MCEConvertEngine, NoExistingTemporaryFolderIsUsed)
{
    UseHistory("stream 1 0 0 trunk old/trunk main\n");
    const std::string pid = std::to_string(::getpid());
    for (int n = 0; n < 100; ++n)
        fs::create_directories(m_strTmp + "/tarnix-em-" + pid + "-" + std::to_string(n));
    std::vector<TTreeStream> tree = {{100, 0, "test", true}};
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(0, kStreamsHandle, VRM::OBJECT_STREAM_ENUM);
    m_oPeer.Send(kStreamsHandle, 1, StreamRecord(tree[0])).Send(kStreamsHandle, 2, "");
    ServeCreate(tree, {101, 100, "main", false}, "");
    StartView(2012, 1);
    m_oView->SetProxy(m_pRepos.GetObject());

    MCE::CConvertEngine engine(m_oView, m_pProvider);
    ASSERT_TRUE(engine.EstablishActions());
    EXPECT_EQ(engine.ProcessNextAction(), 1);
    EXPECT_TRUE(engine.GetTempFolder().IsEmpty());
    EXPECT_EQ(engine.GetLastMessage().Find(L"Failed to create temporary folder"), 0);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_FALSE(fs::exists(m_strTmp + "/tarnix-em-" + pid + "-100"));
}

// A new stream synchronised when created: the files the provider has before the stream's
// first changeset go out as "Miscellaneous Changes" of "tarnix@test", one second before that
// changeset's time; the changeset's own replay follows in the same action.
TEST_F(MCEConvertEngine, ANewStreamIsSynchronisedBeforeItsFirstChangeset)
{
    UseHistory("stream 1 0 0 trunk old/trunk main\n"
               "change 10 1 1600000000 alice First\n"
               "add readme.txt readme-1.txt\n");
    m_tPlugins.WriteFile("history/initial/base.txt", "base\n");
    fs::create_directories(m_tPlugins.Sub("history/files"));
    fs::copy_file(TARNIX_TEST_HISTORY_DIR "/files/readme-1.txt",
                  m_tPlugins.Sub("history/files/readme-1.txt"));
    m_pProvider->SetProperty(L"sync", L"1");
    auto* saved = VRW::CChangeItemSyncProxy::GetSyncObjectSource();
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(&QuietSync);

    constexpr uint16_t kSubmit = 70;
    std::vector<TTreeStream> tree = {{100, 0, "test", true}};
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeObject(0, kStreamsHandle, VRM::OBJECT_STREAM_ENUM);
    m_oPeer.Send(kStreamsHandle, 1, StreamRecord(tree[0])).Send(kStreamsHandle, 2, "");
    ServeCreate(tree, {101, 100, "main", false}, "");
    ServeFirstUpdate(61);
    auto announced = std::make_shared<std::string>();
    auto content = std::make_shared<std::string>();
    m_oPeer.ExpectCall(kViewHandle, 21)
        .CreateObject(kSubmit, VRM::OBJECT_SUBMIT_STATE)
        .Reply(0, PeerU16(kSubmit))
        .ExpectCall(kSubmit, 0,
                    [announced](const std::string& body, std::string&)
                    {
                        *announced = body;
                        return true;
                    })
        .Reply(0)
        .ExpectOneWay(kSubmit, 1)
        .ExpectDataUntil(kSubmit, 2, 3,
                         [content](const std::string& body)
                         {
                             CPeerReader in(body);
                             bool compressed = false;
                             *content += in.Block(&compressed);
                         })
        .ExpectOneWay(kSubmit, 10, BodyIs(std::string(1, '\1')))
        .Send(kSubmit, 2, CPeerWriter().U8(1).U8(1).Text("done").Get())
        .ExpectCall(kSubmit, 11)
        .Reply(0);
    // The changeset itself: its update is refused, which ends this test's script.
    m_oPeer.ExpectCall(kViewHandle, 20).Reply(1);
    Online(2006, 1);
    m_oView = m_pRepos->GetReposViewOnline();
    ASSERT_TRUE(m_oView.IsOk());

    {
        MCE::CConvertEngine engine(m_oView, m_pProvider);
        ASSERT_TRUE(engine.EstablishActions());
        EXPECT_EQ(engine.ProcessNextAction(), 0);
        EXPECT_EQ(engine.GetFailedChangeCount(), 1u);
        EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    }
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(saved);
    EXPECT_NE(announced->find(CPeerWriter().Text("tarnix@test").Get()), std::string::npos);
    EXPECT_NE(announced->find(CPeerWriter().Text("Miscellaneous Changes").Get()),
              std::string::npos);
    EXPECT_NE(announced->find(PeerTime(2020, 9, 13, 12, 26, 39)), std::string::npos);
    EXPECT_EQ(*content, "base\n");
}

// An add of a file the workspace already controls (brought by the update) is recorded as its
// edit; the refused submit then reverts that edit.
TEST_F(MCEConvertEngine, AnAddOfAControlledFileIsAnEdit)
{
    UseHistory("stream 1 0 0 trunk old/trunk main\n"
               "change 10 1 1600000000 alice Again\n"
               "add a.txt readme-1.txt\n");
    fs::create_directories(m_tPlugins.Sub("history/files"));
    fs::copy_file(TARNIX_TEST_HISTORY_DIR "/files/readme-1.txt",
                  m_tPlugins.Sub("history/files/readme-1.txt"));
    auto* saved = VRW::CChangeItemSyncProxy::GetSyncObjectSource();
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(nullptr);
    std::vector<TTreeStream> tree = {{100, 0, "test", true}};
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(0, kStreamsHandle, VRM::OBJECT_STREAM_ENUM);
    m_oPeer.Send(kStreamsHandle, 1, StreamRecord(tree[0])).Send(kStreamsHandle, 2, "");
    ServeCreate(tree, {101, 100, "main", false}, "");
    const std::string old = "old\n";
    ServeFirstUpdate(61, &old);
    m_oPeer.ExpectCall(kViewHandle, 21).Reply(1);
    StartView(2006, 1);
    m_oView->SetProxy(m_pRepos.GetObject());

    {
        MCE::CConvertEngine engine(m_oView, m_pProvider);
        ASSERT_TRUE(engine.EstablishActions());
        EXPECT_EQ(engine.ProcessNextAction(), 0);
        EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
        // The revert of an edit brings the controlled revision back.
        EXPECT_EQ(CTempDir::ReadFile(engine.GetTempFolder().ToStdString() + "/main/a.txt"), old);
    }
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(saved);
    EXPECT_TRUE(Logged("Adding File /a.txt"));
    EXPECT_FALSE(Logged("Unable to add file"));
    EXPECT_TRUE(Logged("Failed to initiate submit"));
    EXPECT_TRUE(Logged("Reverting file '/a.txt'"));
}

// Root names: a plain item stays; anything that could leave the folder is replaced.
TEST(MCEConvertEngineNames, RootNames)
{
    const struct
    {
        const wchar_t* name;
        const wchar_t* root;
    } cases[] = {
        {L"main", L"main"}, {L"..", L"__"}, {L".", L"_"},
        {L"a/b", L"a_b"},   {L"", L"_"},    {L"x\\y", L"x_y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MCE::CConvertEngine::RootNameFor(c.name), c.root) << c.name;
    EXPECT_EQ(VCM::CString(MCE::CConvertEngine::FileResultText(2)), L"File already Controlled");
    EXPECT_EQ(VCM::CString(MCE::CConvertEngine::FileResultText(13)), L"Undefined Failure");
    EXPECT_EQ(VCM::CString(MCE::CConvertEngine::FileResultText(0)), L"Undefined Failure");
}

} // namespace TARNIX::TEST
