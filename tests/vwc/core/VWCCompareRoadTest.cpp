// Two sides loaded from the stateful test server over a real socket and compared: two streams,
// a stream against itself at an older changeset, and both narrowed to a folder. Every reported
// file's state is what the model's digests say, and every file of either side is reported once.

#include "common/TestTempHome.h"
#include "peer/PeerClientProxy.h"
#include "peer/PeerServer.h"
#include "vdb/VDBConnectTables.h"
#include "vrm/VRMConnectionImpl.h"
#include "vro/VROReposViewProxy.h"
#include "vwccore/VWCDataManager.h"
#include "vwccore/VWCStreamData.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

// The files reported, by their path below the compared folder, with their state.
class CPathOutput : public VWC::CCompareOutputBase
{
public:
    using VWC::CCompareOutputBase::AddFile;
    using VWC::CCompareOutputBase::AddFolder;
    // The name is pushed here and popped in CloseFolder, so the open folders form a stack and the
    // calls must come in pairs; popping an empty vector is undefined.
    void AddFolder(int, int, const VCM::CString& name, TState) override
    {
        m_aFolders.push_back(name.ToStdString());
    }
    void CloseFolder(TState) override { m_aFolders.pop_back(); }
    void AddFile(int, int, const VCM::CString& name, TState state) override
    {
        // With "src" and "lib" open, the file "b.txt" becomes "/src/lib/b.txt". The leading slash
        // is what lets these keys equal those of Expected.
        std::string path;
        for (const std::string& folder : m_aFolders)
            path += "/" + folder;
        path += "/" + name.ToStdString();
        // The states map keeps just the last report of a path, so a file reported twice would go
        // unnoticed there; the count makes it visible.
        ++m_mCount[path];
        m_mStates[path] = state;
    }
    void BeginDataAdd() override {}
    void EndDataAdd() override {}

    std::vector<std::string> m_aFolders;
    std::map<std::string, int> m_mStates;
    std::map<std::string, int> m_mCount;
};

TModelSubmitItem Item(TModelItemKind kind, const std::string& path, const std::string& content,
                      uint32_t base = 0)
{
    TModelSubmitItem item;
    item.m_eKind = kind;
    item.m_strPath = path;
    item.m_strContent = content;
    item.m_strType = "text/plain";
    item.m_nBase = base;
    return item;
}

class VWCCompareRoad : public ::testing::Test
{
protected:
    // The history is built in the order the tests need: main gets its first files, dev branches
    // from it, then each stream changes on its own. A fatal failure here skips the test body but
    // still runs TearDown.
    void SetUp() override
    {
        m_oHome.SetUp();
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        Submit(m_nMain, {Item(TModelItemKind::ADD_FOLDER, "/src", ""),
                         Item(TModelItemKind::ADD_FOLDER, "/src/lib", ""),
                         Item(TModelItemKind::ADD_FILE, "/src/lib/b.txt", "b one\n"),
                         Item(TModelItemKind::ADD_FILE, "/src/a.txt", "a\n"),
                         Item(TModelItemKind::ADD_FILE, "/readme.txt", "read me\n")});
        // The next Submit overwrites m_nLast, so the changeset of the first submission is kept
        // now; the older-changeset test uses it as its cut-off.
        m_nFirst = m_nLast;
        m_nDev = m_oModel.AddStream(m_nRepos, "dev", m_nMain);
        Submit(m_nDev, {Item(TModelItemKind::EDIT_FILE, "/src/lib/b.txt", "b on dev\n", 1),
                        Item(TModelItemKind::ADD_FILE, "/src/dev.txt", "dev only\n")});
        Submit(m_nMain, {Item(TModelItemKind::EDIT_FILE, "/src/a.txt", "a edited\n", 1),
                         Item(TModelItemKind::ADD_FILE, "/src/later.txt", "later\n")});
        m_oServer.Start();
        m_pProxy =
            VCM::TObjectInvokeRef<CPeerClientProxy>(new CPeerClientProxy(m_oServer.GetPort()));
        ASSERT_TRUE(m_pProxy->Connect());
        ASSERT_TRUE(m_pProxy->Impl()->Authenticate(L"desk", L"alice", L"secret"));
        VDB::TUserReposRecord row;
        row.ConnectionID = 1;
        row.ReposID = m_nRepos;
        row.Name = L"Main";
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_pProxy.GetObject(), row));
        m_pRepos->GoOnline();
    }
    void TearDown() override
    {
        // SetUp may have stopped before either reference was set, hence the IsOk checks. The view
        // was built on the proxy, so it is closed and released before the connection is dropped.
        if (m_pRepos.IsOk())
            m_pRepos->Closedown();
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
        if (m_pProxy.IsOk())
            m_pProxy->DropConnection();
        m_oHome.TearDown();
    }
    void Submit(uint32_t stream, const std::vector<TModelSubmitItem>& items)
    {
        TModelSubmitResult result;
        std::string why;
        // A failed assertion leaves this helper only, not its caller, and m_nLast then keeps the
        // previous changeset.
        ASSERT_TRUE(m_oModel.Submit(stream, "alice", "change", items, result, why)) << why;
        m_nLast = result.m_nChange;
    }
    // The model's files of a stream below folder, as the side lists them: path -> SHA-1; at a
    // changeset the content the stream had then.
    std::map<std::string, std::string> Expected(uint32_t stream, const std::string& folder,
                                                uint32_t upTo)
    {
        std::map<std::string, std::string> files;
        const auto held = m_oModel.FindStream(stream);
        for (const auto& [path, id] : held->m_mFiles)
        {
            // Comparing one character beyond the folder name takes in the slash, so "/src" admits
            // "/src/a.txt" but not "/srcx/a.txt". An empty folder turns the filter off.
            if (path.compare(0, folder.size() + 1, folder + "/") != 0 && !folder.empty())
                continue;
            const auto file = m_oModel.FindFileIn(stream, id);
            // The last revision that passes wins, which relies on revisions standing oldest first.
            // An upTo of 0 means no limit.
            std::string sha;
            for (const TModelRevision& revision : file->m_aRevisions)
                if (upTo == 0 || revision.m_nChange <= upTo)
                    sha = revision.m_strSha1;
            // No digest means the file had no revision yet at that changeset, as "/src/later.txt"
            // at m_nFirst, so it is left out. With folder "/src" the key for "/src/lib/b.txt" is
            // "/lib/b.txt".
            if (!sha.empty())
                files[path.substr(folder.size())] = sha;
        }
        return files;
    }
    // The headers name the sides to load, and l and r hold the files each should have. Both must
    // describe the same folder, as paths are matched relative to it.
    void CompareAndCheck(const std::wstring& left, const std::wstring& right,
                         const std::map<std::string, std::string>& l,
                         const std::map<std::string, std::string>& r)
    {
        VWC::CStreamData leftSide(m_pRepos.GetObject()), rightSide(m_pRepos.GetObject());
        leftSide.SetHeaderString(left.c_str());
        rightSide.SetHeaderString(right.c_str());
        ASSERT_TRUE(leftSide.OnRefresh());
        ASSERT_TRUE(rightSide.OnRefresh());
        CPathOutput out;
        VWC::CDataManager().CreateTrees(leftSide.GetData(), rightSide.GetData(), &out);
        std::map<std::string, int> expected;
        for (const auto& [path, sha] : l)
        {
            const auto other = r.find(path);
            // A path on the left alone is new left, one on both sides is matched or modified by
            // digest. The second loop adds just the paths the left lacks, so it cannot overwrite a
            // state set here.
            expected[path] = other == r.end()       ? VWC::CCompareOutputBase::CMP_NEW_LEFT
                             : other->second == sha ? VWC::CCompareOutputBase::CMP_MATCHING
                                                    : VWC::CCompareOutputBase::CMP_MODIFIED;
        }
        for (const auto& [path, sha] : r)
            if (l.count(path) == 0)
                expected[path] = VWC::CCompareOutputBase::CMP_NEW_RIGHT;
        // Whole maps are compared, so a missing path, an extra one and a wrong state each fail.
        EXPECT_EQ(out.m_mStates, expected);
        m_mLast = out.m_mStates;
        for (const auto& [path, count] : out.m_mCount)
            EXPECT_EQ(count, 1) << path;
    }

    // The temporary home, for the options file the waits read.
    struct THome : CTempHomeTest
    {
        // A test fixture is abstract until it has a body; the empty one lets it be used as a plain
        // member, and the using lines make its set-up and tear-down callable from outside.
        void TestBody() override {}
        using CTempHomeTest::SetUp;
        using CTempHomeTest::TearDown;
    } m_oHome;
    // The server is constructed from the model, so the model must be declared first. Members are
    // destroyed in reverse, which releases the view and the proxy before the server, and the model
    // last.
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    VCM::TObjectInvokeRef<CPeerClientProxy> m_pProxy;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pRepos;
    std::map<std::string, int> m_mLast; // the states of the last comparison
    uint32_t m_nRepos = 0, m_nMain = 0, m_nDev = 0, m_nFirst = 0, m_nLast = 0;
};

} // namespace

TEST_F(VWCCompareRoad, TwoStreamsWholeAndNarrowed)
{
    CompareAndCheck(L"main", L"dev", Expected(m_nMain, "", 0), Expected(m_nDev, "", 0));
    // Indexing a path that is not there would yield 0, the value of CMP_MATCHING; the map check in
    // CompareAndCheck is what proves that the paths are present.
    EXPECT_EQ(m_mLast["/src/lib/b.txt"], VWC::CCompareOutputBase::CMP_MODIFIED);
    EXPECT_EQ(m_mLast["/src/dev.txt"], VWC::CCompareOutputBase::CMP_NEW_RIGHT);
    EXPECT_EQ(m_mLast["/src/later.txt"], VWC::CCompareOutputBase::CMP_NEW_LEFT);
    EXPECT_EQ(m_mLast["/readme.txt"], VWC::CCompareOutputBase::CMP_MATCHING);
    // The header names the folder after a backtick without a leading slash, while Expected wants
    // it with one.
    CompareAndCheck(L"main`src", L"dev`src", Expected(m_nMain, "/src", 0),
                    Expected(m_nDev, "/src", 0));
}

TEST_F(VWCCompareRoad, StreamAtAnOlderChangeset)
{
    // The older state is the left side, so what main gained afterwards shows up as new on the
    // right.
    const std::wstring older = L"main^" + std::to_wstring(m_nFirst);
    CompareAndCheck(older, L"main", Expected(m_nMain, "", m_nFirst), Expected(m_nMain, "", 0));
    EXPECT_EQ(m_mLast["/src/a.txt"], VWC::CCompareOutputBase::CMP_MODIFIED);
    EXPECT_EQ(m_mLast["/src/later.txt"], VWC::CCompareOutputBase::CMP_NEW_RIGHT);
    CompareAndCheck(L"main`src^" + std::to_wstring(m_nFirst), L"main`src",
                    Expected(m_nMain, "/src", m_nFirst), Expected(m_nMain, "/src", 0));
}

} // namespace TARNIX::TEST
