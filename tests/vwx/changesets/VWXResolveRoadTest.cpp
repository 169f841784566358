// The resolve road against the stateful test server, with the program's own connection and
// workspace tree: an update meets the user's edits of a text and a binary file that another
// user changed too, and leaves two pending changesets. The resolve dialog opens on the first
// conflicting item; Save is refused while a conflict is open; the server's side of the text
// and the user's side of the binary file are taken byte for byte; Save integrates and syncs,
// and the next pending changeset opens at once; closing it with No integrates nothing.

#include "vrw/VRWRevisionFixture.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/VWXTestSupport.h"

#include "peer/PeerServer.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROIntegStateBase.h"
#include "vroops/VROSubmitState.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXTextCtrl.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/diff/VWXDiffTextCtrlParent.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/services/VWXEmbeddedMerge.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXChangesetDlgPages.h"
#include "vwxchangesets/VWXChangesetDlgResolveData.h"
#include "vwxchangesets/VWXChangesetDlgTopPane.h"
#include "vwxchangesets/VWXChangesetNodeBases.h"
#include "vwxchangesets/VWXCurrentChangesetItemNodes.h"
#include "vwxchangesets/VWXMyChangesetsNode.h"
#include "vwxchangesets/VWXPendingChangesetNodes.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <tuple>

namespace TARNIX::VWX
{
// The workspace family's and the editors' start-up, as the entry point calls them.
void InstallWorkspaceWindows(VWX::CServices& services);
void InstallEditorsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX
namespace TARNIX::VWM
{
// The merge window the resolve dialog embeds.
void InstallResolveMerge(VWX::CServices& services);
} // namespace TARNIX::VWM

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string U8(const VCM::CString& text)
{
    return std::string(text.utf8_str().data());
}

// Every text a window shows, its children's included.
std::string DialogTexts(wxWindow* window)
{
    std::string out;
    if (dynamic_cast<wxStaticText*>(window) || dynamic_cast<wxTextCtrl*>(window))
        out += window->GetLabel().ToStdString() + "|";
    for (wxWindow* child : window->GetChildren())
        out += DialogTexts(child);
    return out;
}

// What iconv makes of UTF-8 text in another encoding; empty when it fails.
std::string Iconv(const std::string& utf8, const std::string& to, const std::string& folder)
{
    const std::string in = folder + "/iconv-in";
    std::ofstream(in, std::ios::binary | std::ios::trunc) << utf8;
    std::string out;
    if (FILE* pipe = popen(("iconv -f UTF-8 -t " + to + " '" + in + "'").c_str(), "r"))
    {
        char buffer[256];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, got);
        if (pclose(pipe) != 0)
            out.clear();
    }
    return out;
}

// The first window under the window (itself included) of the type, depth first.
template <typename T>
T* FindInside(wxWindow* window)
{
    if (!window)
        return nullptr;
    if (auto* found = dynamic_cast<T*>(window))
        return found;
    for (wxWindow* child : window->GetChildren())
        if (T* found = FindInside<T>(child))
            return found;
    return nullptr;
}

// The item of the changeset that stands for the file at the path; not OK when none does.
VWX::CCurrentChangesetFileItemNodePtr FileItemOf(VWX::CCurrentChangesetNodePtr& changeset,
                                                 const std::string& path)
{
    VWX::CNodePtr child;
    unsigned int pos = 0;
    for (bool more = changeset->GetFirstChildItem(child, pos); more;
         more = changeset->GetNextChildItem(child, pos))
    {
        VWX::CCurrentChangesetFileItemNodePtr found(child);
        VRO::TChangeItem record;
        if (found.IsOk() && found->GetChangeItem(record) &&
            U8(record.m_oPath.GeneratePath()) == path)
            return found;
    }
    return VWX::CCurrentChangesetFileItemNodePtr();
}

// A view that could not save its work before a submit.
class CUnsavedView : public wxPanel, public VWX::IWndDetail
{
public:
    CUnsavedView(wxWindow* parent, VWX::CPerspectivePtr psp)
        : wxPanel(parent), IWndDetail(psp, 0, false)
    {
    }
    wxWindow* GetWxWnd() override { return this; }
    bool OnPreSubmit() override
    {
        ++m_nAsked;
        return false;
    }
    int m_nAsked = 0;
};

// Every box is answered at once: by the answer set for its text, else Yes where it asks and
// OK else; its title and text are kept.
struct TAnswers
{
    TAnswers()
    {
        m_oHook.m_fAnswer = [this](wxDialog* dialog)
        {
            auto* box = dynamic_cast<wxMessageDialog*>(dialog);
            const std::string text = box ? box->GetMessage().ToStdString() : DialogTexts(dialog);
            m_aTold.push_back(dialog->GetTitle().ToStdString() + ": " + text);
            for (const auto& [part, answer] : m_aAnswers)
                if (text.find(part) != std::string::npos)
                    return answer;
            return static_cast<int>(dialog->FindWindow(wxID_YES) ? wxID_YES : wxID_OK);
        };
    }
    std::string Told() const
    {
        std::string out;
        for (const std::string& line : m_aTold)
            out += line + "\n";
        return out;
    }
    CModalHook m_oHook;
    std::vector<std::string> m_aTold;
    std::vector<std::pair<std::string, int>> m_aAnswers;
};

class ResolveRoadTest : public CRevisionFixture
{
protected:
    void SetUp() override
    {
        CRevisionFixture::SetUp();
        TakeLoggedErrors();
        VRM::SetClock(&m_oClock);
        VWX::CApplication& app = wxGetApp();
        app.SetFrame(nullptr);
        ASSERT_TRUE(app.OnInit());
        m_pNodeFrame = new CNodeFrame;
        app.SetFrame(m_pNodeFrame);
        app.SetTopWindow(m_pNodeFrame);
        m_pNodeFrame->SetSize(1100, 800);
        m_pNodeFrame->Show();
        Pump();
        VWX::InstallWorkspaceWindows(VWX::Services());
        VWX::InstallEditorsWindows(VWX::Services());
        VWX::InstallChangesetsWindows(VWX::Services());
        VWM::InstallResolveMerge(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_oModel.AddUser("bob", "hunter2");
        const uint32_t repos = m_oModel.AddRepos("Main");
        ASSERT_EQ(5u, m_oModel.AddStream(repos, "main"));
        m_oModel.AddFileType({"application/generic", "", "*.bin", "b"});
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        m_oModel.AddFileType({"text/utf16", "", "*.u16", "U"});
        Bobs({{"/a.txt", "one\ntwo\nthree\n"}, {"/b.txt", "bee\n"}, {"/c.bin", "\1\2\3"}});
        m_oServer.Start();
        VRO::COptionsConfig().SetUpdatePreviews(false);
    }
    void TearDown() override
    {
        m_pPerspective.reset();
        m_oFresh = VCM::TObjectRef<VRW::CWorkspace>();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        VWX::CApplication& app = wxGetApp();
        Pump();
        app.SetFrame(nullptr);
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        Pump();
        VWX::EmptyServerNodeFactory();
        VRM::SetClock(nullptr);
        CRevisionFixture::TearDown();
    }

    // Bob's changeset of main: adds of new paths, edits of known ones.
    void Bobs(const std::vector<std::pair<std::string, std::string>>& files)
    {
        std::vector<TModelSubmitItem> items;
        for (const auto& [path, content] : files)
        {
            TModelSubmitItem item;
            item.m_strPath = path;
            item.m_strContent = content;
            const std::string extension = path.substr(path.size() - 3);
            item.m_strType = extension == "bin"   ? "application/generic"
                             : extension == "u16" ? "text/utf16"
                                                  : "text/plain";
            if (const auto known = m_oModel.FindFileAt(5, path))
            {
                item.m_eKind = TModelItemKind::EDIT_FILE;
                item.m_nBase = known->m_aRevisions.back().m_nRevision;
            }
            items.push_back(item);
        }
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(5, "bob", "bob's", items, result, why)) << why;
    }

    // Bob deletes the file of main.
    void BobDeletes(const std::string& path)
    {
        TModelSubmitItem item;
        item.m_strPath = path;
        item.m_eKind = TModelItemKind::DELETE_FILE;
        if (const auto known = m_oModel.FindFileAt(5, path))
            item.m_nBase = known->m_aRevisions.back().m_nRevision;
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(5, "bob", "bob's delete", {item}, result, why)) << why;
    }

    VRO::CReposViewProxy* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        m_nConnectionID = entry.GetID();
        m_pOnline = ConnectFirstRepos(entry);
        return m_pOnline ? m_pOnline->GetRepos() : nullptr;
    }

    // A new workspace of main at "<temp>/fresh", not yet updated; its root node.
    // The start of most roads: connected, a workspace made on main and updated, its files on
    // disk and no command left running. Null (with the failure said) when a step fails.
    VRO::CReposViewProxy* StartUpdatedWorkspace()
    {
        VRO::CReposViewProxy* repos = Connect();
        if (!repos)
        {
            ADD_FAILURE() << "not connected";
            return nullptr;
        }
        m_oRoot = NewWorkspace(repos);
        if (!m_oRoot.IsOk())
        {
            ADD_FAILURE() << "no workspace made";
            return nullptr;
        }
        Update(m_oRoot);
        if (!WaitUntil([&]
                       { return Read("c.bin") == "\1\2\3" && !wxGetApp().HaveCommandWorkers(); }))
        {
            ADD_FAILURE() << "the update did not end with the files on disk";
            return nullptr;
        }
        return repos;
    }
    VWX::CNodePtr NewWorkspace(VRO::CReposViewProxy* repos)
    {
        m_strFresh = m_tRoots.Sub("fresh");
        ::mkdir(m_strFresh.c_str(), 0777);
        VDB::TMappingRecord definition;
        definition.ConnectionID = m_nConnectionID;
        definition.ReposID = repos->GetID();
        definition.StreamID = 5;
        definition.Stream = L"main";
        VCM::CArray<VCM::CFilePath> sources, roots;
        sources.Add(VCM::CFilePath());
        roots.Add(PathOf(m_strFresh));
        definition.SetMultiPathEntries(sources, roots);
        definition.Path = roots[0].GeneratePath();
        {
            VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
            VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
            VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, &txn);
            it.Add(&definition);
            it.Close();
            txn.Commit();
        }
        VRW::CWorkspaceEnum* list = repos->GetWorkspaceEnum();
        if (list && list->Initialise())
            m_oFresh = list->GetWorkspaceByID(definition.ID);
        if (!m_oFresh.IsOk())
        {
            ADD_FAILURE() << "the repository's list has no such workspace";
            return VWX::CNodePtr();
        }
        VRW::CWorkspacePtr attached(m_oFresh.GetObject());
        VRW::CWSDatabase& db = *m_oFresh.GetObject()->GetDB();
        {
            VDB::CTransaction txn(db.GetDB(), 60000);
            VDB::CIterator<VDB::TReposConfigRecord> config(&db.GetConfigTable(), 0, &txn);
            VDB::TReposConfigRecord record;
            EXPECT_TRUE(config.GetFirst(&record, true));
            record.NextChangeRef = 10;
            VRW::SetConfigProperty16(record, VRW::WSCONFIG_MIME_VERSION,
                                     m_oModel.GetFileTypeVersion());
            config.Update(&record);
            VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
            for (const auto& [name, flags, pattern] :
                 {std::tuple<const wchar_t*, const wchar_t*, const wchar_t*>{L"application/generic",
                                                                             L"b", L"*.bin"},
                  {L"text/plain", L"ud", L"*.txt"},
                  {L"text/utf16", L"U", L"*.u16"}})
            {
                VDB::TMIMERecord type;
                type.Type = name;
                type.Flags = flags;
                type.Filters = pattern;
                types.Add(&type);
            }
            config.Close();
            types.Close();
            txn.Commit();
        }
        db.FlushStreamCache();
        db.ClearMIMEEntries();
        if (!m_pOnline)
            return VWX::CNodePtr();
        m_pOnline->GetMappingNode(m_oFresh);
        VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
        return factory ? factory->GetMappingRootNode() : VWX::CNodePtr();
    }
    VRW::CWorkspace& Fresh() { return *m_oFresh.GetObject(); }
    VWX::CPerspectivePtr Perspective()
    {
        if (!m_pPerspective)
        {
            m_pPerspective = std::make_unique<CTestPerspective>(m_pNodeFrame);
            m_pPerspective->SetSize(1000, 700);
            // The display panel the perspective shows its windows in.
            m_pPerspective->RefreshWnd();
        }
        return VWX::CPerspectivePtr(m_pPerspective.get());
    }
    // The update of the workspace from its root node (a background task).
    void Update(VWX::CNodePtr root) { root->OnTreeCmd(20102, Perspective()); }
    bool NoPending()
    {
        VCM::TObjectInvokeRef<VRW::CChangeEnum> pending = Fresh().GetPendingChanges();
        return pending.IsOk() && !pending->GetFirst();
    }
    VWX::CChangesetDlg* Shown()
    {
        return m_pPerspective ? dynamic_cast<VWX::CChangesetDlg*>(m_pPerspective->GetDisplayIWnd())
                              : nullptr;
    }
    VWX::CChangesetDlgResolveData* ShownData()
    {
        VWX::CChangesetDlg* dlg = Shown();
        return dlg ? dynamic_cast<VWX::CChangesetDlgResolveData*>(dlg->GetData()) : nullptr;
    }
    std::string Read(const std::string& name) const { return FileBytes(m_strFresh + "/" + name); }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_strFresh + "/" + name, std::ios::binary | std::ios::trunc) << text;
    }
    void CheckOut(const std::string& name)
    {
        VRW::CWorkspacePtr attached(m_oFresh.GetObject());
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Fresh().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        VCM::CFilePath path;
        path.Parse(Wide("/" + name));
        ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                      VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    // The rows of the dialog's list by path.
    std::map<std::string, VWX::CPendingChangesetItemNodePtr> Rows(VWX::CChangesetDlg* dlg)
    {
        std::map<std::string, VWX::CPendingChangesetItemNodePtr> rows;
        VWX::CListView* list = dlg->GetTopPane()->GetRHS();
        for (long row = 0; list && row < list->GetItemCount(); ++row)
        {
            VWX::CPendingChangesetItemNodePtr item(list->GetItemNode(row));
            if (item.IsOk())
                rows[U8(item->GetItem().m_oPath.GeneratePath())] = item;
        }
        return rows;
    }
    // The user's edits of a.txt, c.bin and b.txt against bob's two changesets; the update
    // leaves both pending and opens the first.
    void MeetConflicts(TAnswers& boxes)
    {
        VRO::CReposViewProxy* repos = Connect();
        ASSERT_NE(repos, nullptr);
        m_oRoot = NewWorkspace(repos);
        ASSERT_TRUE(m_oRoot.IsOk());
        Update(m_oRoot);
        ASSERT_TRUE(WaitUntil(
            [&] { return Read("c.bin") == "\1\2\3" && !wxGetApp().HaveCommandWorkers(); }))
            << boxes.Told();
        Pump(10);
        CheckOut("a.txt");
        Write("a.txt", "one, mine\ntwo\nthree\n");
        CheckOut("c.bin");
        Write("c.bin", std::string("\7\0\7", 3));
        CheckOut("b.txt");
        Write("b.txt", "bee, mine\n");
        Bobs({{"/a.txt", "one, bob's\ntwo\nthree\n"}, {"/c.bin", "\4\5\6"}});
        Bobs({{"/b.txt", "bee, bob's\n"}});
        Update(m_oRoot);
        ASSERT_TRUE(WaitUntil([&] { return ShownData() != nullptr; })) << boxes.Told();
        Pump(10);
        Shown()->SetSize(wxRect(wxPoint(0, 0), m_pPerspective->GetClientSize()));
        Pump(10);
    }
    // Selects the row of the path in the dialog's list, as a click does, and shows its window.
    void Select(VWX::CChangesetDlg* dlg, const std::string& path)
    {
        VWX::CListView* list = dlg->GetTopPane()->GetRHS();
        for (long row = 0; row < list->GetItemCount(); ++row)
        {
            VWX::CPendingChangesetItemNodePtr item(list->GetItemNode(row));
            const bool chosen = item.IsOk() && U8(item->GetItem().m_oPath.GeneratePath()) == path;
            list->SetItemState(row, chosen ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            if (chosen)
                dlg->OnSingleItemSelected(VWX::CNodePtr(item), true);
        }
        Pump(5);
    }
    void Save(VWX::CChangesetDlg* dlg)
    {
        wxCommandEvent save(wxEVT_MENU, VWX::CChangesetDlg::ID_SAVE);
        dlg->GetEventHandler()->ProcessEvent(save);
    }
    std::string Merged(VWX::CChangesetDlgResolveData* data, VWX::CPendingChangesetItemNodePtr item)
    {
        VCM::CString file;
        EXPECT_TRUE(data->GetIntegState()->GetMergeTempPath(item->GetItemNo(), file));
        return FileBytes(U8(file));
    }

    CNodeFrame* m_pNodeFrame = nullptr;
    CTestClock m_oClock;
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    unsigned int m_nConnectionID = 0;
    VWX::CReposNodeFactory* m_pOnline = nullptr;
    std::string m_strFresh;
    VCM::TObjectRef<VRW::CWorkspace> m_oFresh;
    VWX::CNodePtr m_oRoot;
    std::unique_ptr<CTestPerspective> m_pPerspective;
};

TEST_P(ResolveRoadTest, ConflictsAreResolvedItemByItemAndTheNextPendingChangesetFollows)
{
    TAnswers boxes;
    ASSERT_NO_FATAL_FAILURE(MeetConflicts(boxes));
    VWX::CChangesetDlg* dlg = Shown();
    VWX::CChangesetDlgResolveData* data = ShownData();
    ASSERT_TRUE(data->IsPrepared()) << boxes.Told();
    const VCM::CString first = data->GetChangeset().m_strChangeID;
    {
        // The tree's pending changesets: two, only the first offers Integrate, neither a
        // merge, so neither is deleted.
        VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
        VWX::CPendingChangesetsNodePtr pending = factory->GetPendingChangesetsNode();
        ASSERT_TRUE(pending.IsOk());
        pending->Refresh(0, true, false);
        EXPECT_EQ(U8(pending->GetTreeTxt()), "Pending Changesets (2)");
        VWX::CNodePtr child;
        unsigned int pos = 0;
        std::vector<bool> integrate;
        for (bool more = pending->GetFirstChildItem(child, pos); more;
             more = pending->GetNextChildItem(child, pos))
        {
            EXPECT_FALSE(child->OnTreeUpdateUI(20166));
            integrate.push_back(child->OnTreeUpdateUI(20131));
        }
        EXPECT_EQ(integrate, (std::vector<bool>{true, false}));
    }

    // Both conflicts listed, the dialog on the first of them.
    auto rows = Rows(dlg);
    ASSERT_EQ(rows.count("/a.txt"), 1u);
    ASSERT_EQ(rows.count("/c.bin"), 1u);
    EXPECT_TRUE(rows["/a.txt"]->HasConflicts());
    EXPECT_TRUE(rows["/c.bin"]->HasConflicts());
    EXPECT_EQ(rows["/a.txt"]->GetTreeImage(false), static_cast<VWX::EImageId>(6));
    EXPECT_EQ(U8(rows["/a.txt"]->GetListColTxt(1)), "Conflict Edit");
    VWX::CPendingChangesetItemNodePtr current(dlg->GetCurrentItemNode());
    ASSERT_TRUE(current.IsOk());
    EXPECT_TRUE(current->HasConflicts());
    EXPECT_EQ(CutShort(dlg), "");
    Screenshot(dlg, "resolve-first-conflict");
    // Each conflict's own window. The sash dragged low first: the merge tool coming into the
    // lower pane moves it up as far as its tools, panes and scroll bars need.
    if (wxSplitterWindow* splitter = dlg->GetSplitter(); splitter && splitter->IsSplit())
    {
        // Dragged as far down as it goes, the lower pane keeps the room of its scroll bars:
        // the toolkit reports nothing laid out below its least size.
        CCapturedStderr captured(
            (wxFileName::GetTempDir() +
             wxString::Format(L"/resolve-sash-stderr-%d.txt", static_cast<int>(::getpid())))
                .utf8_string());
        splitter->SetSashPosition(splitter->GetClientSize().GetHeight() - 10);
        Pump(6);
        SettleScreen();
        captured.Restore();
        EXPECT_GE(splitter->GetWindow2()->GetSize().GetHeight(), 40);
        const std::vector<std::string> complaints = captured.GtkComplaints();
        EXPECT_TRUE(complaints.empty())
            << complaints.size()
            << " lines, the first: " << (complaints.empty() ? "" : complaints.front());
    }
    for (const char* path : {"/a.txt", "/c.bin"})
    {
        Select(dlg, path);
        EXPECT_NE(dlg->GetBottomPane(), data->GetNULLWnd()) << path;
        if (path[1] == 'a')
        {
            wxWindow* merge = dlg->GetBottomPane();
            Pump(6);
            EXPECT_GT(merge->GetMinSize().GetHeight(), 100);
            EXPECT_GE(merge->GetSize().GetHeight(), merge->GetMinSize().GetHeight());
        }
        Screenshot(dlg, std::string("resolve-unresolved-") + (path[1] == 'a' ? "text" : "binary"));
    }
    // The original change: the command opens its window, selecting an item again shows that
    // item's change in its place, and the command once more closes it.
    auto originals = []
    {
        int count = 0;
        for (wxWindow* window : wxTopLevelWindows)
            count += dynamic_cast<VWX::CFloatingFrame*>(window) && !window->IsBeingDeleted();
        return count;
    };
    Select(dlg, "/a.txt");
    const int frames = originals();
    wxCommandEvent original(wxEVT_MENU, VWX::CChangesetDlg::ID_VIEW_ORIGINAL);
    dlg->GetEventHandler()->ProcessEvent(original);
    Pump(3);
    EXPECT_EQ(originals(), frames + 1);
    wxWindow* shown = data->OriginalChangeWindow();
    ASSERT_NE(shown, nullptr);
    const wxWindowID firstID = shown->GetId();
    Screenshot(shown, "resolve-original-change");
    Select(dlg, "/a.txt");
    Pump(3);
    ASSERT_NE(data->OriginalChangeWindow(), nullptr);
    EXPECT_NE(data->OriginalChangeWindow()->GetId(), firstID) << "shown anew for the selection";
    EXPECT_EQ(originals(), frames + 1) << "in place of the first";
    dlg->GetEventHandler()->ProcessEvent(original);
    Pump(3);
    EXPECT_EQ(data->OriginalChangeWindow(), nullptr);
    EXPECT_EQ(originals(), frames) << "the command closes it again";

    // Save while conflicts are open: told, nothing integrated.
    boxes.m_aTold.clear();
    Save(dlg);
    Pump();
    EXPECT_NE(boxes.Told().find("The following files have unresolved conflicts:\n\t/"),
              std::string::npos)
        << boxes.Told();
    EXPECT_NE(boxes.Told().find("\t/a.txt"), std::string::npos) << boxes.Told();
    EXPECT_NE(boxes.Told().find("\t/c.bin"), std::string::npos) << "a binary conflict counts";
    EXPECT_NE(boxes.Told().find("All conflicts must be resolved for integration to continue."),
              std::string::npos);
    EXPECT_EQ(Read("a.txt"), "one, mine\ntwo\nthree\n");

    // The server's side of the text, the user's side of the binary file.
    EXPECT_TRUE(rows["/a.txt"]->OnTreeUpdateUI(20179));
    rows["/a.txt"]->OnTreeCmd(20179, Perspective());
    EXPECT_EQ(Merged(data, rows["/a.txt"]), "one, bob's\ntwo\nthree\n");
    rows["/c.bin"]->OnTreeCmd(20180, Perspective());
    EXPECT_EQ(Merged(data, rows["/c.bin"]), std::string("\7\0\7", 3));
    EXPECT_FALSE(rows["/a.txt"]->HasConflicts());
    EXPECT_FALSE(rows["/c.bin"]->HasConflicts());
    EXPECT_EQ(rows["/a.txt"]->GetTreeImage(false), static_cast<VWX::EImageId>(7));
    for (const char* path : {"/a.txt", "/c.bin"})
    {
        Select(dlg, path);
        Screenshot(dlg, std::string("resolve-resolved-") + (path[1] == 'a' ? "text" : "binary"));
    }
    // The resolved text: the local revision against the merged file.
    Select(dlg, "/a.txt");
    EXPECT_NE(dlg->GetBottomPane(), data->GetNULLWnd());

    // Save: integrated and synchronised; the next pending changeset opens.
    boxes.m_aTold.clear();
    Save(dlg);
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            VWX::CChangesetDlgResolveData* next = ShownData();
            return next && !(next->GetChangeset().m_strChangeID == first) && next->IsPrepared();
        }))
        << boxes.Told();
    Pump(5);
    EXPECT_EQ(Read("a.txt"), "one, bob's\ntwo\nthree\n");
    EXPECT_EQ(Read("c.bin"), std::string("\7\0\7", 3));
    EXPECT_EQ(Read("b.txt"), "bee, mine\n");

    // The second: the user's side of b.txt.
    dlg = Shown();
    data = ShownData();
    Shown()->SetSize(wxRect(wxPoint(0, 0), m_pPerspective->GetClientSize()));
    Pump(5);
    Screenshot(dlg, "resolve-next-pending");
    VWX::CPendingChangesetItemNodePtr bee(dlg->GetCurrentItemNode());
    ASSERT_TRUE(bee.IsOk());
    EXPECT_EQ(U8(bee->GetItem().m_oPath.GeneratePath()), "/b.txt");
    bee->OnTreeCmd(20180, Perspective());
    Save(dlg);
    ASSERT_TRUE(WaitUntil(
        [&] { return Shown() == nullptr && NoPending() && !wxGetApp().HaveCommandWorkers(); }))
        << boxes.Told();
    Pump(5);
    EXPECT_EQ(Read("b.txt"), "bee, mine\n");
    EXPECT_EQ(Read("a.txt"), "one, bob's\ntwo\nthree\n");
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

// The second pending changeset opened and saved while the first still waits: nothing of it is
// integrated, the log names the changeset that comes first, and both stay pending with the
// user's bytes on disk.
TEST_P(ResolveRoadTest, SavingALaterPendingChangesetIsRefusedNamingTheFirst)
{
    TAnswers boxes;
    ASSERT_NO_FATAL_FAILURE(MeetConflicts(boxes));
    const VCM::CString first = ShownData()->GetChangeset().m_strChangeID;
    VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
    VCM::TObjectInvokeRef<VRW::CChangeEnum> pending = Fresh().GetPendingChanges();
    ASSERT_TRUE(pending.IsOk() && pending->GetFirst() && pending->GetNext());
    const VCM::CString second = pending->GetChange()->m_strChangeID;
    VWX::CNodePtr node = factory->GetPendingChangesetNode(*pending->GetChange(), nullptr, true);
    ASSERT_TRUE(node.IsOk());
    Perspective()->OpenWindow(node, 0, 0);
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            VWX::CChangesetDlgResolveData* data = ShownData();
            return data && data->GetChangeset().m_strChangeID == second && data->IsPrepared();
        }))
        << boxes.Told();
    VWX::CChangesetDlg* dlg = Shown();
    dlg->SetSize(wxRect(wxPoint(0, 0), m_pPerspective->GetClientSize()));
    Pump(5);
    auto rows = Rows(dlg);
    ASSERT_EQ(rows.count("/b.txt"), 1u);
    rows["/b.txt"]->OnTreeCmd(20180, Perspective());

    const size_t before = m_pNodeFrame->Messages().size();
    Save(dlg);
    const std::string told = "'" + U8(second) + "' cannot be integrated yet: the pending " +
                             "changeset '" + U8(first) + "' comes before it";
    const auto refused = [&]
    {
        const std::vector<std::string> messages = m_pNodeFrame->Messages();
        for (size_t i = before; i < messages.size(); ++i)
            if (messages[i].find("E0957") != std::string::npos &&
                messages[i].find(told) != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil([&] { return refused() && !wxGetApp().HaveCommandWorkers(); }))
        << boxes.Told();
    Pump(5);
    EXPECT_EQ(Shown(), dlg) << "the window stays open";
    Screenshot(dlg, "resolve-later-refused");
    pending = Fresh().GetPendingChanges();
    ASSERT_TRUE(pending.IsOk() && pending->GetFirst());
    EXPECT_EQ(U8(pending->GetChange()->m_strChangeID), U8(first));
    ASSERT_TRUE(pending->GetNext());
    EXPECT_EQ(U8(pending->GetChange()->m_strChangeID), U8(second));
    EXPECT_EQ(Read("a.txt"), "one, mine\ntwo\nthree\n");
    EXPECT_EQ(Read("b.txt"), "bee, mine\n");
}

// Closing with unsaved resolutions asks: Cancel keeps the dialog, No closes it and integrates
// nothing (the changeset stays pending, the user's bytes on disk).
TEST_P(ResolveRoadTest, TheCloseQuestionsCancelKeepsAndNoIntegratesNothing)
{
    TAnswers boxes;
    ASSERT_NO_FATAL_FAILURE(MeetConflicts(boxes));
    VWX::CChangesetDlg* dlg = Shown();
    auto rows = Rows(dlg);
    ASSERT_EQ(rows.count("/a.txt"), 1u);
    rows["/a.txt"]->OnTreeCmd(20179, Perspective());

    boxes.m_aAnswers = {{"Do you want to save these changes?", wxID_CANCEL}};
    boxes.m_aTold.clear();
    EXPECT_FALSE(dlg->DoClose(true));
    EXPECT_NE(boxes.Told().find("Save Changes: Do you want to save these changes?"),
              std::string::npos)
        << boxes.Told();
    EXPECT_EQ(Shown(), dlg);

    boxes.m_aAnswers = {{"Do you want to save these changes?", wxID_NO}};
    EXPECT_TRUE(dlg->DoClose(true));
    m_pPerspective->CloseWindow(dlg);
    Pump(5);
    EXPECT_FALSE(NoPending());
    EXPECT_EQ(Read("a.txt"), "one, mine\ntwo\nthree\n");
    EXPECT_EQ(Read("c.bin"), std::string("\7\0\7", 3));
}

// Closing with "Yes, save" saves and closes: the changeset is integrated, and the next pending
// changeset is not opened on this road (that is Save's own going on).
TEST_P(ResolveRoadTest, YesOnCloseSavesAndClosesWithoutOpeningTheNext)
{
    TAnswers boxes;
    ASSERT_NO_FATAL_FAILURE(MeetConflicts(boxes));
    VWX::CChangesetDlg* dlg = Shown();
    auto rows = Rows(dlg);
    ASSERT_EQ(rows.count("/a.txt"), 1u);
    ASSERT_EQ(rows.count("/c.bin"), 1u);
    rows["/a.txt"]->OnTreeCmd(20179, Perspective());
    rows["/c.bin"]->OnTreeCmd(20180, Perspective());
    boxes.m_aAnswers = {{"Do you want to save these changes?", wxID_YES}};
    boxes.m_aTold.clear();
    EXPECT_FALSE(dlg->DoClose(true)); // kept until the save is done
    ASSERT_TRUE(WaitUntil([&] { return Shown() == nullptr && !wxGetApp().HaveCommandWorkers(); }))
        << boxes.Told();
    Pump(10);
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_FALSE(NoPending()); // the second pending changeset waits for the next update
    EXPECT_EQ(Read("a.txt"), "one, bob's\ntwo\nthree\n");
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

// Typing into a read-only file of the workspace and answering Yes checks it out and commits the
// check-out as it stands: it goes to the server at once, nothing waits in the queue.
TEST_P(ResolveRoadTest, ACheckOutByTypingGoesToTheServerAtOnce)
{
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_oRoot = NewWorkspace(repos);
    ASSERT_TRUE(m_oRoot.IsOk());
    Update(m_oRoot);
    ASSERT_TRUE(WaitUntil([&] { return !wxGetApp().HaveCommandWorkers(); }));
    Pump(5);
    ASSERT_EQ(Read("b.txt"), "bee\n");
    const std::string disk = m_strFresh + "/b.txt";
    const auto writable = [&disk]
    {
        struct stat info
        {
        };
        return ::stat(disk.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
    };
    ASSERT_FALSE(writable()) << "read-only until checked out";
    VDB::TMIMERecord type;
    type.Type = L"text/plain";
    type.Flags = L"u";
    VCM::CFilePath path;
    path.Parse(L"/b.txt");
    // The editor as the program opens a workspace file, through the editors' maker.
    VWX::TEditorRequest request;
    request.m_pParent = m_pNodeFrame;
    request.m_pProxy = repos->GetConnection();
    request.m_strTitle = L"b.txt";
    request.m_strTip = Wide(disk);
    request.m_pType = &type;
    request.m_bFlag = true;
    request.m_oWorkspace = m_oFresh;
    request.m_oPath = path;
    ASSERT_TRUE(VWX::Services().Get<VWX::CViewMakers>().m_fEditor);
    VWX::IWndDetail* editor = VWX::Services().Get<VWX::CViewMakers>().m_fEditor(request);
    ASSERT_NE(editor, nullptr);
    wxWindow* wnd = editor->GetWxWnd();
    wnd->SetSize(600, 300);
    Pump();
    wxStyledTextCtrl* ctrl = nullptr;
    std::function<void(wxWindow*)> walk = [&](wxWindow* parent)
    {
        for (wxWindow* child : parent->GetChildren())
        {
            if (auto* found = dynamic_cast<wxStyledTextCtrl*>(child); found && !ctrl)
                ctrl = found;
            walk(child);
        }
    };
    walk(wnd);
    ASSERT_NE(ctrl, nullptr);
    ASSERT_TRUE(ctrl->GetReadOnly());
    CModalHook hook;
    std::vector<std::string> asked;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        asked.push_back(BoxText(dialog));
        return static_cast<int>(wxID_YES);
    };
    ctrl->SetFocus();
    Pump();
    wxUIActionSimulator().Char('x');
    ASSERT_TRUE(PumpUntil([&] { return !ctrl->GetReadOnly(); })) << ::testing::PrintToString(asked);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(PumpUntil([&] { return ctrl->GetText() == L"xbee\n"; })) << "the letter lands";
    EXPECT_TRUE(writable());
    // Committed with sending on: the change-item queue of the workspace holds nothing.
    VRW::CWorkspacePtr attached(m_oFresh.GetObject());
    VDB::CTransaction txn(Fresh().GetDB()->GetDB(), 60000);
    VDB::CIterator<VDB::TChangeItemActionRecord> queued(
        &Fresh().GetDB()->GetChangeItemActionTable(), 0, &txn);
    VDB::TChangeItemActionRecord row;
    EXPECT_FALSE(queued.GetFirst(&row)) << "a queued action of change " << row.ChangeID;
    queued.Close();
    txn.Abort();
    wnd->Destroy();
    Pump();
}

// The local changesets of the workspace: the default one holds the user's check-outs; the
// file's submit reverts its unchanged neighbour after asking and opens the submit dialog
// with the file chosen.
TEST_P(ResolveRoadTest, LocalChangesetsListTheEditsAndTheFileSubmitOpensTheDialog)
{
    TAnswers boxes;
    // A file's Submit is offered to a user who may write (0x80).
    for (const TModelRepos& one : m_oModel.GetRepositories())
        m_oModel.SetReposAccess(one.m_nID, 0x182);
    VRO::CReposViewProxy* repos = StartUpdatedWorkspace();
    ASSERT_NE(repos, nullptr);
    Pump(10);
    CheckOut("a.txt");
    Write("a.txt", "one, mine\ntwo\nthree\n");
    CheckOut("b.txt");

    VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
    VWX::CMyChangesetsNodePtr mine = factory->GetMyChangesetsNode();
    ASSERT_TRUE(mine.IsOk());
    mine->Refresh(0, true, false);
    EXPECT_EQ(U8(mine->GetTreeTxt()), "Local Changesets (2)");
    EXPECT_TRUE(mine->IsBold());
    VWX::CNodePtr child;
    unsigned int pos = 0;
    ASSERT_TRUE(mine->GetFirstChildItem(child, pos));
    VWX::CCurrentChangesetNodePtr changeset(child);
    ASSERT_TRUE(changeset.IsOk());
    changeset->Refresh(0, true, false);
    EXPECT_EQ(U8(changeset->GetTreeTxt()), "[Default] (2)");
    EXPECT_EQ(U8(changeset->GetStatusText()), "2 File Edit");
    EXPECT_FALSE(changeset->OnTreeUpdateUI(20116)) << "already the default";
    EXPECT_TRUE(changeset->OnTreeUpdateUI(20115)) << "online";

    // The item of a.txt stands for the workspace's file node and forwards its submit.
    VWX::CCurrentChangesetFileItemNodePtr item = FileItemOf(changeset, "/a.txt");
    ASSERT_TRUE(item.IsOk());
    EXPECT_EQ(U8(item->GetListColTxt(0)), "/a.txt");
    EXPECT_EQ(item->GetTreeImage(false), static_cast<VWX::EImageId>(16));
    ASSERT_TRUE(item->GetLinkNode().IsOk());
    EXPECT_EQ(item->GetLinkNode()->GetType(), VWX::NODE_MAPPING_FILE);
    EXPECT_TRUE(item->OnTreeUpdateUI(20115));
    boxes.m_aTold.clear();
    boxes.m_aAnswers = {{"which is unchanged?", wxID_YES}};
    item->OnTreeCmd(20115, Perspective());
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            VWX::CChangesetDlg* dlg = Shown();
            return dlg && dlg->GetData()->GetAction() == VWX::CSDLG_SUBMIT;
        }))
        << boxes.Told();
    EXPECT_NE(boxes.Told().find("Are you sure you want to revert '/b.txt' which is unchanged?"),
              std::string::npos)
        << boxes.Told();
    const VCM::CArray<unsigned int>& chosen = Shown()->GetData()->GetSelectFileIDs();
    ASSERT_EQ(chosen.GetSize(), 1);
    EXPECT_EQ(chosen[0], item->GetFileID());
    EXPECT_EQ(Read("a.txt"), "one, mine\ntwo\nthree\n") << "an edited file keeps its bytes";
    mine->Refresh(0, true, false);
    EXPECT_EQ(U8(mine->GetTreeTxt()), "Local Changesets (1)");
    Shown()->SetSize(wxRect(wxPoint(0, 0), m_pPerspective->GetClientSize()));
    Pump(5);
    Screenshot(Shown(), "file-submit-dialog");
}

// Check Consistency from the Submit window compares the workspace itself and records what it
// finds in the window's changeset: a new file on disk, found through the wizard's pages and
// added with Finish, is an item of that changeset.
TEST_P(ResolveRoadTest, CheckConsistencyFromTheSubmitWindowAddsANewFileToItsChangeset)
{
    TAnswers boxes;
    VRO::CReposViewProxy* repos = StartUpdatedWorkspace();
    ASSERT_NE(repos, nullptr);
    Pump(10);
    CheckOut("a.txt");
    Write("a.txt", "one, mine\ntwo\nthree\n");
    Write("new.txt", "new\n");
    VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
    VWX::CMyChangesetsNodePtr mine = factory->GetMyChangesetsNode();
    ASSERT_TRUE(mine.IsOk());
    mine->Refresh(0, true, false);
    VWX::CNodePtr child;
    unsigned int pos = 0;
    ASSERT_TRUE(mine->GetFirstChildItem(child, pos));
    VWX::CCurrentChangesetNodePtr changeset(child);
    ASSERT_TRUE(changeset.IsOk());
    changeset->OnTreeCmd(20115, Perspective());
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            VWX::CChangesetDlg* dlg = Shown();
            return dlg && dlg->GetData()->GetAction() == VWX::CSDLG_SUBMIT;
        }))
        << boxes.Told();
    VWX::CChangesetDlg* dlg = Shown();
    const VCM::CString changeID = dlg->GetData()->GetChangeset().m_strChangeID;
    {
        wxUpdateUIEvent update(20134);
        dlg->GetEventHandler()->ProcessEvent(update);
        ASSERT_TRUE(update.GetEnabled());
    }
    std::vector<std::string> titles, rows;
    size_t toldBefore = boxes.m_aTold.size();
    bool closed = false;
    const auto answer = boxes.m_oHook.m_fAnswer;
    boxes.m_oHook.m_fAnswer = [&answer](wxDialog* dialog)
    { return dynamic_cast<VWX::CWizard*>(dialog) ? static_cast<int>(wxID_NONE) : answer(dialog); };
    boxes.m_oHook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<VWX::CWizard*>(dialog);
        if (!wizard)
            return;
        const auto press = [&](wxButton* button)
        {
            button->SetFocus();
            Pump();
            wxUIActionSimulator().Char(WXK_SPACE);
            Pump(3);
        };
        VWX::CWizardPage* welcome = wizard->GetCurrentPage();
        ASSERT_NE(welcome, nullptr);
        // New files are looked for too.
        auto* lookForNew = dynamic_cast<wxCheckBox*>(welcome->FindWindow(XRCID("chkNew")));
        ASSERT_NE(lookForNew, nullptr);
        if (!lookForNew->GetValue())
        {
            lookForNew->SetFocus();
            Pump();
            wxUIActionSimulator().Char(WXK_SPACE);
            Pump(3);
        }
        EXPECT_TRUE(lookForNew->GetValue());
        press(wizard->GetNextButton());
        // The comparison runs in the background; the wizard moves on when it is done, or says
        // why it cannot.
        ASSERT_TRUE(WaitUntil(
            [&]
            { return wizard->GetCurrentPage() != welcome || boxes.m_aTold.size() > toldBefore; },
            60));
        ASSERT_EQ(boxes.m_aTold.size(), toldBefore) << boxes.Told();
        for (int step = 0; step < 10 && wizard->GetCurrentPage(); ++step)
        {
            VWX::CWizardPage* page = wizard->GetCurrentPage();
            titles.push_back(U8(page->GetPageTitle()));
            std::vector<wxWindow*> pending{page};
            while (!pending.empty())
            {
                wxWindow* at = pending.back();
                pending.pop_back();
                if (auto* list = dynamic_cast<VWX::CListView*>(at))
                    for (long i = 0; i < list->GetItemCount(); ++i)
                        rows.push_back(U8(list->GetItemText(i, 0)));
                for (wxWindow* window : at->GetChildren())
                    pending.push_back(window);
            }
            if (step == 0)
            {
                SettleScreen(200);
                Screenshot(wizard, "submit-consistency-new-files");
            }
            if (!page->HasNext())
                break;
            press(wizard->GetNextButton());
        }
        press(wizard->GetFinishButton());
        closed = WaitUntil([&] { return !wizard->IsModal(); }, 60);
        if (wizard->IsModal())
            wizard->EndModal(wxID_CANCEL);
    };
    wxCommandEvent check(wxEVT_MENU, 20134);
    dlg->GetEventHandler()->ProcessEvent(check);
    boxes.m_oHook.m_fAction = nullptr;
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "New Files");
    EXPECT_EQ(titles.back(), "Completing the Consistency Check Wizard");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "/new.txt"), rows.end())
        << ::testing::PrintToString(rows);
    EXPECT_TRUE(closed) << boxes.Told();
    EXPECT_EQ(boxes.m_aTold.size(), toldBefore) << boxes.Told();
    // The add is an item of the window's changeset.
    VRW::CWorkspacePtr attached(m_oFresh.GetObject());
    VRW::CWSDatabase& db = *Fresh().GetDB();
    unsigned int id = 0;
    {
        VDB::CIterator<VDB::TChangeRecord> it(&db.GetLocalChangeTable(), 0, nullptr);
        VDB::TChangeRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            if (row.ChangeID == changeID)
                id = row.ID;
    }
    ASSERT_NE(id, 0u) << U8(changeID);
    std::vector<std::string> items;
    {
        VDB::CIterator<VDB::TChangeItemRecord> it(&db.GetLocalChangeItemTable(), 0, nullptr);
        VDB::TChangeItemRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            items.push_back(U8(row.Path.GeneratePath()) + (row.ChangeID == id ? "" : " elsewhere"));
    }
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"/a.txt", "/new.txt"}));
}

// With "FetchAllChanges" off the local changeset lists at most "FetchChangeCountInt" items:
// 300 added files are all listed without a word, 1,200 give 500 nodes and the warning.
TEST_P(ResolveRoadTest, TheDisplayLimitListsAtMostTheFetchCountAndSaysSo)
{
    VRO::CReposViewProxy* repos = StartUpdatedWorkspace();
    ASSERT_NE(repos, nullptr);
    Pump(10);
    // Each options object writes when it goes.
    VRO::COptionsConfig().SetFetchAllChanges(false);
    VRO::COptionsConfig().SetFetchChangeCount(500);
    VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
    ASSERT_NE(factory, nullptr);
    int added = 0;
    auto add = [&](int upTo)
    {
        VRW::CWorkspacePtr attached(m_oFresh.GetObject());
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Fresh().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        for (; added < upTo; ++added)
        {
            const std::string name = "new" + std::to_string(added) + ".txt";
            Write(name, "n\n");
            VCM::CFilePath path;
            path.Parse(Wide("/" + name));
            ASSERT_EQ(0u,
                      proxy->AddFile(path, false, nullptr, false, VCM::CString(), VCM::CString()));
        }
        ASSERT_EQ(0, proxy->Commit());
    };
    struct TCase
    {
        int items;
        int listed;
        bool warned;
    };
    for (const TCase& c : {TCase{300, 300, false}, TCase{1200, 500, true}})
    {
        ASSERT_NO_FATAL_FAILURE(add(c.items));
        VWX::CMyChangesetsNodePtr mine = factory->GetMyChangesetsNode();
        ASSERT_TRUE(mine.IsOk());
        mine->Refresh(0, true, false);
        VWX::CNodePtr child;
        unsigned int pos = 0;
        ASSERT_TRUE(mine->GetFirstChildItem(child, pos));
        VWX::CCurrentChangesetNodePtr changeset(child);
        ASSERT_TRUE(changeset.IsOk());
        changeset->Refresh(0, true, false);
        EXPECT_EQ(changeset->GetChildren().GetSize(), c.listed) << c.items;
        std::string told;
        for (const std::string& line : m_pNodeFrame->Messages())
            told += line + "\n";
        EXPECT_EQ(told.find("Changeset item display limited to 500 items rather than 1200") !=
                      std::string::npos,
                  c.warned)
            << told;
    }
    VRO::COptionsConfig().SetFetchAllChanges(true);
}

// The local changeset's menu with its "Advanced" sub-menu, and Revert Unchanged Files: a task
// that asks nothing, takes the unchanged check-out back and leaves the edited file's bytes.
TEST_P(ResolveRoadTest, RevertUnchangedTakesOnlyTheUnchangedFilesBack)
{
    TAnswers boxes;
    VRO::CReposViewProxy* repos = StartUpdatedWorkspace();
    ASSERT_NE(repos, nullptr);
    Pump(10);
    const std::string base = Read("a.txt");
    CheckOut("a.txt");
    Write("a.txt", "one, mine\ntwo\nthree\n");
    CheckOut("b.txt");
    CheckOut("c.bin");

    VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
    VWX::CMyChangesetsNodePtr mine = factory->GetMyChangesetsNode();
    mine->Refresh(0, true, false);
    EXPECT_EQ(U8(mine->GetTreeTxt()), "Local Changesets (3)");
    VWX::CNodePtr child;
    unsigned int pos = 0;
    ASSERT_TRUE(mine->GetFirstChildItem(child, pos));
    VWX::CCurrentChangesetNodePtr changeset(child);
    ASSERT_TRUE(changeset.IsOk());

    VWX::CCommonMenu menu(m_pNodeFrame, false, false, false);
    changeset->PopulateTreeMenu(menu);
    std::string items;
    for (wxMenuItem* entry : menu.GetMenuItems())
        items += entry->IsSeparator() ? std::string("- ") : std::to_string(entry->GetId()) + " ";
    // After the common entries the menu itself starts with.
    const std::string own = "20115 20150 - 20116 20158 - 20210 ";
    ASSERT_GE(items.size(), own.size());
    EXPECT_EQ(items.substr(items.size() - own.size()), own) << items;
    wxMenuItem* advanced = menu.FindItem(VWX::CMENU_ADVANCED);
    ASSERT_TRUE(advanced && advanced->GetSubMenu());
    EXPECT_EQ(advanced->GetItemLabelText().ToStdString(), "Advanced");
    std::string sub;
    for (wxMenuItem* entry : advanced->GetSubMenu()->GetMenuItems())
        sub += entry->IsSeparator() ? std::string("- ") : std::to_string(entry->GetId()) + " ";
    EXPECT_EQ(sub, "20151 20134 20138 - ");

    boxes.m_aTold.clear();
    EXPECT_TRUE(changeset->OnTreeCmd(20138, Perspective()));
    ASSERT_TRUE(WaitUntil([&] { return !wxGetApp().HaveCommandWorkers(); }));
    Pump(5);
    EXPECT_TRUE(boxes.m_aTold.empty()) << boxes.Told();
    mine->Refresh(0, true, false);
    EXPECT_EQ(U8(mine->GetTreeTxt()), "Local Changesets (1)");
    EXPECT_EQ(Read("a.txt"), "one, mine\ntwo\nthree\n");
    EXPECT_EQ(Read("b.txt"), "bee\n");

    // Where the repository works with tasks the node is "Current Tasks" and offers them.
    VDB::TUserReposRecord record;
    record.ConnectionID = 1;
    record.ReposID = 7;
    record.Name = L"tasks";
    record.Access = 0x4000000;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> view(
        new VRO::CReposViewProxy(m_pConnection.GetObject(), record));
    {
        VWX::CReposNodeFactory tasks(nullptr, view.GetObject());
        VWX::CMappingNodeFactory* other = tasks.GetMappingFactory(m_oFresh);
        ASSERT_NE(other, nullptr);
        VWX::CMyChangesetsNodePtr current = other->GetMyChangesetsNode();
        ASSERT_TRUE(current.IsOk());
        current->Refresh(0, true, false);
        EXPECT_EQ(U8(current->GetTreeTxt()), "Current Tasks (1)");
        EXPECT_EQ(current->GetTreeImage(false), static_cast<VWX::EImageId>(138));
        EXPECT_TRUE(current->IsBold());
        EXPECT_TRUE(current->OnTreeUpdateUI(20211));
        EXPECT_FALSE(current->OnTreeUpdateUI(20193)) << "no merging into the workspace";
    }

    // A command on several of the changeset's items in its list goes to the workspace's files:
    // Revert takes the edited file back to its base.
    changeset->Refresh(0, true, false);
    VCM::CArray<VWX::CNodePtr> selected;
    pos = 0;
    for (bool more = changeset->GetFirstChildItem(child, pos); more;
         more = changeset->GetNextChildItem(child, pos))
        selected.Add(child);
    ASSERT_EQ(selected.GetSize(), 1);
    boxes.m_aTold.clear();
    boxes.m_aAnswers = {{"Proceed with Revert?", wxID_YES}};
    EXPECT_TRUE(changeset->OnListMultiCmd(20174, selected, Perspective()));
    ASSERT_TRUE(
        WaitUntil([&] { return Read("a.txt") == base && !wxGetApp().HaveCommandWorkers(); }))
        << boxes.Told();
    Pump(5);
    mine->Refresh(0, true, false);
    EXPECT_EQ(U8(mine->GetTreeTxt()), "Local Changesets") << "nothing left to submit";
}

// A view of the perspective that could not save its work stops the submit: no question, no
// dialog. Closing the program with the resolve dialog open loses nothing: the changeset stays
// pending and the user's bytes stay on disk.
TEST_P(ResolveRoadTest, AnUnsavedViewStopsTheSubmitAndClosingKeepsThePendingChangeset)
{
    TAnswers boxes;
    ASSERT_NO_FATAL_FAILURE(MeetConflicts(boxes));
    VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
    VWX::CMyChangesetsNodePtr mine = factory->GetMyChangesetsNode();
    mine->Refresh(0, true, false);
    VWX::CNodePtr child;
    unsigned int pos = 0;
    ASSERT_TRUE(mine->GetFirstChildItem(child, pos));
    VWX::CCurrentChangesetNodePtr changeset(child);
    ASSERT_TRUE(changeset.IsOk());
    VWX::CChangesetDlg* resolve = Shown();

    auto* view = new CUnsavedView(m_pPerspective.get(), Perspective());
    m_pPerspective->RegisterNodeWindow(view);
    boxes.m_aTold.clear();
    changeset->SubmitChanges(Perspective());
    Pump(10);
    EXPECT_EQ(view->m_nAsked, 1);
    EXPECT_TRUE(boxes.m_aTold.empty()) << boxes.Told();
    EXPECT_FALSE(wxGetApp().HaveCommandWorkers());
    EXPECT_EQ(Shown(), resolve) << "no submit dialog";
    m_pPerspective->UnregisterNodeWindow(view);
    view->Destroy();

    // The program goes with the dialog open.
    m_pPerspective.reset();
    Pump(5);
    EXPECT_FALSE(NoPending());
    EXPECT_EQ(Read("a.txt"), "one, mine\ntwo\nthree\n");
    EXPECT_EQ(Read("c.bin"), std::string("\7\0\7", 3));
}

// The user edits a file that bob deletes: the update leaves the conflict, and the resolve
// dialog shows its message page for it.
TEST_P(ResolveRoadTest, AnEditOfAFileDeletedOnTheServerShowsItsMessage)
{
    TAnswers boxes;
    VRO::CReposViewProxy* repos = StartUpdatedWorkspace();
    ASSERT_NE(repos, nullptr);
    Pump(10);
    CheckOut("b.txt");
    Write("b.txt", "bee, mine\n");
    ASSERT_NO_FATAL_FAILURE(BobDeletes("/b.txt"));
    Update(m_oRoot);
    ASSERT_TRUE(WaitUntil([&] { return ShownData() != nullptr; })) << boxes.Told();
    Pump(10);
    VWX::CChangesetDlg* dlg = Shown();
    dlg->SetSize(wxRect(wxPoint(0, 0), m_pPerspective->GetClientSize()));
    Select(dlg, "/b.txt");
    auto* page = dynamic_cast<VWX::CChangesetDlgMessagePg*>(dlg->GetBottomPane());
    ASSERT_NE(page, nullptr) << boxes.Told();
    EXPECT_NE(page->ToText().ToStdString().find("You are editing a file which has been deleted"),
              std::string::npos)
        << page->ToText().ToStdString();
    EXPECT_EQ(Read("b.txt"), "bee, mine\n");
    Screenshot(dlg, "resolve-edit-deleted");
}

// View Original Change from the merge of a long file: the original change's window scrolls to
// the row selected in the merge, while it is open; closed, the command is off.
TEST_P(ResolveRoadTest, ViewOriginalFromTheMergeScrollsTheOriginalChangeWindow)
{
    TAnswers boxes;
    std::string base, mine, bobs;
    for (int line = 0; line < 300; ++line)
    {
        const std::string text = "line " + std::to_string(line);
        base += text + "\n";
        mine += text + (line == 250 ? ", mine\n" : "\n");
        bobs += text + (line == 250 ? ", bob's\n" : "\n");
    }
    Bobs({{"/long.txt", base}});
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_oRoot = NewWorkspace(repos);
    ASSERT_TRUE(m_oRoot.IsOk());
    Update(m_oRoot);
    ASSERT_TRUE(
        WaitUntil([&] { return Read("long.txt") == base && !wxGetApp().HaveCommandWorkers(); }));
    Pump(10);
    CheckOut("long.txt");
    Write("long.txt", mine);
    Bobs({{"/long.txt", bobs}});
    Update(m_oRoot);
    ASSERT_TRUE(WaitUntil([&] { return ShownData() != nullptr; })) << boxes.Told();
    Pump(10);
    VWX::CChangesetDlg* dlg = Shown();
    VWX::CChangesetDlgResolveData* data = ShownData();
    dlg->SetSize(wxRect(wxPoint(0, 0), m_pPerspective->GetClientSize()));
    Select(dlg, "/long.txt");
    // The merge's view of two files (the first such view inside the merge window).
    auto* merge = FindInside<VWX::CDiffTextCtrlParent>(dlg->GetBottomPane());
    ASSERT_NE(merge, nullptr) << boxes.Told();
    const auto enabled = [&]
    {
        wxUpdateUIEvent update(20390);
        dlg->GetEventHandler()->ProcessEvent(update);
        return update.GetEnabled();
    };
    EXPECT_FALSE(enabled()) << "no original-change window yet";
    // The merge window's own tool shows the original change, after the conflict tools.
    auto* bar = FindInside<wxToolBar>(dlg->GetBottomPane());
    ASSERT_NE(bar, nullptr);
    const wxToolBarToolBase* tool = bar->FindById(VWX::CChangesetDlg::ID_VIEW_ORIGINAL);
    ASSERT_NE(tool, nullptr) << "the merge window offers the original change";
    EXPECT_EQ(U8(tool->GetShortHelp()), "View Original Change");
    EXPECT_EQ(U8(tool->GetLongHelp()), "Toggles whether the original server changes are shown");
    {
        const int at = bar->GetToolPos(VWX::CChangesetDlg::ID_VIEW_ORIGINAL);
        ASSERT_GT(at, 1);
        EXPECT_TRUE(bar->GetToolByPos(at - 1)->IsSeparator());
        EXPECT_EQ(bar->GetToolByPos(at - 2)->GetId(), 20382) << "after the next conflict tool";
        EXPECT_TRUE(bar->GetToolByPos(at + 1)->IsSeparator());
    }
    const auto click = [&]
    {
        bar->UpdateWindowUI();
        ASSERT_TRUE(bar->GetToolEnabled(VWX::CChangesetDlg::ID_VIEW_ORIGINAL));
        wxCommandEvent press(wxEVT_TOOL, VWX::CChangesetDlg::ID_VIEW_ORIGINAL);
        press.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(press);
        Pump(3);
    };
    click();
    wxWindow* shown = data->OriginalChangeWindow();
    ASSERT_NE(shown, nullptr);
    shown->SetSize(600, 300);
    Pump(3);
    auto* view = FindInside<VWX::CDiffTextCtrlParent>(shown);
    ASSERT_NE(view, nullptr);
    auto* viewWnd = dynamic_cast<wxWindow*>(view);
    ASSERT_NE(viewWnd, nullptr);
    EXPECT_TRUE(enabled()) << "the merge reaches the open window's view";
    // Selected again, the item's change shows in a new window in its place, which the merge
    // reaches as well; its view is scrolled back to the top.
    Select(dlg, "/long.txt");
    Pump(3);
    shown = data->OriginalChangeWindow();
    ASSERT_NE(shown, nullptr);
    shown->SetSize(600, 300);
    Pump(3);
    view = FindInside<VWX::CDiffTextCtrlParent>(shown);
    viewWnd = dynamic_cast<wxWindow*>(view);
    ASSERT_NE(viewWnd, nullptr);
    EXPECT_TRUE(enabled());
    merge = FindInside<VWX::CDiffTextCtrlParent>(dlg->GetBottomPane());
    ASSERT_NE(merge, nullptr);
    view->EnsureLinesVisible(0, 1);
    Pump(3);
    EXPECT_LT(viewWnd->GetScrollPos(wxVERTICAL), 200);
    merge->GotoLine(250);
    ASSERT_GT(merge->GetSelLineCount(), 0);
    const int row = static_cast<int>(merge->GetSelLineFromIdx(0));
    wxCommandEvent scroll(wxEVT_MENU, 20390);
    dlg->GetEventHandler()->ProcessEvent(scroll);
    Pump(3);
    EXPECT_LE(viewWnd->GetScrollPos(wxVERTICAL), row);
    EXPECT_GT(viewWnd->GetScrollPos(wxVERTICAL), 200) << "scrolled to the merge's row " << row;
    Screenshot(shown, "resolve-original-change-scrolled");
    {
        // The headers name the base and the server's new revision.
        const auto file = m_oModel.FindFileAt(5, "/long.txt");
        ASSERT_TRUE(file.has_value());
        ASSERT_GE(file->m_aRevisions.size(), 2u);
        const std::string texts = DialogTexts(shown);
        for (const auto& revision : {file->m_aRevisions.front(), file->m_aRevisions.back()})
            EXPECT_NE(
                texts.find("Revision " + std::to_string(revision.m_nRevision) + " of '/long.txt'"),
                std::string::npos)
                << texts;
    }
    // From the keys: Ctrl+Home goes to the top of the merge, F7 to the change, and the
    // original change follows it there.
    auto* left = FindInside<VWX::CTextCtrl>(dlg->GetBottomPane());
    ASSERT_NE(left, nullptr);
    view->EnsureLinesVisible(0, 1);
    Pump(3);
    ASSERT_LT(viewWnd->GetScrollPos(wxVERTICAL), 200);
    left->SetFocus();
    Pump(3);
    {
        wxUIActionSimulator input;
        input.Char(WXK_HOME, wxMOD_CONTROL);
        Pump(3);
        ASSERT_LT(viewWnd->GetScrollPos(wxVERTICAL), 200) << "the top is no centring";
        input.Char(WXK_F7);
        Pump(3);
    }
    ASSERT_GT(merge->GetSelLineCount(), 0);
    EXPECT_GE(static_cast<int>(merge->GetSelLineFromIdx(0)), 240) << "at the change";
    EXPECT_GT(viewWnd->GetScrollPos(wxVERTICAL), 200) << "the original change follows the keys";
    Screenshot(shown, "resolve-original-change-by-keys");
    // The tool again closes it; the merge's command is off then.
    click();
    EXPECT_EQ(data->OriginalChangeWindow(), nullptr);
    EXPECT_FALSE(enabled());
    EXPECT_EQ(Read("long.txt"), mine);
}

// A conflict in a file kept as UTF-16: either side goes into the merge file converted to the
// file's encoding (iconv the oracle), and Save leaves the chosen side on disk in it.
TEST_P(ResolveRoadTest, AUtf16ConflictTakesEitherSideInTheFilesEncoding)
{
    TAnswers boxes;
    const std::string scratch = m_tRoots.Sub("");
    const std::string base = "one \xc3\xa9\ntwo\n", mine = "one, mine \xe2\x82\xac\ntwo\n",
                      bobs = "one, bob's \xc3\xbc\ntwo\n";
    // The workspace's files of the type begin with a byte-order mark.
    const std::string mark = "\xff\xfe";
    const std::string base16 = mark + Iconv(base, "UTF-16LE", scratch);
    const std::string mine16 = mark + Iconv(mine, "UTF-16LE", scratch);
    const std::string bobs16 = mark + Iconv(bobs, "UTF-16LE", scratch);
    ASSERT_FALSE(base16.empty());
    Bobs({{"/w.u16", base}});
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_oRoot = NewWorkspace(repos);
    ASSERT_TRUE(m_oRoot.IsOk());
    Update(m_oRoot);
    ASSERT_TRUE(
        WaitUntil([&] { return Read("w.u16") == base16 && !wxGetApp().HaveCommandWorkers(); }))
        << boxes.Told() << ::testing::PrintToString(Read("w.u16"));
    Pump(10);
    CheckOut("w.u16");
    Write("w.u16", mine16);
    Bobs({{"/w.u16", bobs}});
    Update(m_oRoot);
    ASSERT_TRUE(WaitUntil([&] { return ShownData() != nullptr; })) << boxes.Told();
    Pump(10);
    VWX::CChangesetDlg* dlg = Shown();
    VWX::CChangesetDlgResolveData* data = ShownData();
    dlg->SetSize(wxRect(wxPoint(0, 0), m_pPerspective->GetClientSize()));
    auto rows = Rows(dlg);
    ASSERT_EQ(rows.count("/w.u16"), 1u);
    VWX::CPendingChangesetItemNodePtr row = rows["/w.u16"];
    EXPECT_TRUE(row->HasConflicts());
    Select(dlg, "/w.u16");
    EXPECT_NE(dlg->GetBottomPane(), data->GetNULLWnd());
    row->OnTreeCmd(20180, Perspective());
    EXPECT_EQ(Merged(data, row), mine16) << "the user's side";
    row->OnTreeCmd(20179, Perspective());
    EXPECT_EQ(Merged(data, row), bobs16) << "the server's side, converted, with the type's mark";

    EXPECT_FALSE(row->HasConflicts());
    Save(dlg);
    ASSERT_TRUE(WaitUntil(
        [&] { return Shown() == nullptr && NoPending() && !wxGetApp().HaveCommandWorkers(); }))
        << boxes.Told();
    EXPECT_EQ(Read("w.u16"), bobs16);
}

// A pending changeset of more than 50 items fills its list under the connection's progress;
// one of 50 does not.
TEST_P(ResolveRoadTest, PendingChangesetsOfMoreThanFiftyItemsFillUnderProgress)
{
    TAnswers boxes;
    VRO::CReposViewProxy* repos = StartUpdatedWorkspace();
    ASSERT_NE(repos, nullptr);
    Pump(10);
    CheckOut("a.txt");
    Write("a.txt", "one, mine\ntwo\nthree\n");
    CheckOut("b.txt");
    Write("b.txt", "bee, mine\n");
    // 51 items, then 50.
    std::vector<std::pair<std::string, std::string>> many{{"/a.txt", "one, bob's\ntwo\nthree\n"}};
    for (int i = 0; i < 50; ++i)
        many.push_back({"/n" + std::to_string(i) + ".txt", "new\n"});
    Bobs(many);
    std::vector<std::pair<std::string, std::string>> fifty{{"/b.txt", "bee, bob's\n"}};
    for (int i = 0; i < 49; ++i)
        fifty.push_back({"/m" + std::to_string(i) + ".txt", "new\n"});
    Bobs(fifty);
    Update(m_oRoot);
    ASSERT_TRUE(WaitUntil([&] { return ShownData() != nullptr; })) << boxes.Told();
    Pump(10);
    VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
    VWX::CPendingChangesetsNodePtr pending = factory->GetPendingChangesetsNode();
    ASSERT_TRUE(pending.IsOk());
    pending->Refresh(0, true, false);
    std::vector<VWX::CNodePtr> changesets;
    VWX::CNodePtr child;
    unsigned int pos = 0;
    for (bool more = pending->GetFirstChildItem(child, pos); more;
         more = pending->GetNextChildItem(child, pos))
        changesets.push_back(child);
    ASSERT_EQ(changesets.size(), 2u);
    VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindow();
    ASSERT_NE(dialog, nullptr);
    std::vector<std::string> titles;
    std::vector<unsigned int> counts;
    for (VWX::CNodePtr& changeset : changesets)
    {
        dialog->SetMessage(L"-");
        changeset->Refresh(0, true, false);
        titles.push_back(dialog->GetTitleText()->GetLabel().ToStdString());
        unsigned int count = 0;
        for (bool more = changeset->GetFirstChildItem(child, pos); more;
             more = changeset->GetNextChildItem(child, pos))
            ++count;
        counts.push_back(count);
    }
    EXPECT_EQ(counts, (std::vector<unsigned int>{51, 50}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Preparing to display change items", "-"}));
    EXPECT_FALSE(dialog->IsShown()) << "a quick fill never shows it";
}

// Changesets left pending behind a conflict of bob's, on either storage engine.
class PendingBranchesRoadTest : public ResolveRoadTest
{
protected:
    // The pending changesets of the fresh workspace, oldest first.
    std::vector<VWX::CPendingChangesetNodePtr> PendingChangesets()
    {
        VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
        VWX::CPendingChangesetsNodePtr pending = factory->GetPendingChangesetsNode();
        std::vector<VWX::CPendingChangesetNodePtr> changesets;
        if (!pending.IsOk())
            return changesets;
        pending->Refresh(0, true, false);
        VWX::CNodePtr child;
        unsigned int pos = 0;
        for (bool more = pending->GetFirstChildItem(child, pos); more;
             more = pending->GetNextChildItem(child, pos))
            changesets.push_back(VWX::CPendingChangesetNodePtr(child));
        return changesets;
    }
    // Closes the dialog the update opened and opens the pending changeset's in its place.
    VWX::CChangesetDlg* Open(VWX::CPendingChangesetNodePtr changeset, TAnswers& boxes)
    {
        const VCM::CString id = changeset->GetChange().m_strChangeID;
        m_pPerspective->CloseWindow(Shown());
        Pump(5);
        changeset->OnTreeCmd(20164, Perspective());
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                VWX::CChangesetDlgResolveData* data = ShownData();
                return data && data->GetChangeset().m_strChangeID == id && data->IsPrepared();
            }))
            << boxes.Told();
        Pump(5);
        VWX::CChangesetDlg* dlg = Shown();
        if (dlg)
            dlg->SetSize(wxRect(wxPoint(0, 0), m_pPerspective->GetClientSize()));
        return dlg;
    }
};

// The workspace's own changeset: its edit shows as the diff of the two revisions the
// workspace keeps of it.

TEST_P(PendingBranchesRoadTest, AnOwnPendingChangesetShowsItsEditAsTheDiffOfItsTwoRevisions)
{
    TAnswers boxes;
    VRO::COptionsConfig().SetPreSubmitUpdate(false);
    VRO::COptionsConfig().SetPostSubmitUpdate(false);
    VRO::CReposViewProxy* repos = StartUpdatedWorkspace();
    ASSERT_NE(repos, nullptr);
    Pump(10);
    // a.txt edited in the default changeset, b.txt in a changeset of its own.
    CheckOut("a.txt");
    Write("a.txt", "one, mine\ntwo\nthree\n");
    VCM::CString mine;
    {
        VRW::CWorkspacePtr attached(m_oFresh.GetObject());
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Fresh().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        ASSERT_EQ(0u, proxy->CreateLocalChangeset(L"mine", mine, VCM::CIdentity()));
        VCM::CFilePath path;
        path.Parse(L"/b.txt");
        ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr, mine, false));
        ASSERT_EQ(0, proxy->Commit());
    }
    Write("b.txt", "bee, mine\n");
    Bobs({{"/a.txt", "one, bob's\ntwo\nthree\n"}});
    {
        VRW::CWorkspacePtr attached(m_oFresh.GetObject());
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        ASSERT_TRUE(view.IsOk());
        VCM::TObjectInvokeRef<VRO::CSubmitState> submit =
            VRO::CSubmitState::Begin(*view.GetObject(), attached, mine);
        ASSERT_TRUE(submit.IsOk());
        ASSERT_EQ(0, submit->SubmitToServer(L"mine", nullptr, nullptr, nullptr, nullptr,
                                            VCM::CString(), VCM::CString()))
            << boxes.Told();
    }
    // The update: bob's changeset conflicts, the own one waits behind it.
    Update(m_oRoot);
    ASSERT_TRUE(WaitUntil([&] { return ShownData() != nullptr; })) << boxes.Told();
    Pump(10);
    std::vector<VWX::CPendingChangesetNodePtr> changesets = PendingChangesets();
    ASSERT_EQ(changesets.size(), 2u);
    ASSERT_TRUE(changesets[1].IsOk());
    EXPECT_TRUE(changesets[1]->GetChange().m_bIsOurChange);

    // Opened, the own changeset's edit is the diff of its base and new revision.
    VWX::CChangesetDlg* dlg = Open(changesets[1], boxes);
    ASSERT_NE(dlg, nullptr);
    Select(dlg, "/b.txt");
    VWX::CChangesetDlgResolveData* data = ShownData();
    ASSERT_NE(dlg->GetBottomPane(), data->GetNULLWnd()) << boxes.Told();
    VWX::CDiffTextCtrlParent* diff = FindInside<VWX::CDiffTextCtrlParent>(dlg->GetBottomPane());
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(CutShort(dlg), "");
    Screenshot(dlg, "resolve-own-changeset");
    const std::string shown = DialogTexts(dlg->GetBottomPane());
    EXPECT_NE(shown.find("Revision 1 of '/b.txt'"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Revision 2 of '/b.txt'"), std::string::npos) << shown;
    EXPECT_EQ(Read("b.txt"), "bee, mine\n");
    EXPECT_EQ(Read("a.txt"), "one, mine\ntwo\nthree\n");
}

// A local edit under which the update integrated bob's newer revision: the item's difference
// window shows that server revision on the left, so only the user's own line differs.
TEST_P(PendingBranchesRoadTest, ALocalEditShowsItsDifferenceToTheLastIntegratedServerRevision)
{
    TAnswers boxes;
    VRO::CReposViewProxy* repos = StartUpdatedWorkspace();
    ASSERT_NE(repos, nullptr);
    Pump(10);
    CheckOut("a.txt");
    Write("a.txt", "one\ntwo\nthree, mine\n");
    Bobs({{"/a.txt", "one, bob's\ntwo\nthree\n"}});
    // The update meets bob's revision; the user keeps the own text, and bob's revision is
    // integrated under the edit.
    Update(m_oRoot);
    ASSERT_TRUE(WaitUntil([&] { return ShownData() != nullptr && ShownData()->IsPrepared(); }))
        << boxes.Told();
    Pump(10);
    VWX::CChangesetDlg* dlg = Shown();
    auto rows = Rows(dlg);
    ASSERT_EQ(rows.count("/a.txt"), 1u);
    rows["/a.txt"]->OnTreeCmd(20180, Perspective());
    Save(dlg);
    ASSERT_TRUE(WaitUntil(
        [&] { return Shown() == nullptr && NoPending() && !wxGetApp().HaveCommandWorkers(); }))
        << boxes.Told();
    Pump(10);
    ASSERT_EQ(Read("a.txt"), "one\ntwo\nthree, mine\n");

    VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
    VWX::CMyChangesetsNodePtr mine = factory->GetMyChangesetsNode();
    ASSERT_TRUE(mine.IsOk());
    mine->Refresh(0, true, false);
    VWX::CNodePtr child;
    unsigned int pos = 0;
    ASSERT_TRUE(mine->GetFirstChildItem(child, pos));
    VWX::CCurrentChangesetNodePtr changeset(child);
    ASSERT_TRUE(changeset.IsOk());
    changeset->Refresh(0, true, false);
    VWX::CCurrentChangesetFileItemNodePtr item = FileItemOf(changeset, "/a.txt");
    ASSERT_TRUE(item.IsOk());
    VWX::IWndDetail* shown = item->GetDisplayWnd(Perspective(), nullptr, 0);
    ASSERT_NE(shown, nullptr);
    auto* window = dynamic_cast<wxWindow*>(shown);
    ASSERT_NE(window, nullptr);
    window->SetSize(900, 400);
    Pump(5);
    auto* diff = FindInside<VWX::CDiffTextCtrlParent>(window);
    ASSERT_NE(diff, nullptr);
    Screenshot(window, "current-changeset-item-diff");
    const std::string texts = DialogTexts(window);
    EXPECT_NE(texts.find("Revision 2 of '/a.txt'|Local Version of '/a.txt'"), std::string::npos)
        << texts;
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"one, bob's", "one"}, {"two", "two"}, {"three", "three, mine"}};
    for (unsigned int line = 0; line < lines.size(); ++line)
    {
        EXPECT_EQ(U8(diff->GetLineText(line, VWX::DIFF_WND_LEFT)), lines[line].first) << line;
        EXPECT_EQ(U8(diff->GetLineText(line, VWX::DIFF_WND_RIGHT)), lines[line].second) << line;
    }
    window->Destroy();
    Pump(3);
}

// A file bob deleted and brought back: the reinstating edit shows the revision the file comes
// back with, in the editor.
TEST_P(PendingBranchesRoadTest, AReinstatedFileShowsTheRevisionItComesBackWith)
{
    TAnswers boxes;
    VRO::CReposViewProxy* repos = StartUpdatedWorkspace();
    ASSERT_NE(repos, nullptr);
    Pump(10);
    CheckOut("a.txt");
    Write("a.txt", "one, mine\ntwo\nthree\n");
    Bobs({{"/a.txt", "one, bob's\ntwo\nthree\n"}});
    const uint32_t head = m_oModel.FindFileAt(5, "/b.txt")->m_aRevisions.back().m_nRevision;
    ASSERT_NO_FATAL_FAILURE(BobDeletes("/b.txt"));
    {
        // Bob brings it back: an edit based on the deleted revision.
        TModelSubmitItem back;
        back.m_eKind = TModelItemKind::EDIT_FILE;
        back.m_bReinstate = true;
        back.m_strPath = "/b.txt";
        back.m_nBase = head + 1;
        back.m_strContent = "bee, back\n";
        back.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(5, "bob", "bob's reinstate", {back}, result, why)) << why;
    }
    Update(m_oRoot);
    ASSERT_TRUE(WaitUntil([&] { return ShownData() != nullptr; })) << boxes.Told();
    Pump(10);
    std::vector<VWX::CPendingChangesetNodePtr> changesets = PendingChangesets();
    ASSERT_EQ(changesets.size(), 3u);
    VWX::CChangesetDlg* dlg = Open(changesets[2], boxes);
    ASSERT_NE(dlg, nullptr);
    auto rows = Rows(dlg);
    ASSERT_EQ(rows.count("/b.txt"), 1u);
    EXPECT_TRUE(rows["/b.txt"]->GetItem().m_bReinstate);
    EXPECT_EQ(rows["/b.txt"]->GetItem().m_nServerNewRevision, head + 2);
    Select(dlg, "/b.txt");
    VWX::CChangesetDlgResolveData* data = ShownData();
    ASSERT_NE(dlg->GetBottomPane(), data->GetNULLWnd()) << boxes.Told();
    wxStyledTextCtrl* text = FindInside<wxStyledTextCtrl>(dlg->GetBottomPane());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText().ToStdString(), "bee, back\n");
    EXPECT_EQ(CutShort(dlg), "");
    Screenshot(dlg, "resolve-reinstated");
    EXPECT_EQ(Read("a.txt"), "one, mine\ntwo\nthree\n");
}

// A file bob added, waiting behind a conflict: its item shows the revision bob added, from the
// workspace database, not whatever the disk holds.
TEST_P(PendingBranchesRoadTest, AnAddedFileShowsTheAddedRevision)
{
    TAnswers boxes;
    VRO::CReposViewProxy* repos = StartUpdatedWorkspace();
    ASSERT_NE(repos, nullptr);
    Pump(10);
    CheckOut("a.txt");
    Write("a.txt", "one, mine\ntwo\nthree\n");
    Bobs({{"/a.txt", "one, bob's\ntwo\nthree\n"}});
    Bobs({{"/new.txt", "bob's new file\n"}});
    Update(m_oRoot);
    ASSERT_TRUE(WaitUntil([&] { return ShownData() != nullptr; })) << boxes.Told();
    Pump(10);
    std::vector<VWX::CPendingChangesetNodePtr> changesets = PendingChangesets();
    ASSERT_EQ(changesets.size(), 2u);
    VWX::CChangesetDlg* dlg = Open(changesets[1], boxes);
    ASSERT_NE(dlg, nullptr);
    Select(dlg, "/new.txt");
    VWX::CChangesetDlgResolveData* data = ShownData();
    ASSERT_NE(dlg->GetBottomPane(), data->GetNULLWnd()) << boxes.Told();
    wxStyledTextCtrl* text = FindInside<wxStyledTextCtrl>(dlg->GetBottomPane());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText().ToStdString(), "bob's new file\n");
    EXPECT_EQ(CutShort(dlg), "");
    Screenshot(dlg, "resolve-added");
}

// A file bob deleted, waiting behind a conflict: its item shows what the file held before the
// delete, read-only, and never asks for the deleting revision, which holds no content.
TEST_P(PendingBranchesRoadTest, ADeletedFileShowsItsLastContent)
{
    TAnswers boxes;
    VRO::CReposViewProxy* repos = StartUpdatedWorkspace();
    ASSERT_NE(repos, nullptr);
    Pump(10);
    TakeLoggedErrors();
    CheckOut("a.txt");
    Write("a.txt", "one, mine\ntwo\nthree\n");
    {
        // One changeset of bob's: the conflicting edit and the delete.
        TModelSubmitItem edit;
        edit.m_eKind = TModelItemKind::EDIT_FILE;
        edit.m_strPath = "/a.txt";
        edit.m_strContent = "one, bob's\ntwo\nthree\n";
        edit.m_strType = "text/plain";
        edit.m_nBase = m_oModel.FindFileAt(5, "/a.txt")->m_aRevisions.back().m_nRevision;
        TModelSubmitItem gone;
        gone.m_eKind = TModelItemKind::DELETE_FILE;
        gone.m_strPath = "/b.txt";
        gone.m_nBase = m_oModel.FindFileAt(5, "/b.txt")->m_aRevisions.back().m_nRevision;
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(5, "bob", "bob's", {edit, gone}, result, why)) << why;
    }
    Update(m_oRoot);
    ASSERT_TRUE(WaitUntil([&] { return ShownData() != nullptr; })) << boxes.Told();
    Pump(10);
    VWX::CChangesetDlg* dlg = Shown();
    ASSERT_NE(dlg, nullptr);
    auto rows = Rows(dlg);
    ASSERT_EQ(rows.count("/b.txt"), 1u);
    EXPECT_EQ(rows["/b.txt"]->GetItem().m_nType, 3);
    Select(dlg, "/b.txt");
    VWX::CChangesetDlgResolveData* data = ShownData();
    ASSERT_NE(dlg->GetBottomPane(), data->GetNULLWnd()) << boxes.Told();
    wxStyledTextCtrl* text = FindInside<wxStyledTextCtrl>(dlg->GetBottomPane());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText().ToStdString(), "bee\n");
    EXPECT_TRUE(text->GetReadOnly());
    EXPECT_EQ(CutShort(dlg), "");
    const std::vector<std::string> errors = TakeLoggedErrors();
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    Screenshot(dlg, "resolve-deleted");
}

INSTANTIATE_TEST_SUITE_P(Engines, PendingBranchesRoadTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

INSTANTIATE_TEST_SUITE_P(Engines, ResolveRoadTest, ::testing::Values(ENGINE_SQLITE), EngineName);

} // namespace
