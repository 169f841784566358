// The merge wizard under Xvfb against the stateful test server: the page chains of its four
// callers, the type page's choices, the changes list (filled from the server's unmerged or
// merged changesets of the source, its checks kept over Back and Next only while source, type
// and destination stay), the merge into another stream on the server, and the merge into a
// workspace, after which the workspace's files are what git merge-file makes of base, child
// and parent.

#include "VWXMergeTestSupport.h"

#include "peer/PeerServer.h"
#include "vcm/VCMFilePath.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vroops/VROIntegStateBase.h"
#include "vroops/VROSubmitState.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/VWXWaitTestSupport.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXProjectItemData.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwx/views/VWXListView.h"
#include "vwxmerge/VWXFeatureMergeWiz.h"
#include "vwxmerge/VWXMergeChangesetsNode.h"
#include "vwxmerge/VWXMergeIssuesWiz.h"
#include "vwxmerge/VWXMergeNodeTypes.h"
#include "vwxmerge/VWXMergeStartup.h"
#include "vwxmerge/VWXMergeWiz.h"
#include "vwxmerge/VWXMergeWizPages.h"

#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

std::string Narrow(const wxString& text)
{
    return std::string(text.utf8_str());
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What git merge-file -p makes of the three texts (current, base, other).
std::string GitMergeFile(const std::string& folder, const std::string& current,
                         const std::string& base, const std::string& other)
{
    const std::string files[] = {folder + "/current", folder + "/base", folder + "/other"};
    std::ofstream(files[0], std::ios::binary) << current;
    std::ofstream(files[1], std::ios::binary) << base;
    std::ofstream(files[2], std::ios::binary) << other;
    std::string out;
    FILE* pipe = ::popen(
        ("git merge-file -p '" + files[0] + "' '" + files[1] + "' '" + files[2] + "' 2>/dev/null")
            .c_str(),
        "r");
    if (!pipe)
        return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// The text of a box the hook answered: a plain box's message, else its static texts.
std::string BoxText(wxDialog* dialog)
{
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        return Narrow(box->GetMessage());
    std::string text;
    std::function<void(wxWindow*)> walk = [&](wxWindow* window)
    {
        for (wxWindow* child : window->GetChildren())
        {
            if (auto* label = dynamic_cast<wxStaticText*>(child))
                text += Narrow(label->GetLabel()) + "|";
            walk(child);
        }
    };
    walk(dialog);
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

class MergeWizardTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        InstallMergeWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_oModel.AddUser("bob", "hunter2");
        m_nRepos = m_oModel.AddRepos("Main");
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        Bobs(m_nMain, {{"/a.txt", kBase}}, "the base");
        m_nDev = m_oModel.AddStream(m_nRepos, "dev", m_nMain);
        m_nOther = m_oModel.AddStream(m_nRepos, "other");
        InstallTestStreamFactories();
        InstallTestPickers({{m_nMain, "main"}, {m_nDev, "main/dev"}, {m_nOther, "other"}});
        m_oServer.Start();
    }
    void TearDown() override
    {
        m_pWorkspaceFactory.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        RemoveTestPickers();
        RemoveTestStreamFactories();
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }

    static constexpr const char* kBase = "one\ntwo\nthree\nfour\nfive\nsix\nseven\n";

    // Bob's changeset into the model: adds of new paths, edits of known ones; its number.
    uint32_t Bobs(uint32_t stream, const std::vector<std::pair<std::string, std::string>>& files,
                  const std::string& description)
    {
        std::vector<TModelSubmitItem> items;
        for (const auto& [path, content] : files)
        {
            TModelSubmitItem item;
            item.m_strPath = path;
            item.m_strContent = content;
            item.m_strType = "text/plain";
            if (const auto known = m_oModel.FindFileAt(stream, path))
            {
                item.m_eKind = TModelItemKind::EDIT_FILE;
                item.m_nBase = known->m_aRevisions.back().m_nRevision;
            }
            items.push_back(item);
        }
        TModelSubmitResult result;
        std::string why;
        EXPECT_TRUE(m_oModel.Submit(stream, "bob", description, items, result, why)) << why;
        return m_oModel.GetLastChange(stream);
    }

    CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        m_nConnectionID = entry.GetID();
        CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        VRO::CReposViewProxy* repos = nullptr;
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        CReposNodePtr reposNode = repos ? node->GetFactory()->GetReposNode(repos) : CReposNodePtr();
        m_pRepos = reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
        return m_pRepos;
    }

    // A workspace of the stream at "<home>/ws", brought up to date; its factory of the test.
    CTestMappingFactory* NewWorkspace(uint32_t stream, const std::string& name)
    {
        m_strRoot = HomePath() + "/ws";
        ::mkdir(m_strRoot.c_str(), 0777);
        VRO::CReposViewProxy* repos = m_pRepos ? m_pRepos->GetRepos() : nullptr;
        VRW::CWorkspaceEnum* list = repos ? repos->GetWorkspaceEnum() : nullptr;
        if (!list || !list->Initialise())
            return nullptr;
        VCM::CArray<VCM::CFilePath> folders, roots;
        folders.Add(VCM::CFilePath());
        VCM::CFilePath root;
        root.Parse(VCM::CString(wxString::FromUTF8(m_strRoot)));
        roots.Add(root);
        unsigned int id = 0;
        list->AddWorkspace(stream, VDB::LINE_ENDING_LF, wxString::FromUTF8(name).wc_str(), folders,
                           roots, &id, false, false, false, L"", false, false);
        if (id == 0)
            return nullptr;
        m_oWorkspace = list->GetWorkspaceByID(id);
        if (!m_oWorkspace.IsOk())
            return nullptr;
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        bool conflicts = false;
        EXPECT_TRUE(view.IsOk() &&
                    view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeAutoMerge, conflicts, true));
        m_pWorkspaceFactory = std::make_unique<CTestMappingFactory>(m_pRepos, m_oWorkspace);
        return m_pWorkspaceFactory.get();
    }
    std::string Read(const std::string& name) const { return FileBytes(m_strRoot + "/" + name); }
    std::string HomePath() const { return Narrow(wxGetHomeDir()); }

    // The rows of the changes page: "ref|description|status|checked".
    static std::vector<std::string> Rows(CMergeWizChangesPage* page)
    {
        std::vector<std::string> rows;
        CListView* list = page->GetList();
        for (long row = 0; row < list->GetItemCount(); ++row)
        {
            CNodePtr child = list->GetItemNode(row);
            rows.push_back(Narrow(list->GetItemText(row, 0)) + "|" +
                           Narrow(list->GetItemText(row, 1)) + "|" +
                           Narrow(list->GetItemText(row, 4)) + "|" +
                           (child.IsOk() && child->IsChecked() ? "x" : "-"));
        }
        return rows;
    }
    // Checks the changeset rows whose reference numbers are given, as the user's clicks do.
    static void Check(CMergeWizChangesPage* page, const std::vector<uint32_t>& refs)
    {
        CListView* list = page->GetList();
        for (long row = 0; row < list->GetItemCount(); ++row)
        {
            CNodePtr child = list->GetItemNode(row);
            for (uint32_t ref : refs)
                if (child.IsOk() && Narrow(list->GetItemText(row, 0)) == std::to_string(ref))
                    child->SetChecked(true, true);
        }
    }
    static std::string Title(CWizard* wizard)
    {
        return wizard->GetCurrentPage() ? Narrow(wizard->GetCurrentPage()->GetPageTitle())
                                        : std::string();
    }
    static void Choose(CWizardPage* page, const char* name)
    {
        auto* button = dynamic_cast<wxRadioButton*>(page->FindWindow(XRCID(name)));
        ASSERT_NE(button, nullptr) << name;
        button->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    static void Tick(CWizardPage* page, const char* name, bool on)
    {
        auto* box = dynamic_cast<wxCheckBox*>(page->FindWindow(XRCID(name)));
        ASSERT_NE(box, nullptr) << name;
        box->SetValue(on);
    }
    // The source page's list chooses the stream.
    static void ChooseSource(CMergeWizStreamPage* page, unsigned int id)
    {
        ASSERT_NE(page->GetPanel(), nullptr);
        page->GetPanel()->SetSelection(id, VCM::CFilePath());
    }
    // The page as shown: screenshot, and nothing of it cut short.
    static void Look(CWizard* wizard, const std::string& name)
    {
        SettleScreen(200);
        Screenshot(wizard, name);
        EXPECT_EQ(CutShort(wizard->GetCurrentPage()), "") << name;
    }

    // The boxes shown, answered with the given answers in turn (then OK); the wizard is driven
    // by the action.
    struct TBoxes
    {
        CModalHook hook;
        std::vector<std::string> texts;
        std::vector<int> answers;
        std::function<void(CMergeWizard*)> drive;
        TBoxes()
        {
            hook.m_fAnswer = [this](wxDialog* dialog)
            {
                if (dynamic_cast<CWizard*>(dialog))
                    return static_cast<int>(wxID_NONE);
                texts.push_back(Narrow(dialog->GetTitle()) + ": " + BoxText(dialog));
                if (answers.empty())
                    return static_cast<int>(wxID_OK);
                const int answer = answers.front();
                answers.erase(answers.begin());
                return answer;
            };
            hook.m_fAction = [this](wxDialog* dialog)
            {
                if (auto* wizard = dynamic_cast<CMergeWizard*>(dialog))
                    if (drive)
                    {
                        drive(wizard);
                        // A failed assertion left the wizard open: it ends here.
                        if (::testing::Test::HasFatalFailure() && wizard->IsModal())
                            wizard->EndModal(wxID_CANCEL);
                    }
            };
        }
    };

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0, m_nMain = 0, m_nDev = 0, m_nOther = 0;
    unsigned int m_nConnectionID = 0;
    CReposNodeFactory* m_pRepos = nullptr;
    std::string m_strRoot;
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    std::unique_ptr<CTestMappingFactory> m_pWorkspaceFactory;
};

// The pages each caller gets, in order, and how the last page ends the wizard.
TEST_F(MergeWizardTest, EachCallerGetsItsChainOfPages)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    Bobs(m_nMain, {{"/b.txt", "bee\n"}}, "parent's");
    struct TCase
    {
        const char* name;
        std::function<std::unique_ptr<CMergeWizard>()> make;
        std::vector<std::string> titles; // Next from the first page on
        std::string finish;              // the last page's finish label
    };
    const std::vector<TCase> cases = {
        {"merges",
         [&] { return std::make_unique<CMergeWizard>(m_pFrame, repos, 0u, 0u); },
         {"Destination Stream", "Source Stream", "Changesets"},
         "Finish"},
        {"stream",
         [&] { return std::make_unique<CMergeWizard>(m_pFrame, repos, m_nDev, 0u); },
         {"Source Stream", "Changesets"},
         "Finish"},
        {"both",
         [&] { return std::make_unique<CMergeWizard>(m_pFrame, repos, m_nDev, m_nMain); },
         {"Changesets"},
         "OK"},
    };
    // Where the keyboard is on the page shown: its first control to work, never a tab strip,
    // a label, Help or a greyed control.
    const auto keyboard = [](CMergeWizard* wizard)
    {
        WaitUntil(
            [wizard]
            {
                wxWindow* focus = wxWindow::FindFocus();
                return focus && wizard->GetCurrentPage() &&
                       wizard->GetCurrentPage()->IsDescendant(focus);
            },
            5);
        wxWindow* focus = wxWindow::FindFocus();
        if (!focus)
            return std::string("nothing");
        std::string kind = wxString(focus->GetClassInfo()->GetClassName()).utf8_string();
        if (!wizard->GetCurrentPage() || !wizard->GetCurrentPage()->IsDescendant(focus))
            kind += " outside the page";
        if (!focus->IsEnabled() || focus->GetId() == XRCID("btnHelp") ||
            dynamic_cast<wxStaticText*>(focus) || dynamic_cast<wxAuiTabCtrl*>(focus))
            kind += " (no control to start on)";
        return kind;
    };
    for (const TCase& c : cases)
    {
        TBoxes boxes;
        std::vector<std::string> titles;
        std::vector<std::string> starts;
        std::string finish, backShown;
        boxes.drive = [&](CMergeWizard* wizard)
        {
            ASSERT_TRUE(PumpUntil([wizard] { return wizard->IsShownOnScreen(); }));
            if (!wizard->IsActive())
            {
                wizard->Raise();
                WaitUntil([wizard] { return wizard->IsActive(); }, 5);
            }
            starts.push_back(keyboard(wizard));
            if (wizard->GetDstStreamPg())
            {
                titles.push_back(Title(wizard));
                auto* tree = dynamic_cast<wxListBox*>(
                    wizard->GetDstStreamPg()->GetStreamTree()->GetTreeWindow());
                ASSERT_NE(tree, nullptr);
                tree->SetSelection(1); // main/dev
                Look(wizard, "merge-destination");
                wizard->DoNext();
                EXPECT_EQ(wizard->GetDstStreamID(), m_nDev);
            }
            if (wizard->GetStreamPg())
            {
                titles.push_back(Title(wizard));
                // The panel opens at the destination, which is no source.
                EXPECT_EQ(wizard->GetStreamPg()->GetStreamID(), m_nDev);
                wizard->DoNext();
                EXPECT_EQ(Title(wizard), "Source Stream");
                ChooseSource(wizard->GetStreamPg(), m_nMain);
                Look(wizard, std::string("merge-source-") + c.name);
                wizard->DoNext();
            }
            titles.push_back(Title(wizard));
            finish = Narrow(wizard->GetFinishButton()->GetLabel());
            backShown = wizard->GetBackButton()->IsShown() ? "back" : "no back";
            Look(wizard, std::string("merge-changes-") + c.name);
            wizard->EndModal(wxID_CANCEL);
        };
        std::unique_ptr<CMergeWizard> wizard = c.make();
        EXPECT_FALSE(wizard->Run()) << c.name;
        EXPECT_EQ(titles, c.titles) << c.name;
        // The first page opens on its list of streams, or the Changesets page on its list.
        const std::map<std::string, std::string> first = {
            {"merges", "wxListBox"}, {"stream", "wxListBox"}, {"both", "wxListCtrl"}};
        const std::vector<std::string> start = {first.at(c.name)};
        EXPECT_EQ(starts, start) << c.name;
        EXPECT_EQ(finish, c.finish) << c.name;
        EXPECT_EQ(backShown, c.titles.size() == 1 ? "no back" : "back") << c.name;
        // Choosing the destination as source was refused once with the message.
        const std::vector<std::string> expected =
            c.titles.size() > 1
                ? std::vector<std::string>{"Tarnix: You cannot select the same stream as the "
                                           "destination."}
                : std::vector<std::string>{};
        EXPECT_EQ(boxes.texts, expected) << c.name;
    }
}

// The type page: selected changes first, All changes turns Next into Finish; the
// keep-descriptions choice is written back when the wizard goes, also after Cancel.
TEST_F(MergeWizardTest, TypePageChoicesAndTheKeptDescriptionOption)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CTestMappingFactory* factory = NewWorkspace(m_nDev, "main/dev");
    ASSERT_NE(factory, nullptr);
    VRO::COptionsConfig().SetKeepMergeChangesetDescription(true);
    TBoxes boxes;
    std::string walk;
    boxes.drive = [&](CMergeWizard* wizard)
    {
        ChooseSource(wizard->GetStreamPg(), m_nMain);
        wizard->DoNext();
        CMergeWizTypePage* type = wizard->GetTypePg();
        walk += Title(wizard) + ":";
        walk += std::to_string(type->GetMergeType());
        walk += type->KeepChangesetDescriptions() ? " keep" : " drop";
        walk += wizard->GetNextButton()->IsEnabled() ? " next" : " finish";
        Look(wizard, "merge-type");
        Choose(type, "btnAllChanges");
        walk += " all:" + std::to_string(type->GetMergeType());
        walk += wizard->GetNextButton()->IsEnabled() ? " next" : " finish";
        walk += wizard->GetFinishButton()->IsEnabled() ? "+enabled" : "";
        Choose(type, "btnRemergeChanges");
        walk += " remerge:" + std::to_string(type->GetMergeType());
        walk += wizard->GetNextButton()->IsEnabled() ? " next" : " finish";
        Tick(type, "chkCopyChangesetDescription", false);
        wizard->EndModal(wxID_CANCEL);
    };
    {
        CMergeWizard wizard(m_pFrame, factory);
        EXPECT_FALSE(wizard.Run());
    }
    EXPECT_EQ(walk, "Merge Type:1 keep next all:0 finish+enabled remerge:2 next");
    EXPECT_FALSE(VRO::COptionsConfig().GetKeepMergeChangesetDescription());
}

// The options word and the joined descriptions of the workspace road.
TEST_F(MergeWizardTest, OptionsWordAndJoinedDescriptions)
{
    struct TCase
    {
        int type;
        bool baseless, allow, accept;
        unsigned int word;
    };
    for (const TCase& c : {TCase{1, false, false, false, 0}, TCase{2, false, false, false, 0x08},
                           TCase{1, true, false, false, 0x10}, TCase{1, false, false, true, 0x20},
                           TCase{0, false, true, false, 0x40}, TCase{2, true, true, true, 0x78}})
        EXPECT_EQ(CMergeWizard::MergeOptions(c.type, c.baseless, c.allow, c.accept), c.word)
            << c.type << c.baseless << c.allow << c.accept;
    VCM::CArray<VCM::CString> three;
    three.Add(L"A");
    three.Add(L"B");
    three.Add(L"C");
    EXPECT_EQ(Narrow(CMergeWizard::JoinDescriptions(three)), "A\n\nB\n\nC\n");
    EXPECT_EQ(Narrow(CMergeWizard::JoinDescriptions(VCM::CArray<VCM::CString>())), "");
}

// The changes list: the source's changesets not yet merged into the destination, "Ref No" in
// numeric order, placeholder rows of child streams never returned, and the checks kept over
// Back and Next only while the source, the type and the destination stay.
TEST_F(MergeWizardTest, ChangesListFollowsSourceTypeAndDestination)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    std::vector<uint32_t> mine;
    for (int i = 0; i < 3; ++i)
        mine.push_back(
            Bobs(m_nMain, {{"/n" + std::to_string(i) + ".txt", "x\n"}}, "c" + std::to_string(i)));
    TBoxes boxes;
    std::vector<std::string> seen;
    std::string order;
    boxes.drive = [&](CMergeWizard* wizard)
    {
        ChooseSource(wizard->GetStreamPg(), m_nMain);
        wizard->DoNext();
        CMergeWizChangesPage* changes = wizard->GetChangesPg();
        ASSERT_EQ(Title(wizard), "Changesets");
        const std::vector<std::string> rows = Rows(changes);
        seen.push_back(std::to_string(rows.size()) + " rows, first " +
                       (rows.empty() ? "" : rows.front()));
        // Sorting on "Ref No" is numeric: 9 before 10.
        CMergeChangesetsNodePtr node = changes->GetListNode();
        CStreamNodeFactory* source = repos->FindStreamFactory(m_nMain);
        ASSERT_NE(source, nullptr);
        VRO::TChange nineRec, tenRec;
        nineRec.m_nChangeID = nineRec.m_nRefNo = 9;
        nineRec.m_strChangeID = L"9";
        nineRec.m_strDescription = L"zz";
        tenRec.m_nChangeID = tenRec.m_nRefNo = 10;
        tenRec.m_strChangeID = L"10";
        tenRec.m_strDescription = L"aa";
        CNodePtr nine = source->GetChangesetNode(nineRec);
        CNodePtr ten = source->GetChangesetNode(tenRec);
        ASSERT_TRUE(nine.IsOk() && ten.IsOk());
        order = std::to_string(node->Sort(nine, ten, 0)) + " " +
                std::to_string(node->Sort(ten, nine, 0)) + " text " +
                std::to_string(node->Sort(nine, ten, 1) == -node->Sort(ten, nine, 1) &&
                               node->Sort(nine, ten, 1) != 0);
        Check(changes, {mine[0], mine[2]});
        Look(wizard, "merge-changes");
        // Back and Next with the same choices: the checks stay.
        wizard->DoBack();
        wizard->DoNext();
        VRO::TChange change;
        std::string checked;
        for (bool more = changes->GetFirstSelectedChange(change); more;
             more = changes->GetNextSelectedChange(change))
            checked += Narrow(change.m_strChangeID) + " ";
        seen.push_back("kept " + checked);
        // Another source: refilled, nothing checked.
        wizard->DoBack();
        ChooseSource(wizard->GetStreamPg(), m_nOther);
        wizard->DoNext();
        seen.push_back("other " + std::to_string(Rows(changes).size()) + " checked " +
                       std::to_string(changes->GetCheckedCount()));
        // Finish without a checked changeset: the message, and the wizard stays.
        wizard->DoFinish();
        seen.push_back("still " + Title(wizard));
        wizard->EndModal(wxID_CANCEL);
    };
    CMergeWizard wizard(m_pFrame, repos, m_nDev, 0);
    EXPECT_FALSE(wizard.Run());
    ASSERT_EQ(seen.size(), 4u);
    // The three, newest first as the server lists them, none of them checked: the base was
    // there when dev was made.
    EXPECT_EQ(seen[0], "3 rows, first " + std::to_string(mine[2]) + "|c2|Not Integrated|-");
    EXPECT_EQ(seen[1], "kept " + std::to_string(mine[2]) + " " + std::to_string(mine[0]) + " ");
    EXPECT_EQ(seen[2], "other 0 checked 0");
    EXPECT_EQ(seen[3], "still Changesets");
    EXPECT_EQ(order, "-1 1 text 1");
    EXPECT_EQ(boxes.texts,
              std::vector<std::string>{"Tarnix: You must check one or more changesets."});
}

// A merge between streams: Yes to the question merges every checked changeset on the server,
// one quick merge each in ID order; the destination then holds them and offers them no more.
TEST_F(MergeWizardTest, StreamMergeQuickMergesTheCheckedChangesets)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    const uint32_t first = Bobs(m_nDev, {{"/d1.txt", "first\n"}}, "first of dev");
    const uint32_t second = Bobs(m_nDev, {{"/d2.txt", "second\n"}}, "second of dev");
    TBoxes boxes;
    boxes.answers = {wxID_YES};
    std::vector<std::string> rows;
    boxes.drive = [&](CMergeWizard* wizard)
    {
        rows = Rows(wizard->GetChangesPg());
        Check(wizard->GetChangesPg(), {second, first});
        // The list has the keyboard as the page comes up, and Return in it finishes, as it
        // does elsewhere in the wizard, before the keyboard has moved to a row.
        CListView* list = wizard->GetChangesPg()->GetList();
        wizard->Raise();
        ASSERT_TRUE(WaitUntil([list] { return wxWindow::FindFocus() == list; }));
        EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), -1);
        wxUIActionSimulator().Char(WXK_RETURN);
        EXPECT_TRUE(WaitUntil([wizard] { return !wizard->IsModal(); }));
        if (wizard->IsModal())
            wizard->DoFinish();
    };
    CMergeWizard wizard(m_pFrame, repos, m_nOther, m_nDev);
    EXPECT_TRUE(wizard.Run());
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            const auto content = m_oModel.GetStreamContent(m_nOther);
            return content.count("/d1.txt") && content.count("/d2.txt");
        }));
    ASSERT_GE(rows.size(), 2u);
    EXPECT_NE(rows[0].find("|Not Integrated|-"), std::string::npos) << rows[0];
    EXPECT_TRUE(m_oModel.IsMergedInto(m_nOther, first));
    EXPECT_TRUE(m_oModel.IsMergedInto(m_nOther, second));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0].substr(0, 22), "Auto-Merge Changeset: ") << boxes.texts[0];
    // The same merge again: nothing of the source is left to offer.
    TBoxes again;
    std::vector<std::string> left;
    again.drive = [&](CMergeWizard* shown)
    {
        left = Rows(shown->GetChangesPg());
        shown->EndModal(wxID_CANCEL);
    };
    CMergeWizard second2(m_pFrame, repos, m_nOther, m_nDev);
    EXPECT_FALSE(second2.Run());
    for (const std::string& row : left)
        EXPECT_EQ(row.find(std::to_string(first) + "|"), std::string::npos) << row;
}

// Into a workspace of main/dev: the workspace is updated, the selected changeset of main is
// merged and its pending merge changeset integrated; then all the rest. The files are what
// git merge-file makes of base, child and parent, and the server saw the options word.
TEST_F(MergeWizardTest, WorkspaceMergeOfSelectedThenAllChanges)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    const std::string child = "ONE\ntwo\nthree\nfour\nfive\nsix\nseven\n";
    Bobs(m_nDev, {{"/a.txt", child}}, "child's edit");
    CTestMappingFactory* factory = NewWorkspace(m_nDev, "main/dev");
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(Read("a.txt"), child);
    const std::string parent = "one\ntwo\nthree\nfour\nfive\nsix\nSEVEN\n";
    const uint32_t edit = Bobs(m_nMain, {{"/a.txt", parent}}, "A");
    const uint32_t add = Bobs(m_nMain, {{"/p.txt", "parent's new file\n"}}, "B");
    VRO::COptionsConfig().SetKeepMergeChangesetDescription(true);

    TBoxes boxes;
    std::vector<std::string> rows;
    bool disabledWhileMerging = false;
    boxes.drive = [&](CMergeWizard* wizard)
    {
        ChooseSource(wizard->GetStreamPg(), m_nMain);
        wizard->DoNext();
        Tick(wizard->GetTypePg(), "chkBaselessMerges", true);
        wizard->DoNext();
        rows = Rows(wizard->GetChangesPg());
        Check(wizard->GetChangesPg(), {edit});
        wizard->DoFinish();
        disabledWhileMerging = wizard->IsMerging() && !wizard->IsEnabled();
        // Neither Escape nor Close ends it while the task runs.
        wizard->Close();
    };
    {
        CMergeWizard wizard(m_pFrame, factory);
        EXPECT_TRUE(wizard.Run()) << ::testing::PrintToString(boxes.texts);
    }
    EXPECT_TRUE(disabledWhileMerging);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{});
    EXPECT_EQ(rows.size(), 2u) << ::testing::PrintToString(rows);
    const std::string folder = HomePath();
    EXPECT_EQ(Read("a.txt"), GitMergeFile(folder, child, kBase, parent));
    EXPECT_FALSE(factory->m_bConflicts);
    ASSERT_FALSE(m_oServer.GetMergeRequests().empty());
    const TPeerMergeRequest first = m_oServer.GetMergeRequests().back();
    EXPECT_TRUE(first.m_bSelected);
    EXPECT_EQ(first.m_aSelected, std::vector<std::string>{std::to_string(edit)});
    EXPECT_EQ(first.m_nOptions, 0x10u);
    EXPECT_EQ(first.m_nSource, m_nMain);
    // Refreshed, and the integration started for this merge's changeset.
    ASSERT_GE(factory->m_aCalls.size(), 3u);
    EXPECT_EQ(factory->m_aCalls[0], "refresh");
    EXPECT_EQ(factory->m_aCalls[1], "reset");
    EXPECT_EQ(factory->m_aCalls[2].rfind("integrate ", 0), 0u);
    EXPECT_NE(factory->m_aCalls[2], "integrate 0");

    // All changes: the warning once, then the rest comes.
    TBoxes all;
    all.drive = [&](CMergeWizard* wizard)
    {
        ChooseSource(wizard->GetStreamPg(), m_nMain);
        wizard->DoNext();
        Choose(wizard->GetTypePg(), "btnAllChanges");
        wizard->DoFinish();
    };
    {
        CMergeWizard wizard(m_pFrame, factory);
        EXPECT_TRUE(wizard.Run()) << ::testing::PrintToString(all.texts);
    }
    EXPECT_EQ(Read("p.txt"), "parent's new file\n");
    EXPECT_EQ(Read("a.txt"), GitMergeFile(folder, child, kBase, parent));
    ASSERT_EQ(all.texts.size(), 1u) << ::testing::PrintToString(all.texts);
    EXPECT_EQ(all.texts[0].substr(0, 24), "Confirm Multiple Merge: ") << all.texts[0];
    const TPeerMergeRequest second = m_oServer.GetMergeRequests().back();
    EXPECT_TRUE(second.m_bAll);
    EXPECT_EQ(second.m_nOptions, 0u);
    EXPECT_NE(std::find(second.m_aMerged.begin(), second.m_aMerged.end(), add),
              second.m_aMerged.end());
}

// Cancel in the multiple-merge warning keeps the wizard on the type page; nothing merged.
TEST_F(MergeWizardTest, CancelledWarningKeepsTheTypePage)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CTestMappingFactory* factory = NewWorkspace(m_nDev, "main/dev");
    ASSERT_NE(factory, nullptr);
    Bobs(m_nMain, {{"/p.txt", "parent's\n"}}, "one change");
    std::string after;
    {
        TBoxes boxes;
        boxes.answers = {wxID_CANCEL};
        boxes.drive = [&](CMergeWizard* wizard)
        {
            ChooseSource(wizard->GetStreamPg(), m_nMain);
            wizard->DoNext();
            Choose(wizard->GetTypePg(), "btnAllChanges");
            wizard->DoFinish();
            after = Title(wizard) + (wizard->IsMerging() ? " merging" : " idle");
            wizard->EndModal(wxID_CANCEL);
        };
        CMergeWizard wizard(m_pFrame, factory);
        EXPECT_FALSE(wizard.Run());
        EXPECT_EQ(after, "Merge Type idle");
        EXPECT_TRUE(m_oServer.GetMergeRequests().empty());
        EXPECT_TRUE(factory->m_aCalls.empty());
    }
    // Two checked changesets: the same warning, once, from the changes page.
    const uint32_t second = Bobs(m_nMain, {{"/q.txt", "another\n"}}, "two changes");
    TBoxes two;
    two.answers = {wxID_CANCEL};
    two.drive = [&](CMergeWizard* shown)
    {
        ChooseSource(shown->GetStreamPg(), m_nMain);
        shown->DoNext();
        shown->DoNext();
        Check(shown->GetChangesPg(), {second, second - 1});
        shown->DoFinish();
        after = Title(shown) + (shown->IsMerging() ? " merging" : " idle");
        shown->EndModal(wxID_CANCEL);
    };
    CMergeWizard again(m_pFrame, factory);
    EXPECT_FALSE(again.Run());
    EXPECT_EQ(after, "Changesets idle");
    ASSERT_EQ(two.texts.size(), 1u) << ::testing::PrintToString(two.texts);
    EXPECT_EQ(two.texts[0].substr(0, 24), "Confirm Multiple Merge: ");
    EXPECT_TRUE(m_oServer.GetMergeRequests().empty());
}

// A merge object refused by the server, or a merge that does not start: the wizard stays open
// and enabled on its last page, the workspace's nodes are refreshed, nothing is integrated,
// and no pending merge changeset is left behind.
TEST_F(MergeWizardTest, RefusedMergeKeepsTheWizardOpen)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CTestMappingFactory* factory = NewWorkspace(m_nDev, "main/dev");
    ASSERT_NE(factory, nullptr);
    const uint32_t edit = Bobs(m_nMain, {{"/p.txt", "parent's\n"}}, "A");
    struct TCase
    {
        const char* name;
        uint8_t type;
        uint16_t code;
    };
    for (const TCase& c : {TCase{"merge object", 1, 36}, TCase{"start", 31, 0}})
    {
        factory->m_aCalls.clear();
        TPeerFault fault;
        fault.m_nType = c.type;
        fault.m_nCode = c.code;
        m_oServer.AddFault(fault);
        TBoxes boxes;
        std::string after;
        boxes.drive = [&](CMergeWizard* wizard)
        {
            ChooseSource(wizard->GetStreamPg(), m_nMain);
            wizard->DoNext();
            wizard->DoNext();
            Check(wizard->GetChangesPg(), {edit});
            wizard->DoFinish();
            ASSERT_TRUE(WaitUntil([&] { return !wizard->IsMerging(); }));
            Pump();
            after = Title(wizard) + (wizard->IsEnabled() ? " enabled" : " disabled") +
                    (wizard->IsModal() ? " open" : " closed");
            wizard->EndModal(wxID_CANCEL);
        };
        CMergeWizard wizard(m_pFrame, factory);
        EXPECT_FALSE(wizard.Run()) << c.name;
        EXPECT_EQ(after, "Changesets enabled open") << c.name;
        EXPECT_EQ(factory->m_aCalls, (std::vector<std::string>{"refresh", "reset"})) << c.name;
        EXPECT_TRUE(m_oServer.GetArmedFaults().empty()) << c.name;
        VRW::CWorkspacePtr attached(m_oWorkspace.GetObject());
        VCM::TObjectInvokeRef<VRW::CChangeEnum> pending =
            m_oWorkspace.GetObject()->GetPendingChanges();
        int merges = 0;
        for (bool more = pending.IsOk() && pending->GetFirst(); more; more = pending->GetNext())
            merges += pending->GetRecord().IsMergeChange() ? 1 : 0;
        EXPECT_EQ(merges, 0) << c.name;
    }
    EXPECT_EQ(Read("p.txt"), "");
}

// The merge-issues wizard without the issue views' family: only all issues can be chosen, and
// Finish on the type page merges the changes of every issue the server lists with changes to
// merge into the workspace's stream; the pending merge changeset is then asked for to open.
TEST_F(MergeWizardTest, MergeIssuesOfAllIssuesIntoTheWorkspace)
{
    const uint32_t bug = m_oModel.AddIssueType("Bug", "BUG%d");
    const uint32_t open = m_oModel.AddIssueState(bug, "Open");
    const uint32_t create = m_oModel.AddIssueAction(bug, "Create", 0, open);
    TModelIssue issue;
    std::string why;
    ASSERT_TRUE(m_oModel.IssueAction(0, bug, create, 1, "", issue, why)) << why;
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CTestMappingFactory* factory = NewWorkspace(m_nDev, "main/dev");
    ASSERT_NE(factory, nullptr);
    TModelSubmitItem fix;
    fix.m_strPath = "/fix.txt";
    fix.m_strContent = "the fix\n";
    fix.m_strType = "text/plain";
    TModelSubmitResult result;
    ASSERT_TRUE(m_oModel.Submit(m_nMain, "bob", "fixes it", {fix}, result, why, {{issue.m_nID, 0}}))
        << why;
    const uint32_t fixed = m_oModel.GetLastChange(m_nMain);
    Bobs(m_nMain, {{"/other.txt", "no issue\n"}}, "unrelated");

    TBoxes boxes;
    std::string type;
    boxes.hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CMergeIssuesWizard*>(dialog);
        if (!wizard)
            return;
        CMergeIssuesWizTypePage* page = wizard->GetTypePg();
        auto enabled = [&](const char* name)
        {
            wxWindow* button = page->FindWindow(XRCID(name));
            return button && button->IsEnabled() ? "+" : "-";
        };
        type = Title(wizard) + " " + std::to_string(page->GetMergeType()) + " " +
               enabled("btnAllIssues") + enabled("btnSelectedIssues") + enabled("btnIssueView") +
               (wizard->GetNextButton()->IsEnabled() ? " next" : " finish");
        Look(wizard, "merge-issues-type");
        // The other pages as they would show.
        wizard->NavigateToPage(wizard->GetViewPg(), CWizard::DIRECTION_FORWARD);
        Look(wizard, "merge-issues-view");
        wizard->NavigateToPage(wizard->GetIssuesPg(), CWizard::DIRECTION_FORWARD);
        Look(wizard, "merge-issues-issues");
        wizard->NavigateToPage(page, CWizard::DIRECTION_BACKWARD);
        wizard->DoFinish();
    };
    {
        CMergeIssuesWizard wizard(m_pFrame, factory);
        EXPECT_TRUE(wizard.Run()) << ::testing::PrintToString(boxes.texts);
    }
    EXPECT_EQ(type, "Merge Type 0 +-- finish");
    ASSERT_FALSE(m_oServer.GetMergeRequests().empty());
    const TPeerMergeRequest request = m_oServer.GetMergeRequests().back();
    EXPECT_TRUE(request.m_bIssues);
    EXPECT_EQ(request.m_aIssues, std::vector<uint32_t>{issue.m_nID});
    EXPECT_EQ(request.m_aMerged, std::vector<uint32_t>{fixed});
    ASSERT_FALSE(factory->m_aCalls.empty());
    EXPECT_EQ(factory->m_aCalls.back().rfind("pending ", 0), 0u)
        << ::testing::PrintToString(factory->m_aCalls);
    EXPECT_TRUE(boxes.texts.empty()) << ::testing::PrintToString(boxes.texts);
}

// A project item's node as the projects family makes it, offering its record.
class CTestItemNode : public CNode, public IProjectItemData
{
public:
    CTestItemNode(CReposNodeFactory* factory, const VRO::TStreamData& item)
        : CNode(NODE_STREAM_TYPE, factory, IMAGE_NONE, IMAGE_NONE, item.Name, 3), m_pRepos(factory),
          m_oItem(item)
    {
    }
    VRO::TStreamData GetItemData() override { return m_oItem; }
    CReposNodeFactory* GetItemReposFactory() override { return m_pRepos; }

private:
    CReposNodeFactory* m_pRepos;
    VRO::TStreamData m_oItem;
};

class FeatureMergeWizardTest : public MergeWizardTest
{
protected:
    void SetUp() override
    {
        MergeWizardTest::SetUp();
        VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<VRO::TStreamData>(
            NODE_STREAM_TYPE, [](CReposNodeFactory& factory, const VRO::TStreamData& item)
            { return MadeNode(new CTestItemNode(&factory, item)); });
    }
    void TearDown() override { MergeWizardTest::TearDown(); }
    // The version (item 70) on versionStream and its feature (item 71) on featureStream.
    CNodePtr Feature(unsigned int versionStream, unsigned int featureStream)
    {
        VRO::TStreamData version, feature;
        version.ID = 70;
        version.Name = L"Version 1";
        version.StreamID = versionStream;
        version.Type = VDB::STREAM_TYPE_VERSION;
        feature.ID = 71;
        feature.Name = L"Feature A";
        feature.StreamID = featureStream;
        feature.VersionID = 70;
        feature.Type = VDB::STREAM_TYPE_FEATURE;
        m_pRepos->GetStreamDataNode(version);
        m_pRepos->GetStreamDataNode(feature);
        return m_pRepos->GetStreamDataRow(71, false);
    }
    std::string LockedBy(uint32_t stream) const
    {
        const auto found = m_oModel.FindStream(stream);
        return found ? found->m_strLockedBy : "?";
    }
    std::vector<std::string> Errors()
    {
        std::vector<std::string> errors;
        const std::vector<std::string> lines = m_pFrame->Messages();
        for (size_t i = m_nSeen; i < lines.size(); ++i)
            if (lines[i].rfind("error: ", 0) == 0)
                errors.push_back(lines[i].substr(7));
        return errors;
    }
    size_t m_nSeen = 0; // messages Errors() passes over
};

// What the pages and Finish say of a feature or version without its stream, or of two that
// share one: the changesets page is not entered, Finish leaves the wizard open.
TEST_F(FeatureMergeWizardTest, EntryChecksAndFinishChecks)
{
    ASSERT_NE(Connect(), nullptr);
    struct TCase
    {
        unsigned int version, feature;
        const char* select; // the changesets page's message
        const char* finish; // the whole merge's error
    };
    const TCase cases[] = {
        {0, 6, "The version does not have an associated stream.",
         "Failed to copy streams. The version does not have a stream."},
        {5, 0, "The feature does not have an associated stream.",
         "Failed to copy streams. The feature does not have a stream."},
        {0, 0, "The feature does not have an associated stream.",
         "Failed to copy streams. The feature stream is the same as the version stream."},
        {5, 5, "The feature and version are using the same stream.",
         "Failed to copy streams. The feature stream is the same as the version stream."},
    };
    for (const TCase& c : cases)
    {
        m_nSeen = m_pFrame->Messages().size();
        CNodePtr feature = Feature(c.version == 5 ? m_nMain : c.version, c.feature == 6   ? m_nDev
                                                                         : c.feature == 5 ? m_nMain
                                                                                          : 0);
        ASSERT_TRUE(feature.IsOk());
        TBoxes boxes;
        std::string walk;
        boxes.hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* wizard = dynamic_cast<CFeatureMergeWizard*>(dialog);
            if (!wizard)
                return;
            Choose(wizard->GetCurrentPage(), "btnSelect");
            wizard->DoNext();
            walk += Title(wizard) + "|";
            Choose(wizard->GetCurrentPage(), "btnAll");
            wizard->DoNext();
            walk += Title(wizard) + "|";
            wizard->DoFinish();
            walk += Title(wizard) + (wizard->IsModal() ? " open" : " closed");
            wizard->EndModal(wxID_CANCEL);
        };
        CFeatureMergeWizard wizard(m_pFrame, feature);
        EXPECT_FALSE(wizard.Run());
        EXPECT_EQ(walk, "Merge All Changes|Add Description|Add Description open") << c.select;
        EXPECT_EQ(boxes.texts, std::vector<std::string>{std::string("Tarnix: ") + c.select});
        EXPECT_EQ(Errors(), std::vector<std::string>{c.finish});
        m_pRepos->GetStreamDataRow(71, false)->Delete();
        m_pRepos->GetStreamDataRow(70, false)->Delete();
        Pump();
    }
}

// The whole feature: the server's answers to the copy of the streams, each with its text; the
// version stream is locked by the user from the moment the wizard opens, through a refused
// copy, and never left locked; a lock somebody held before stays theirs.
TEST_F(FeatureMergeWizardTest, MergeAllAnswersAndTheVersionLock)
{
    ASSERT_NE(Connect(), nullptr);
    CNodePtr feature = Feature(m_nMain, m_nDev);
    struct TCase
    {
        uint8_t result;
        const char* error;
    };
    const TCase cases[] = {
        {4, "Failed to merge feature changes. You do not have permission to submit to the "
            "version."},
        {5, "Failed to merge feature changes. The 2 streams are identical."},
        {8, "Failed to merge feature changes. The feature stream is out of date. Please resolve "
            "any update conflicts."},
        {1, "Failed to merge feature changes. Please check the event log for more details."},
    };
    for (const TCase& c : cases)
    {
        m_nSeen = m_pFrame->Messages().size();
        TPeerFault fault;
        fault.m_nType = 11; // the submit
        fault.m_nCode = 12; // the copy of one stream's folder over another's
        fault.m_nResult = c.result;
        m_oServer.AddFault(fault);
        TBoxes boxes;
        std::string during, description;
        boxes.hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* wizard = dynamic_cast<CFeatureMergeWizard*>(dialog);
            if (!wizard)
                return;
            during = LockedBy(m_nMain);
            wizard->DoNext();
            description = Narrow(dynamic_cast<wxTextCtrl*>(
                                     wizard->GetCurrentPage()->FindWindow(XRCID("edtDescription")))
                                     ->GetValue());
            if (c.result == 4)
                Look(wizard, "feature-merge-description");
            wizard->DoFinish();
            during += "|" + std::string(wizard->IsParentLocked() ? "held" : "free");
            wizard->EndModal(wxID_CANCEL);
        };
        CFeatureMergeWizard wizard(m_pFrame, feature);
        EXPECT_FALSE(wizard.Run());
        EXPECT_EQ(during, "alice|held") << int(c.result);
        EXPECT_EQ(description, "Feature A");
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error}) << int(c.result);
        EXPECT_EQ(LockedBy(m_nMain), "") << int(c.result);
        EXPECT_TRUE(m_oServer.GetArmedFaults().empty()) << int(c.result);
    }
    // While the server works on the copy, the version's stream is locked by the user.
    {
        TPeerFault hold;
        hold.m_eAction = TPeerFault::HOLD;
        hold.m_nType = 11;
        hold.m_nCode = 12;
        m_oServer.AddFault(hold);
        std::string whileHeld;
        std::thread watcher(
            [&]
            {
                for (int i = 0; i < 3000 && m_oServer.GetHeldCount() == 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                whileHeld = LockedBy(m_nMain);
                m_oServer.ReleaseHeld();
            });
        TBoxes held;
        held.hook.m_fAction = [&](wxDialog* dialog)
        {
            if (auto* wizard = dynamic_cast<CFeatureMergeWizard*>(dialog))
            {
                wizard->DoNext();
                wizard->DoFinish();
                if (wizard->IsModal())
                    wizard->EndModal(wxID_CANCEL);
            }
        };
        CFeatureMergeWizard wizard(m_pFrame, feature);
        wizard.Run();
        watcher.join();
        EXPECT_EQ(whileHeld, "alice");
        EXPECT_EQ(LockedBy(m_nMain), "");
    }
    // Locked by bob before: the wizard takes no lock, works on without one and says nothing
    // of it, and gives back none.
    std::string why;
    ASSERT_TRUE(m_oModel.LockStream(m_nMain, "bob", true, why)) << why;
    m_pRepos->GetStreamNode(m_nMain);
    TBoxes boxes;
    bool locked = true;
    std::string page;
    boxes.hook.m_fAction = [&](wxDialog* dialog)
    {
        if (auto* wizard = dynamic_cast<CFeatureMergeWizard*>(dialog))
        {
            locked = wizard->IsParentLocked();
            wizard->DoNext();
            page = Title(wizard);
            wizard->DoFinish();
            wizard->EndModal(wxID_CANCEL);
        }
    };
    CFeatureMergeWizard wizard(m_pFrame, feature);
    EXPECT_FALSE(wizard.Run());
    EXPECT_FALSE(locked);
    EXPECT_EQ(page, "Add Description");
    EXPECT_TRUE(boxes.texts.empty()) << ::testing::PrintToString(boxes.texts);
    EXPECT_EQ(LockedBy(m_nMain), "bob");
}

// While the wizard is open nobody else submits into the version's stream: bob's copy of
// another stream over it, from his own client, is refused; once the wizard is closed it goes
// through.
TEST_F(FeatureMergeWizardTest, AnotherClientsSubmitIntoTheVersionWaitsForTheWizardToClose)
{
    ASSERT_NE(Connect(), nullptr);
    CNodePtr feature = Feature(m_nMain, m_nDev);
    VRM::CServerInfo entry(L"127.0.0.1", VRM::AUTH_PASSWORD, L"bob", L"laptop", m_oServer.GetPort(),
                           false, false, L"hunter2", L"", false, false, false);
    entry.SetPassword(L"hunter2");
    ASSERT_TRUE(entry.Add());
    CReposNodeFactory* bobs = ConnectFirstRepos(entry);
    ASSERT_NE(bobs, nullptr);
    // Bob's client makes main what other holds, in one submit; the server's result.
    const auto bobSubmits = [&]
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = bobs->GetRepos()->GetReposViewOnline();
        if (!view.IsOk())
            return -1;
        VCM::TObjectInvokeRef<VRM::CMsgTarget> target =
            view->BeginSubmit(VRW::CWorkspacePtr(), VCM::CString());
        auto* submit = dynamic_cast<VRO::CSubmitState*>(target.GetObject());
        if (!submit)
            return -1;
        unsigned int changeRef = 0;
        return static_cast<int>(submit->ClobberStreamFolder(
            changeRef, L"bob's copy", m_nOther, 0, VCM::CFilePath(), m_nMain, VCM::CFilePath(),
            false, VCM::CString(), VCM::CArray<unsigned int>()));
    };
    TBoxes boxes;
    int whileOpen = -1;
    std::string lockedBy;
    boxes.hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CFeatureMergeWizard*>(dialog);
        if (!wizard)
            return;
        lockedBy = LockedBy(m_nMain);
        Choose(wizard->GetCurrentPage(), "btnSelect");
        whileOpen = bobSubmits();
        wizard->EndModal(wxID_CANCEL);
    };
    {
        CFeatureMergeWizard wizard(m_pFrame, feature);
        EXPECT_FALSE(wizard.Run());
    }
    EXPECT_EQ(lockedBy, "alice");
    EXPECT_EQ(whileOpen, 4);
    EXPECT_TRUE(m_oModel.GetStreamContent(m_nMain).count("/a.txt"));
    EXPECT_EQ(LockedBy(m_nMain), "");
    EXPECT_EQ(bobSubmits(), 0);
    EXPECT_FALSE(m_oModel.GetStreamContent(m_nMain).count("/a.txt"));
    EXPECT_TRUE(boxes.texts.empty()) << ::testing::PrintToString(boxes.texts);
}

// Changesets of the feature picked and merged into the version's stream on the server.
TEST_F(FeatureMergeWizardTest, SelectedChangesetsAreMergedIntoTheVersion)
{
    ASSERT_NE(Connect(), nullptr);
    const uint32_t change = Bobs(m_nDev, {{"/feature.txt", "the feature\n"}}, "the feature");
    CNodePtr feature = Feature(m_nOther, m_nDev);
    TBoxes boxes;
    boxes.answers = {wxID_YES};
    std::vector<std::string> rows;
    boxes.hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CFeatureMergeWizard*>(dialog);
        if (!wizard)
            return;
        Look(wizard, "feature-merge-selection");
        Choose(wizard->GetCurrentPage(), "btnSelect");
        wizard->DoNext();
        CFeatureMergeWizChangesPage* page = wizard->GetChangesPg();
        CListView* list = page->GetList();
        for (long row = 0; row < list->GetItemCount(); ++row)
        {
            rows.push_back(Narrow(list->GetItemText(row, 0)));
            CNodePtr child = list->GetItemNode(row);
            if (child.IsOk() && rows.back() == std::to_string(change))
                child->SetChecked(true, true);
        }
        Look(wizard, "feature-merge-changesets");
        wizard->DoFinish();
    };
    CFeatureMergeWizard wizard(m_pFrame, feature);
    EXPECT_TRUE(wizard.Run()) << ::testing::PrintToString(boxes.texts);
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::to_string(change)), rows.end());
    EXPECT_TRUE(
        WaitUntil([&] { return m_oModel.GetStreamContent(m_nOther).count("/feature.txt"); }));
    EXPECT_TRUE(m_oModel.IsMergedInto(m_nOther, change));
    EXPECT_EQ(LockedBy(m_nOther), "");
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// What the preview asks for: the compare node of the two sides.
class CTestCompareNode : public CNode
{
public:
    CTestCompareNode(CReposNodeFactory* factory, const VCM::CString& left,
                     const VCM::CString& right)
        : CNode(NODE_STREAM_COMPARE, factory, IMAGE_NONE, IMAGE_NONE, left + L" | " + right, 2)
    {
    }
};

// The description page's Preview compares the version's stream (left) with the feature's
// (right) in a frame of its own; without the compare tool the button is disabled.
TEST_F(FeatureMergeWizardTest, PreviewComparesTheVersionWithTheFeature)
{
    ASSERT_NE(Connect(), nullptr);
    CNodePtr feature = Feature(m_nMain, m_nDev);
    std::vector<std::string> sides;
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<VCM::CString, VCM::CString>(
        NODE_STREAM_COMPARE,
        [&sides](CReposNodeFactory& factory, const VCM::CString& left, const VCM::CString& right)
        {
            sides.push_back(Narrow(left) + " | " + Narrow(right));
            return MadeNode(new CTestCompareNode(&factory, left, right));
        });
    for (const bool tool : {false, true})
    {
        if (tool)
            VWX::Services().Get<VWX::CViewMakers>().m_fComparePanel =
                [](wxWindow*, CPerspectivePtr, CReposNodeFactory*, const VCM::CString&,
                   const VCM::CString&) -> IWndDetail* { return nullptr; };
        TBoxes boxes;
        bool enabled = !tool;
        boxes.hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* wizard = dynamic_cast<CFeatureMergeWizard*>(dialog);
            if (!wizard)
                return;
            wizard->DoNext();
            wxWindow* preview = wizard->GetCurrentPage()->FindWindow(XRCID("btnPreview"));
            if (preview)
            {
                wizard->UpdateWindowUI(wxUPDATE_UI_RECURSE);
                enabled = preview->IsEnabled();
                if (tool)
                {
                    Look(wizard, "feature_merge_description_preview");
                    wxCommandEvent click(wxEVT_BUTTON, preview->GetId());
                    click.SetEventObject(preview);
                    preview->GetEventHandler()->ProcessEvent(click);
                }
            }
            wizard->EndModal(wxID_CANCEL);
        };
        CFeatureMergeWizard wizard(m_pFrame, feature);
        EXPECT_FALSE(wizard.Run());
        EXPECT_EQ(enabled, tool);
    }
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<VCM::CString, VCM::CString>(
        NODE_STREAM_COMPARE, nullptr);
    EXPECT_EQ(sides, (std::vector<std::string>{"main | dev"}));
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// What the user does while a merge wizard waits for the server: the feature merge's Finish
// (every change of the feature copied over the version) and the changes list the merge wizard
// fills from the server as its page comes up. Each ends once, as the user chose, and the
// version's stream is never left locked.
TEST_F(FeatureMergeWizardTest, WhatTheUserDoesDuringAWaitEndsItOnceAsChosen)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CNodePtr feature = Feature(m_nMain, m_nDev);
    for (int i = 0; i < 3; ++i)
        Bobs(m_nMain, {{"/w" + std::to_string(i) + ".txt", "x\n"}}, "w" + std::to_string(i));
    const auto hold = [this](uint8_t type, uint16_t code)
    {
        return [this, type, code]
        {
            TPeerFault fault;
            fault.m_eAction = TPeerFault::HOLD;
            fault.m_nType = type;
            fault.m_nCode = code;
            m_oServer.AddFault(fault);
        };
    };
    TBoxes boxes;
    std::function<void(wxDialog*)> drive; // what the run does in its wizard
    boxes.hook.m_fAction = [&](wxDialog* dialog)
    {
        if (drive)
            drive(dialog);
    };
    wxWeakRef<wxWindow> window; // the running wizard
    int edits = 0;              // the feature's changes made so far
    // After the wait the wizard is over (-1 when it is still open, then ended here).
    const auto ended = [](CWizard* wizard)
    {
        Pump();
        if (!wizard->IsModal())
            return true;
        wizard->EndModal(wxID_CANCEL);
        return false;
    };
    using G = TGesture;
    const std::vector<TWaitCase> cases = {
        {"the feature merge's Finish",
         hold(11, 12),
         [&]
         {
             // 1 when the wizard ends merged, 0 when it ends cancelled.
             bool over = false;
             drive = [&](wxDialog* dialog)
             {
                 auto* shown = dynamic_cast<CFeatureMergeWizard*>(dialog);
                 if (!shown)
                     return;
                 window = shown;
                 shown->DoNext();
                 shown->DoFinish();
                 over = ended(shown);
             };
             CFeatureMergeWizard wizard(m_pFrame, feature);
             const bool merged = wizard.Run();
             drive = nullptr;
             return over ? (merged ? 1 : 0) : -1;
         },
         [&] { return window.get(); },
         {{G::CANCEL, 0}, {G::SECOND_OK, 1}, {G::ESCAPE, 0}, {G::CLOSE, 0}, {G::COMMAND, 1}},
         [&]
         {
             EXPECT_EQ(LockedBy(m_nMain), "");
             m_pFrame->Messages();
             boxes.texts.clear();
             // Something of the feature's own for the next merge to copy.
             ++edits;
             Bobs(m_nDev, {{"/f" + std::to_string(edits) + ".txt", "f\n"}}, "feature");
         }},
        {"the merge wizard's changes list",
         hold(1, 15),
         [&]
         {
             // 1 when the list holds main's changesets once the wait is over, 0 when the
             // wizard ended cancelled.
             std::string after;
             drive = [&](wxDialog* dialog)
             {
                 auto* shown = dynamic_cast<CMergeWizard*>(dialog);
                 if (!shown)
                     return;
                 window = shown;
                 ChooseSource(shown->GetStreamPg(), m_nMain);
                 shown->DoNext();
                 Pump();
                 if (!shown->IsModal())
                     return;
                 // main's changesets that dev lacks: the three, and the feature merges'.
                 const size_t rows = Rows(shown->GetChangesPg()).size();
                 after = Title(shown) + (rows >= 3 ? " filled" : " " + std::to_string(rows));
                 shown->EndModal(wxID_CANCEL);
             };
             CMergeWizard wizard(m_pFrame, repos, m_nDev, 0);
             const bool finished = wizard.Run();
             drive = nullptr;
             if (finished)
                 return -1;
             return after.empty() ? 0 : after == "Changesets filled" ? 1 : -1;
         },
         [&] { return window.get(); },
         {{G::CANCEL, 0}, {G::ESCAPE, 0}, {G::CLOSE, 0}, {G::COMMAND, 1}},
         [&]
         {
             m_pFrame->Messages();
             boxes.texts.clear();
         }},
    };
    RunWaitTable(m_oServer, m_oClock, cases);
}

} // namespace
} // namespace TARNIX::TEST
