#pragma once

// The real client against the stateful test server: the model every test serves (alice and
// bob, the repository Main with main and main/dev, a second repository Tools), and a real
// workspace of stream main (5) of Main (1) logged in as alice, with the helpers that record
// changes, submit them and compare the disk with what the model says the stream holds.

#include "VROSubmitFixture.h"

#include "peer/PeerServer.h"
#include "vrw/VRWWorkspaceFixture.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

// SHA-1 (hexadecimal) of a file by the sha1sum program.
inline std::string Sha1Sum(const std::string& path)
{
    std::string out;
    if (FILE* pipe = ::popen(("sha1sum '" + path + "'").c_str(), "r"))
    {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out.substr(0, out.find(' '));
}

// The file types a prepared workspace's database holds, served by the model too.
inline void AddPreparedFileTypes(CPeerModel& model)
{
    model.AddFileType({"application/generic", "", "*.bin", "b"});
    model.AddFileType({"text/plain", "", "*.txt", "ud"});
}

// The model every test serves: alice and bob, the repository Main with main and main/dev,
// and a second repository Tools with its own main.
struct TServed
{
    TServed()
    {
        m_nAlice = m_oModel.AddUser("alice", "secret");
        m_oModel.AddUser("bob", "hunter2");
        m_nMain = m_oModel.AddRepos("Main");
        m_nMainStream = m_oModel.AddStream(m_nMain, "main");
        m_nDev = m_oModel.AddStream(m_nMain, "dev", m_nMainStream);
        m_oModel.AddStream(m_oModel.AddRepos("Tools"), "main");
        AddPreparedFileTypes(m_oModel);
        m_nBug = m_oModel.AddIssueType("Bug", "BUG-%d");
        m_nOpen = m_oModel.AddIssueState(m_nBug, "Open");
        m_nClosed = m_oModel.AddIssueState(m_nBug, "Closed", false);
        m_nCreate = m_oModel.AddIssueAction(m_nBug, "Create", 0, m_nOpen);
        m_nClose = m_oModel.AddIssueAction(m_nBug, "Close", m_nOpen, m_nClosed);
        m_oServer.Start();
    }
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nAlice = 0, m_nMain = 0, m_nMainStream = 0, m_nDev = 0;
    uint32_t m_nBug = 0, m_nOpen = 0, m_nClosed = 0, m_nCreate = 0, m_nClose = 0;
};

// Adds the stream "feature" of main (5) with bob's changeset "on B", which edits /keep.txt
// (revision 1) to onB and adds /onlyB.txt; the stream's ID, 0 when the model refused it.
inline uint32_t AddFeatureStream(CPeerModel& model, const std::string& onB)
{
    const uint32_t stream = model.AddStream(1, "feature", 5);
    TModelSubmitItem edit;
    edit.m_eKind = TModelItemKind::EDIT_FILE;
    edit.m_strPath = "/keep.txt";
    edit.m_nBase = 1;
    edit.m_strContent = onB;
    edit.m_strType = "text/plain";
    TModelSubmitItem own;
    own.m_strPath = "/onlyB.txt";
    own.m_strContent = "B's own\n";
    own.m_strType = "text/plain";
    TModelSubmitResult result;
    std::string why;
    const bool stored = model.Submit(stream, "bob", "on B", {edit, own}, result, why);
    EXPECT_TRUE(stored) << why;
    return stored ? stream : 0;
}

inline std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Submits from a real workspace of stream main (5) of Main (1), as the workspace fixture
// defines it, logged in as alice.
class CTestServerSubmit : public CSubmitPeerTest
{
protected:
    void SetUp() override
    {
        CSubmitPeerTest::SetUp();
        m_pProxy->GetServerInfo().SetPortNo(m_oServed.m_oServer.GetPort());
        ASSERT_EQ(1u, m_oServed.m_nMain);
        ASSERT_EQ(5u, m_oServed.m_nMainStream);
    }
    void LogIn()
    {
        ASSERT_TRUE(m_pProxy->Connect());
        ASSERT_TRUE(Conn()->Authenticate(L"desk", L"alice", L"secret"));
        m_pRepos->GoOnline();
    }
    unsigned char SubmitNow(const wchar_t* description)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        if (!view.IsOk())
            return 255;
        m_oSubmit = VRO::CSubmitState::Begin(*view.GetObject(), *m_pAttached, VCM::CString());
        if (!m_oSubmit.IsOk())
            return 254;
        return m_oSubmit->SubmitToServer(description, nullptr, nullptr, nullptr, nullptr,
                                         VCM::CString(), VCM::CString());
    }
    template <typename F>
    void Record(F change)
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        change(*proxy.GetObject());
        ASSERT_EQ(0, proxy->Commit());
    }
    static VCM::CFilePath WSPath(const std::string& name)
    {
        VCM::CFilePath path;
        path.Parse(VCM::CString(("/" + name).c_str(), wxConvUTF8));
        return path;
    }
    // Every file and folder below the workspace root, as the model lists a stream's content:
    // files with sha1sum's digest, folders with "/".
    std::map<std::string, std::string> DiskContent()
    {
        std::map<std::string, std::string> content;
        for (const auto& [path, mode] : DiskSnapshot())
            content[path] = S_ISDIR(static_cast<mode_t>(std::stoul(mode)))
                                ? "/"
                                : Sha1Sum(DiskPath(path.substr(1)));
        return content;
    }

    // What the client showed, one line each.
    std::string ShownText()
    {
        std::string text;
        for (const auto& shown : m_pProxy->m_aMessages)
            text += VCM::CString(shown.m_strText).ToStdString() + "\n";
        return text;
    }

    TServed m_oServed;
};

// A workspace of the test server's stream, on the engine a subclass names.
class CTestServerEngineWorkspace : public CTestServerSubmit
{
protected:
    virtual TWorkspaceEngine Engine() const = 0;
    void SetUp() override
    {
        CTestServerSubmit::SetUp();
        m_oDefinition.SetIsMultiUser(Engine() == ENGINE_NATIVE);
        WriteDefinition(false);
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(m_pRepos.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, true));
    }
    // The server's file-type table version recorded as the workspace's own.
    void TakeServerTypes()
    {
        VRW::CWSDatabase& db = DB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&db.GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(it.GetFirst(&config, true));
        VRW::SetConfigProperty16(config, VRW::WSCONFIG_MIME_VERSION,
                                 m_oServed.m_oModel.GetFileTypeVersion());
        it.Update(&config);
        it.Close();
        txn.Commit();
    }
};

// The same on the engine of the parameter.
class CTestServerWorkspace : public CTestServerEngineWorkspace,
                             public ::testing::WithParamInterface<TWorkspaceEngine>
{
protected:
    TWorkspaceEngine Engine() const override { return GetParam(); }
};

} // namespace TARNIX::TEST
