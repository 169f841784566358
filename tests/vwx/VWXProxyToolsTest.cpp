// The connection proxy's external diff and merge around a real workspace: the caller's
// attach of the workspace database is given back exactly while the tool runs (a python3
// script that waits until the test has looked), the program is disabled and waiting
// meanwhile, and the merge answers whether the user kept the result.

#include "vcm/VCMDiffHeaders.h"
#include "vcm/VCMFilePath.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBLineEnding.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHMemReadStream.h"
#include "vrm/VRMServerInfo.h"
#include "vrmgui/VRMConnectionProxyGUI.h"
#include "vro/VROMIMEAppConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"

#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>

namespace TARNIX::TEST
{
namespace
{

// A stream over a copy of the text that it owns; closed once Close was called, as a stream
// over a stored revision is.
class CTextStream : public VFH::CMemReadStream
{
public:
    CTextStream(unsigned char* data, size_t length) : CMemReadStream(data, length, true) {}
    bool IsOpen() const override { return !m_bClosed; }
    void Close() override { m_bClosed = true; }

private:
    bool m_bClosed = false;
};

std::unique_ptr<VFH::CMemReadStream> Stream(const std::string& text)
{
    auto* data = static_cast<unsigned char*>(std::malloc(text.size() + 1));
    std::memcpy(data, text.data(), text.size());
    return std::make_unique<CTextStream>(data, text.size());
}

const std::string kScript = std::string(TARNIX_TEST_SOURCE_DIR) + "/tests/vwx/tools/log_argv.py";

class ProxyToolsTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_strLog = m_tHome.Sub("argv.log");
        m_strGo = m_tHome.Sub("go");
        ::setenv("TARNIX_TOOL_LOG", m_strLog.c_str(), 1);
        ::setenv("TARNIX_TOOL_EXIT", "0", 1);
        ::setenv("TARNIX_TOOL_WAIT", m_strGo.c_str(), 1);
        VRM::CServerInfo entry(L"127.0.0.1", VRM::AUTH_PASSWORD, L"alice", L"desk", 1, false, false,
                               L"", L"", false, false, false);
        m_oProxy = VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI>(
            new VRM::CConnectionProxyGUI(entry, false));
        m_oProxy->SetFrame(m_pFrame);
        VDB::TUserReposRecord repos;
        repos.ConnectionID = 1;
        repos.ReposID = 7;
        repos.Name = L"repo";
        m_oView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_oProxy.GetObject(), repos));
        // A single-user workspace whose database lives in its root.
        VDB::TMappingRecord definition;
        definition.ID = 1;
        definition.ConnectionID = 1;
        definition.ReposID = 7;
        definition.StreamID = 5;
        definition.Stream = L"main";
        VCM::CArray<VCM::CFilePath> sources, roots;
        VCM::CFilePath root;
        root.Parse(VCM::CString(wxString::FromUTF8(m_tRoot.Sub("ws"))));
        sources.Add(VCM::CFilePath());
        roots.Add(root);
        definition.SetMultiPathEntries(sources, roots);
        definition.Path = root.GeneratePath();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(m_oView.GetObject(), definition, VDB::LINE_ENDING_LF, true));
        m_tType.SetMIMEType(L"text", L"plain");
        m_tType.SetEncodingType(VFH::ENC_UTF8);
        // Every diff and merge of plain text goes to the script.
        VRO::CMIMEAppConfig config;
        const VRO::TMIMEAppFilter plain(L"text|plain");
        config.AddMIMEFilter(plain);
        VCM::CArray<VRO::TMIMEApp> apps;
        apps.Add(VRO::TMIMEApp(L"logger", wxString::FromUTF8(kScript), L"%1 %2 %3 %4", true));
        config.SetDiffApps(plain, apps);
        config.SetMergeApps(plain, apps);
    }
    void TearDown() override
    {
        ::unsetenv("TARNIX_TOOL_LOG");
        ::unsetenv("TARNIX_TOOL_EXIT");
        ::unsetenv("TARNIX_TOOL_WAIT");
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        m_oView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
        m_oProxy = VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI>();
        CGuiTest::TearDown();
    }

    // What the program looked like while the tool ran: sampled by a timer that fires inside
    // the tool's wait and then lets the script go on.
    struct TDuring
    {
        int m_nAttaches = -1;
        int m_nWaitCount = -1;
        bool m_bFrameEnabled = true;
    };
    TDuring RunWatched(const std::function<void()>& run)
    {
        ::unlink(m_strGo.c_str());
        TDuring during;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       if (during.m_nAttaches != -1)
                           return;
                       during.m_nAttaches = m_oWorkspace.GetObject()->GetAttachCount();
                       during.m_nWaitCount = wxGetApp().GetWaitCount();
                       during.m_bFrameEnabled = m_pFrame->IsEnabled();
                       m_tHome.WriteFile("go", "");
                   });
        timer.Start(20);
        run();
        timer.Stop();
        return during;
    }
    // The files of the program's temporary folder.
    static std::vector<std::string> TempFiles()
    {
        std::vector<std::string> names;
        const std::string folder = wxGetApp().GetTempFilePath(L"x").utf8_string();
        const std::string dir = folder.substr(0, folder.rfind('/'));
        if (DIR* d = ::opendir(dir.c_str()))
        {
            while (dirent* entry = ::readdir(d))
                if (entry->d_name[0] != '.')
                    names.push_back(entry->d_name);
            ::closedir(d);
        }
        return names;
    }

    std::string m_strLog, m_strGo;
    CTempDir m_tRoot;
    VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI> m_oProxy;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_oView;
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    VDB::TMIMERecord m_tType;
};

TEST_F(ProxyToolsTest, TheWorkspaceDatabaseIsDetachedOnlyWhileAnExternalToolRuns)
{
    VRW::CWorkspacePtr guard(m_oWorkspace);
    ASSERT_EQ(m_oWorkspace.GetObject()->GetAttachCount(), 1);
    const std::string workFile = m_tRoot.WriteFile("ws/file.cfg", "local\n");
    struct TCase
    {
        const char* name;
        const char* exit;
        int answer;    // to "Do you want to save the merged file?"; 0: not asked
        bool expected; // the merge's answer
    };
    const TCase cases[] = {
        {"merge kept", "0", wxID_YES, true},   {"merge not kept", "0", wxID_NO, false},
        {"merge failed", "1", 0, false},       {"diff revision", "0", 0, false},
        {"diff two revisions", "0", 0, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ::setenv("TARNIX_TOOL_EXIT", c.exit, 1);
        CModalHook hook;
        int asked = 0;
        hook.m_fAnswer = [&](wxDialog*)
        {
            ++asked;
            return c.answer ? c.answer : static_cast<int>(wxID_CANCEL);
        };
        auto base = Stream("base\n"), mine = Stream("mine\n"), theirs = Stream("theirs\n");
        bool merged = false;
        const std::string kind = c.name;
        const TDuring during = RunWatched(
            [&]()
            {
                if (kind.rfind("merge", 0) == 0)
                    merged = m_oProxy->RunMerge(nullptr, base.get(), mine.get(), theirs.get(),
                                                L"/tmp/out.txt", guard, L"Title", L"Mine",
                                                L"Theirs", m_tType, true);
                else if (kind == "diff revision")
                    m_oProxy->RunDiff(nullptr, VWX::CPerspectivePtr(), VWX::CDiffHeaders(),
                                      base.get(), wxString::FromUTF8(workFile), guard, m_tType,
                                      m_tType, true);
                else
                    m_oProxy->RunDiff(nullptr, VWX::CPerspectivePtr(), VWX::CDiffHeaders(),
                                      base.get(), theirs.get(), guard, m_tType, m_tType, true,
                                      L"name.cfg");
            });
        EXPECT_EQ(during.m_nAttaches, 0);
        EXPECT_EQ(during.m_nWaitCount, 1);
        EXPECT_FALSE(during.m_bFrameEnabled);
        EXPECT_EQ(m_oWorkspace.GetObject()->GetAttachCount(), 1);
        EXPECT_TRUE(guard.IsAttached());
        EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
        EXPECT_TRUE(m_pFrame->IsEnabled());
        EXPECT_EQ(merged, c.expected);
        EXPECT_EQ(asked, c.answer ? 1 : 0);
    }
    // Three ".tmp" copies per merge, one copy with the workspace file's extension for the
    // revision, two with the given name's for the two revisions.
    int tmp = 0, cfg = 0;
    for (const std::string& name : TempFiles())
    {
        const std::string ext = name.substr(name.rfind('.'));
        tmp += ext == ".tmp";
        cfg += ext == ".cfg";
    }
    EXPECT_EQ(tmp, 9);
    EXPECT_EQ(cfg, 3);
    EXPECT_EQ(CTempDir::ReadFile(m_strLog).find("[\""), 0u);
}

TEST_F(ProxyToolsTest, AToolWithoutAnAttachedWorkspaceLeavesItAlone)
{
    // Held by another attach only: the tool's caller holds none, nothing is given back.
    VRW::CWorkspacePtr other(m_oWorkspace);
    VRW::CWorkspacePtr detached(m_oWorkspace);
    detached.Detach();
    auto base = Stream("b"), mine = Stream("m"), theirs = Stream("t");
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_YES); };
    const TDuring during = RunWatched(
        [&]()
        {
            EXPECT_TRUE(m_oProxy->RunMerge(nullptr, base.get(), mine.get(), theirs.get(),
                                           L"/tmp/out.txt", detached, L"T", L"A", L"B", m_tType,
                                           true));
        });
    EXPECT_EQ(during.m_nAttaches, 1);
    EXPECT_EQ(m_oWorkspace.GetObject()->GetAttachCount(), 1);
    EXPECT_FALSE(detached.IsAttached());
}

// The window reads its three inputs while the database is still attached (they may be
// revisions read from it, which hold it busy while open); once they are read the caller closes
// them and gives the database back for as long as the window shows.
TEST_F(ProxyToolsTest, TheBuiltInMergeWindowRunsWithTheDatabaseDetached)
{
    VRW::CWorkspacePtr guard(m_oWorkspace);
    int attachesReading = -1, attachesDuring = -1, attachesClosed = -1;
    bool openWhileReading = false, openWhileShown = true;
    VCM::CString output;
    bool large = true;
    VWX::Services().Get<VWX::CViewMakers>().m_fMerge = [&](const VWX::TMergeRequest& request)
    {
        attachesReading = m_oWorkspace.GetObject()->GetAttachCount();
        openWhileReading =
            request.m_pBase->IsOpen() && request.m_pFirst->IsOpen() && request.m_pSecond->IsOpen();
        EXPECT_TRUE(request.m_fInputsRead && request.m_fClosed);
        request.m_fInputsRead();
        attachesDuring = m_oWorkspace.GetObject()->GetAttachCount();
        openWhileShown =
            request.m_pBase->IsOpen() || request.m_pFirst->IsOpen() || request.m_pSecond->IsOpen();
        request.m_fClosed();
        attachesClosed = m_oWorkspace.GetObject()->GetAttachCount();
        output = request.m_strOutput;
        large = request.m_bLargeToolbar;
        return true;
    };
    // No file type configured for it: the default merge application is the built-in one.
    VDB::TMIMERecord other;
    other.SetMIMEType(L"text", L"x-other");
    other.SetEncodingType(VFH::ENC_UTF8);
    auto base = Stream("b"), mine = Stream("m"), theirs = Stream("t");
    EXPECT_TRUE(m_oProxy->RunMerge(nullptr, base.get(), mine.get(), theirs.get(), L"/tmp/out.x",
                                   guard, L"T", L"A", L"B", other, true));
    EXPECT_EQ(attachesReading, 1);
    EXPECT_TRUE(openWhileReading);
    EXPECT_EQ(attachesDuring, 0);
    EXPECT_FALSE(openWhileShown);
    EXPECT_EQ(attachesClosed, 1);
    EXPECT_EQ(m_oWorkspace.GetObject()->GetAttachCount(), 1);
    EXPECT_EQ(output, L"/tmp/out.x");
    EXPECT_FALSE(large); // the main window shows small tool-bar images

    // Binary content is refused before any window.
    attachesDuring = -1;
    base = Stream("b");
    mine = Stream("m");
    theirs = Stream("t");
    other.SetEncodingType(VFH::ENC_BINARY);
    EXPECT_FALSE(m_oProxy->RunMerge(nullptr, base.get(), mine.get(), theirs.get(), L"/tmp/out.x",
                                    guard, L"T", L"A", L"B", other, true));
    EXPECT_EQ(attachesDuring, -1);
    Pump();
    const auto messages = m_pFrame->Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "warning: The Tarnix Resolve Tool does not support binary files.");
}

} // namespace
} // namespace TARNIX::TEST
