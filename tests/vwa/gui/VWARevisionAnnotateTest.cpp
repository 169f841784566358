// The annotation of a revision of a stream's file against the stateful test server: each line
// is given to the changeset that brought it, over the comparison records the server sends for
// the revision asked for, and the window shows them; a revision the server does not hold
// opens nothing and says so.

#include "common/TestTempDir.h"
#include "peer/PeerServer.h"
#include "vdb/VDBMIMETable.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vwa/VWAFileData.h"
#include "vwagui/VWAAnnotateFrame.h"
#include "vwagui/VWAAnnotateHistoryNode.h"
#include "vwagui/VWAAnnotateWnd.h"
#include "vwagui/VWARevisionAnnotateRequest.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/VWXWaitTestSupport.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXAnnotateOpener.h"
#include "vwx/services/VWXServices.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <fstream>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

// Drives ShowRevisionAnnotation against an in-process server whose model holds one stream and one
// text file of three revisions. SetUp submits the revisions and keeps their changeset numbers, and
// each test then calls Connect to register the server and get the repository factory the requests
// need. One test compares the annotated lines with the changesets that brought them and checks
// which requests reached the server. The other holds the server's answer back and acts as the user
// meanwhile. Server registrations outlive the connection, so TearDown removes them.
class RevisionAnnotateTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallAnnotateWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        // The second argument is the revision being edited, 0 for a new file. The three pushes run
        // in revision order, so m_aChanges[0] is the changeset of revision 1 and m_aChanges[2]
        // that of revision 3.
        m_aChanges.push_back(Submit("one\ntwo\n", 0));
        m_aChanges.push_back(Submit("one\nTWO\nthree\n", 1));
        m_aChanges.push_back(Submit("zero\none\nTWO\nthree\n", 2));
        // Started once the model is filled, so a client finds the whole history from its first
        // request.
        m_oServer.Start();
    }
    void TearDown() override
    {
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Asks for the first entry again after each deletion instead of stepping through a list
        // that is shrinking; it ends when no entry is left.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    uint32_t Submit(const char* text, uint32_t base)
    {
        TModelSubmitItem item;
        item.m_eKind = base == 0 ? TModelItemKind::ADD_FILE : TModelItemKind::EDIT_FILE;
        item.m_strPath = "/a.txt";
        item.m_strContent = text;
        item.m_strType = "text/plain";
        item.m_nBase = base;
        TModelSubmitResult result;
        std::string why;
        // A failed submit is recorded with the model's reason but does not stop the test here,
        // since a function that returns a value cannot use a fatal assertion.
        EXPECT_TRUE(m_oModel.Submit(m_nMain, "alice", "rev", {item}, result, why)) << why;
        return result.m_nChange;
    }
    VWX::CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        return ConnectFirstRepos(entry);
    }

    CPeerModel m_oModel;
    // Holds the model declared just above. Members are built in declaration order and destroyed in
    // reverse, so the model must stay first to outlive the server.
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0, m_nMain = 0;
    std::vector<uint32_t> m_aChanges; // the changesets of revisions 1, 2 and 3
    CTempDir m_tDownloads;
};

TEST_F(RevisionAnnotateTest, EachLineGoesToTheChangesetThatBroughtIt)
{
    // Checks that SetUp registered an opener; the cases below call the request function directly
    // and do not go through it.
    EXPECT_TRUE(static_cast<bool>(VWX::Services().Get<VWX::CRevisionAnnotateOpener>().m_fOpener));
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    const uint32_t fileID = m_oModel.FindFileAt(m_nMain, "/a.txt")->m_nID;
    VCM::CFilePath path;
    path.Parse(L"/a.txt");
    VDB::TMIMERecord type;
    type.Type = L"text/plain";
    type.Flags = L"u";
    struct TCase
    {
        const char* what;
        uint32_t revision;
        std::string text;               // the downloaded revision
        std::vector<std::string> lines; // "line:changeset" of each line; empty: refused
    };
    const std::string a = std::to_string(m_aChanges[0]), b = std::to_string(m_aChanges[1]),
                      c3 = std::to_string(m_aChanges[2]);
    // Revision 1 brought "one" and "two"; revision 2 replaced "two" by "TWO" and added "three";
    // revision 3 put "zero" on top. At the head, "one" therefore still belongs to the first
    // changeset, "TWO" and "three" to the second and "zero" to the third.
    const TCase cases[] = {
        {"the head",
         3,
         "zero\none\nTWO\nthree\n",
         {"zero:" + c3, "one:" + a, "TWO:" + b, "three:" + b}},
        {"the one before", 2, "one\nTWO\nthree\n", {"one:" + a, "TWO:" + b, "three:" + b}},
        {"one the stream does not hold", 9, "x\n", {}},
    };
    for (const TCase& c : cases)
    {
        const std::string local = m_tDownloads.Sub(std::to_string(c.revision) + ".txt");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is handed on. Binary mode keeps the line ends as written.
        std::ofstream(local, std::ios::binary) << c.text;
        // Counted before the request, so that only messages this case adds are judged.
        const size_t messages = m_pFrame->Messages().size();
        VWX::CAnnotateHistoryNode* node =
            VWX::ShowRevisionAnnotation(repos, m_nMain, fileID, c.revision, path,
                                        VCM::CString(local.c_str()), type, VWX::CPerspectivePtr());
        EXPECT_EQ(node != nullptr, !c.lines.empty()) << c.what;
        if (c.lines.empty())
        {
            // Fatal, because the next check reads the last message and needs one to be there.
            ASSERT_EQ(m_pFrame->Messages().size(), messages + 1) << c.what;
            EXPECT_EQ(m_pFrame->Messages().back(),
                      "error: Failed to show annotated history for file '/a.txt'. Failed to "
                      "initialise server annotation data.");
            continue;
        }
        auto* top =
            new wxFrame(nullptr, wxID_ANY, L"annotate", wxDefaultPosition, wxSize(760, 420));
        auto* shown = dynamic_cast<VWA::CFrameTarnixAnnotate*>(
            node->GetDisplayWnd(VWX::CPerspectivePtr(), nullptr, 0));
        ASSERT_NE(shown, nullptr) << c.what;
        // The window was made without a parent; the frame gives it a size and a place on screen,
        // and takes it along when destroyed.
        shown->Reparent(top);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(shown, 1, wxEXPAND);
        top->SetSizer(sizer);
        top->Show();
        top->Layout();
        const VWA::CFileData* data = shown->GetAnnotateWnd()->GetData();
        ASSERT_NE(data, nullptr);
        std::vector<std::string> lines;
        for (int i = 0; i < data->GetLines().GetCount(); ++i)
        {
            const VWA::TLine& line = data->GetLines()[i];
            const std::string text(
                VCM::CString(static_cast<const wchar_t*>(line.m_strText)).utf8_str());
            // Each text ends with a line end, which can leave an empty last line. Only that one is
            // skipped; an empty line anywhere else would still fail the comparison.
            if (text.empty() && i + 1 == data->GetLines().GetCount())
                continue;
            // m_nChange is an index into the annotation's change list, not a changeset number,
            // hence the lookup.
            lines.push_back(text + ":" +
                            std::to_string(data->GetChanges()[line.m_nChange].m_nNumber));
        }
        EXPECT_EQ(lines, c.lines) << c.what;
        if (c.revision == 3)
        {
            SettleScreen(500);
            Screenshot(top, "annotate_stream_revision");
        }
        // A frame's destruction is deferred, so events are pumped to complete it before the next
        // case. The data pointer must not be used after this.
        top->Destroy();
        Pump();
    }
    const std::string id = std::to_string(fileID), s = std::to_string(m_nMain);
    // One request per case, in table order. Revision 9 is among them, so its refusal came after
    // asking the server and not from a check beforehand.
    EXPECT_EQ(m_oServer.GetAnnotations(),
              (std::vector<std::string>{id + " in " + s + " at 3", id + " in " + s + " at 2",
                                        id + " in " + s + " at 9"}));
}

// What the user does while the annotation waits for the server: Escape ends the request with
// nothing opened and nothing said; a menu command runs after it, and the annotation comes.
TEST_F(RevisionAnnotateTest, WhatTheUserDoesDuringAWaitEndsItOnceAsChosen)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    const uint32_t fileID = m_oModel.FindFileAt(m_nMain, "/a.txt")->m_nID;
    VCM::CFilePath path;
    path.Parse(L"/a.txt");
    VDB::TMIMERecord type;
    type.Type = L"text/plain";
    type.Flags = L"u";
    const std::string local = m_tDownloads.Sub("3.txt");
    std::ofstream(local, std::ios::binary) << "zero\none\nTWO\nthree\n";
    m_pFrame->Show();
    using G = TGesture;
    // Each gesture is paired with the result expected of the request: 0 after Escape, 1 after the
    // menu command.
    const std::vector<TWaitCase> cases = {
        {"a revision's annotation",
         [this]
         {
             TPeerFault hold;
             hold.m_eAction = TPeerFault::HOLD;
             hold.m_nType = 39; // the annotate request
             hold.m_nCode = 0;
             m_oServer.AddFault(hold);
         },
         [&]
         {
             // 1 when the annotation is there and nothing said; 0 when nothing opened and
             // nothing said.
             const size_t messages = m_pFrame->Messages().size();
             VWX::CAnnotateHistoryNode* node = VWX::ShowRevisionAnnotation(
                 repos, m_nMain, fileID, 3, path, VCM::CString(local.c_str()), type,
                 VWX::CPerspectivePtr());
             // Tested before the node, so a message counts as a failure even if the annotation
             // opened: -1 matches neither expected result.
             if (m_pFrame->Messages().size() != messages)
                 return -1;
             return node ? 1 : 0;
         },
         [this]() -> wxWindow* { return m_pFrame; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         nullptr},
    };
    RunWaitTable(m_oServer, m_oClock, cases);
}

} // namespace
} // namespace TARNIX::TEST
