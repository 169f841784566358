// Merge rules and the Merge Manager under Xvfb against the stateful test server: a rule made in
// the rule dialog, its changesets by state and the write each state move sends, the pending
// merges of the repository with their count, merged on the server in the background, and the
// perspective's tree.

#include "VWXMergeTestSupport.h"

#include "peer/PeerServer.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/VWXWaitTestSupport.h"
#include "vwx/controls/VWXNotebook.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwx/services/VWXStreamSheetPages.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxmerge/VWXMergeManagerPsp.h"
#include "vwxmerge/VWXMergeNodeRows.h"
#include "vwxmerge/VWXMergePathChangesetNode.h"
#include "vwxmerge/VWXMergePathDlg.h"
#include "vwxmerge/VWXMergePathLists.h"
#include "vwxmerge/VWXMergePathNode.h"
#include "vwxmerge/VWXMergeStartup.h"
#include "vwxmerge/VWXPendingMergesNodes.h"
#include "vwxmerge/VWXStreamMergePathsPg.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Converts to UTF-8 so that window texts can be compared with plain literals and printed by gtest
// when a comparison fails.
std::string NarrowMr(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Common ground of the tests: a peer model holding one repository with the streams main and dev, a
// server answering from that model, and helpers that connect a client and read its nodes. Tests
// change the model directly to play another client or to set up states, then check both what the
// nodes show and what the model holds.
class MergeRulesTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        // Has to run before a test connects, since the tests rely on what it installs: the Merge
        // Manager perspective's creator and the maker of the stream sheet's merge rules page are
        // looked up later.
        InstallMergeWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_oModel.SetReposAccess(m_nRepos, 0x102 | 0x80000);
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        // Goes into main before dev is made from it, so both streams share this text as the
        // starting point. The clash in the Merge Manager test depends on that: both sides later
        // change its second line.
        Submit(m_nMain, "/a.txt", "one\ntwo\nthree\n", "the base");
        m_nDev = m_oModel.AddStream(m_nRepos, "dev", m_nMain);
        // The order fixes what the indexes mean in the tests: 0 adds /b.txt, 1 adds /c.txt and 2
        // adds /d.txt. Since they touch different files, one can be merged without the others.
        m_aChanges.push_back(Submit(m_nDev, "/b.txt", "bee\n", "first of dev"));
        m_aChanges.push_back(Submit(m_nDev, "/c.txt", "sea\n", "second of dev"));
        m_aChanges.push_back(Submit(m_nDev, "/d.txt", "dee\n", "third of dev"));
        InstallTestStreamFactories();
        // Stands in for the stream selection dialog. Each call takes the next stream from
        // m_aPicks, so a test queues its picks in the order it clicks the browse buttons. An empty
        // queue answers as a user who cancels, and the stream is left as it was.
        VWX::Services().Get<VWX::CStreamPickerMakers>().SetDialogs(
            [this](wxWindow*, CReposNodeFactory*, unsigned int& stream)
            {
                if (m_aPicks.empty())
                    return static_cast<int>(wxID_CANCEL);
                stream = m_aPicks.front();
                m_aPicks.pop_front();
                return static_cast<int>(wxID_OK);
            },
            nullptr);
        // Started last, once the model is filled, so a client finds the repository, its streams
        // and dev's changesets in place from its first request.
        m_oServer.Start();
    }
    void TearDown() override
    {
        // The windows go before the server nodes they may show, and the registrations go after the
        // nodes made from them. The base class's teardown comes last, mirroring SetUp, where it
        // came first.
        RemoveTestStreamFactories();
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Asks for the first entry again after each deletion instead of stepping on, because the
        // entry just read is the one removed. It ends when no registration is left, so the next
        // test starts with an empty server list.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }

    // A changeset of one file into the stream (an add, or an edit of a known file); its number.
    uint32_t Submit(uint32_t stream, const std::string& path, const std::string& content,
                    const std::string& description)
    {
        TModelSubmitItem item;
        item.m_strPath = path;
        item.m_strContent = content;
        item.m_strType = "text/plain";
        // A path the stream already holds is sent as an edit based on its newest revision, any
        // other path as an add. So Submit(m_nDev, "/b.txt", ...) in SetUp is an add, while a later
        // "/a.txt" becomes an edit.
        if (const auto known = m_oModel.FindFileAt(stream, path))
        {
            item.m_eKind = TModelItemKind::EDIT_FILE;
            item.m_nBase = known->m_aRevisions.back().m_nRevision;
        }
        TModelSubmitResult result;
        std::string why;
        // Expected rather than asserted, because the function returns a value. After a refused
        // submission the number returned is the stream's previous change, and the reason stands in
        // the test's output.
        EXPECT_TRUE(m_oModel.Submit(stream, "alice", description, {item}, result, why)) << why;
        return m_oModel.GetLastChange(stream);
    }

    // Registers the test server, connects to it and returns the factory of the first repository. A
    // null return means that a step failed, so callers assert on it before going on.
    CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        // Returns before the connection stands, hence two waits: one for the connection and one
        // for the repository list, which may arrive later than the connection itself.
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        VRO::CReposViewProxy* repos = nullptr;
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                // Starts from the beginning on each try, since an earlier try may have moved the
                // position on without finding a repository.
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        CReposNodePtr reposNode = repos ? node->GetFactory()->GetReposNode(repos) : CReposNodePtr();
        return reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
    }

    // The rule of dev into main in the model, its changesets in the given states.
    uint32_t Rule(uint16_t options, const std::vector<std::pair<uint32_t, uint16_t>>& states)
    {
        TModelMergeRule rule;
        rule.m_nSource = m_nDev;
        rule.m_nDestination = m_nMain;
        rule.m_nOptions = options;
        // The rule comes first, then the states along it. A changeset of dev that the caller
        // leaves out has no state set and so counts as unmerged. In these tests 0 is unmerged, 1
        // pending, 2 excluded and 4 in progress.
        const uint32_t id = m_oModel.MergeRules().Add(rule);
        for (const auto& [change, state] : states)
            m_oModel.MergeRules().SetState(m_nDev, m_nMain, change, state, false);
        return id;
    }

    // The texts of a node's children in their order: the tree text, or with list set the third
    // column, which holds the changeset's number in the rule's lists.
    static std::vector<std::string> Children(CNode* node, bool list = false)
    {
        std::vector<std::string> texts;
        CNodePtr child;
        unsigned int pos = 0;
        for (bool more = node->GetFirstChildItem(child, pos); more;
             more = node->GetNextChildItem(child, pos))
            texts.push_back(NarrowMr(list ? child->GetListColTxt(2) : child->GetTreeTxt()));
        return texts;
    }
    // Matches the whole tree text, the pending count included: "dev -> main" does not find a rule
    // shown as "dev -> main (2)". Without a match the pointer is empty, so a caller that is not
    // sure of the name has to test it.
    static CNodePtr Child(CNode* node, const std::string& text)
    {
        CNodePtr child;
        unsigned int pos = 0;
        for (bool more = node->GetFirstChildItem(child, pos); more;
             more = node->GetNextChildItem(child, pos))
            if (NarrowMr(child->GetTreeTxt()) == text)
                return child;
        return CNodePtr();
    }
    // Collects the children into an array of their own. Tests keep using these rows after a
    // command has moved a changeset to another list, when walking the list again would no longer
    // give them.
    static VCM::CArray<CNodePtr> Rows(CNode* list)
    {
        VCM::CArray<CNodePtr> rows;
        CNodePtr child;
        unsigned int pos = 0;
        for (bool more = list->GetFirstChildItem(child, pos); more;
             more = list->GetNextChildItem(child, pos))
            rows.Add(child);
        return rows;
    }
    std::string Ref(size_t index) const { return std::to_string(m_aChanges[index]); }
    // " source destination" of the rule, as the server notes its writes.
    std::string Streams() const
    {
        return " " + std::to_string(m_nDev) + " " + std::to_string(m_nMain);
    }

    // Declared before the server, which is built on a reference to it. Members are destroyed in
    // reverse order, so the model outlives the server that answers from it.
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0, m_nMain = 0, m_nDev = 0;
    std::vector<uint32_t> m_aChanges;  // dev's three changesets
    std::deque<unsigned int> m_aPicks; // the streams the selection dialog picks, in turn
};

// The text of a box: a plain box's message, else its caption and static texts.
std::string BoxTextMr(wxDialog* dialog)
{
    // A message dialog may be a native window without child controls to read, so its text is taken
    // from the object, without the title.
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        return NarrowMr(box->GetMessage());
    std::string text = NarrowMr(dialog->GetTitle());
    // A std::function rather than auto, as the lambda has to call itself by name. Labels are
    // joined in child order: a dialog titled "Delete" with the label "Sure?" gives "Delete|Sure?".
    // Tests on such boxes therefore search for a phrase instead of comparing the whole text.
    std::function<void(wxWindow*)> walk = [&](wxWindow* window)
    {
        for (wxWindow* child : window->GetChildren())
        {
            if (auto* label = dynamic_cast<wxStaticText*>(child))
                text += "|" + NarrowMr(label->GetLabel());
            walk(child);
        }
    };
    walk(dialog);
    return text;
}

// The boxes shown while the action runs, each answered in turn (then OK).
struct TBoxesMr
{
    // Both hook functions capture this, so the object must stay where it was built: no copy and no
    // move. It records boxes for as long as it lives, and tests clear texts between steps to count
    // only the new ones.
    CModalHook hook;
    std::vector<std::string> texts;
    std::vector<int> answers;
    std::function<void(CMergePathDlg*)> drive;
    TBoxesMr()
    {
        hook.m_fAnswer = [this](wxDialog* dialog)
        {
            // The rule dialog is not a box to answer: wxID_NONE lets it run modally, and m_fAction
            // then hands it to drive. It leaves no entry in texts and uses up no answer.
            if (dynamic_cast<CMergePathDlg*>(dialog))
                return static_cast<int>(wxID_NONE);
            texts.push_back(BoxTextMr(dialog));
            // With nothing queued a box is accepted, so tests queue only the answers that must
            // differ from OK or need a particular button, such as Yes or No.
            if (answers.empty())
                return static_cast<int>(wxID_OK);
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
        hook.m_fAction = [this](wxDialog* dialog)
        {
            auto* rule = dynamic_cast<CMergePathDlg*>(dialog);
            if (!rule || !drive)
                return;
            drive(rule);
            // Closes a dialog that drive has left open, for example after a refused OK, so that
            // ShowModal returns and the test cannot hang. The check keeps an already ended dialog
            // from being ended twice.
            if (rule->IsModal())
                rule->EndModal(wxID_CANCEL);
        };
    }
};

// Hands the event straight to the button's handler, so the handler is done when this returns. The
// button's enabled state is not consulted here; tests check it with EnabledMr. The assertion
// leaves this helper, not the test that called it.
void ClickMr(wxWindow* dialog, const char* name)
{
    auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(XRCID(name)));
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// SetValue changes the box without sending an event, so the event follows by hand, carrying the
// new value. Without it the dialog's handler would not run and dependent boxes would keep their
// state.
void TickMr(wxWindow* dialog, const char* name, bool on)
{
    auto* box = dynamic_cast<wxCheckBox*>(dialog->FindWindow(XRCID(name)));
    ASSERT_NE(box, nullptr) << name;
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

std::string ValueMr(wxWindow* dialog, const char* name)
{
    auto* text = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID(name)));
    return text ? NarrowMr(text->GetValue()) : "<none>";
}

bool EnabledMr(wxWindow* dialog, const char* name)
{
    wxWindow* window = dialog->FindWindow(XRCID(name));
    if (!window)
        return false;
    // Enabling may depend on update-UI handlers, which normally run in idle time. Running them
    // here makes the answer current right after a click. A control that is not found counts as
    // disabled.
    dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    return window->IsEnabled();
}

// A new rule from the Merge Rules node: the streams picked, the boxes as the user sets them,
// the rule written as the server stores it; a second rule of the same streams refused with the
// server's word; the rule edited keeps its streams and takes the filters.
TEST_F(MergeRulesTest, TheRuleDialogMakesAndEditsARule)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CMergePathsNodePtr paths = repos->GetMergePathsNode();
    ASSERT_TRUE(paths.IsOk());
    EXPECT_EQ(NarrowMr(paths->GetTreeTxt()), "Merge Rules");
    EXPECT_TRUE(paths->OnTreeUpdateUI(CMENU_NEW));
    EXPECT_TRUE(Children(paths.GetNode()).empty());

    TBoxesMr boxes;
    // Escape cancels, and nothing is written; Tab moves from the include filter on.
    int result = 0;
    boxes.drive = [&](CMergePathDlg* dialog)
    {
        // The simulator sends real key presses to whatever window has the focus, so the dialog is
        // raised and the field focused first.
        dialog->Raise();
        wxWindow* include = dialog->FindWindow(XRCID("edtIncludeFilter"));
        include->SetFocus();
        wxUIActionSimulator keys;
        keys.Char(WXK_TAB);
        // Key presses come back through the display server, not within Char, so the test pumps
        // events until the focus has moved or, for Escape, the dialog has ended.
        EXPECT_TRUE(PumpUntil(
            [&]
            { return wxWindow::FindFocus() == dialog->FindWindow(XRCID("edtExcludeFilter")); }));
        keys.Char(WXK_ESCAPE);
        EXPECT_TRUE(PumpUntil([&] { return !dialog->IsModal(); }));
    };
    {
        // A rule ID of 0 opens the dialog for a new rule; the wait test below passes an existing
        // ID to edit one.
        CMergePathDlg dialog(m_pFrame, repos, 0, 0, 0);
        result = dialog.ShowModal();
    }
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(m_oModel.MergeRules().All().empty());

    // Queued in the order of the clicks below: the source button takes dev, the target button
    // takes main.
    m_aPicks = {m_nDev, m_nMain};
    boxes.drive = [&](CMergePathDlg* dialog)
    {
        EXPECT_FALSE(EnabledMr(dialog, "btnOK"));
        EXPECT_EQ(ValueMr(dialog, "edtSourceStream"), "[Select a stream using the browse button]");
        ClickMr(dialog, "btnSrcStream");
        ClickMr(dialog, "btnDstStream");
        EXPECT_EQ(ValueMr(dialog, "edtSourceStream"), "dev");
        EXPECT_EQ(ValueMr(dialog, "edtTargetStream"), "main");
        EXPECT_TRUE(EnabledMr(dialog, "btnOK"));
        // Automatic clears and locks pending; unticked, pending is offered again, unticked.
        TickMr(dialog, "chkPending", true);
        TickMr(dialog, "chkAuto", true);
        auto* pending = dynamic_cast<wxCheckBox*>(dialog->FindWindow(XRCID("chkPending")));
        ASSERT_NE(pending, nullptr);
        EXPECT_FALSE(pending->GetValue());
        EXPECT_FALSE(pending->IsEnabled());
        TickMr(dialog, "chkAuto", false);
        EXPECT_TRUE(pending->IsEnabled());
        EXPECT_FALSE(pending->GetValue());
        TickMr(dialog, "chkPending", true);
        dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID("edtIncludeFilter")))->SetValue("*.txt");
        dialog->Fit();
        // The layout has to be final before the picture is taken and before CutShort looks at each
        // control. A control passes when CutShort has nothing to report.
        SettleScreen(200);
        Screenshot(dialog, "merge_rule_dialog");
        for (const char* name : {"edtSourceStream", "edtTargetStream", "btnSrcStream",
                                 "btnDstStream", "edtIncludeFilter", "edtExcludeFilter", "chkAuto",
                                 "chkPending", "btnOK", "btnCancel"})
            EXPECT_EQ(CutShort(dialog->FindWindow(XRCID(name))), "") << name;
        ClickMr(dialog, "btnOK");
        EXPECT_FALSE(dialog->IsModal());
    };
    // The command returns once the dialog is closed, so the model can be checked at once without
    // waiting.
    EXPECT_TRUE(paths->OnTreeCmd(CMENU_NEW, CPerspectivePtr()));
    EXPECT_TRUE(boxes.texts.empty());
    const auto rules = m_oModel.MergeRules().All();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].m_nSource, m_nDev);
    EXPECT_EQ(rules[0].m_nDestination, m_nMain);
    // Pending alone gives 2. Ticking automatic had cleared pending, and unticking it did not bring
    // pending back, so it is the last tick that counts. After the edit below, automatic replaces
    // it and the options become 1.
    EXPECT_EQ(rules[0].m_nOptions, 2u);
    EXPECT_EQ(rules[0].m_strInclude, "*.txt");
    EXPECT_EQ(rules[0].m_strExclude, "");

    // The same two streams again: the server's refusal in words, the dialog still open.
    m_aPicks = {m_nDev, m_nMain};
    boxes.drive = [&](CMergePathDlg* dialog)
    {
        ClickMr(dialog, "btnSrcStream");
        ClickMr(dialog, "btnDstStream");
        ClickMr(dialog, "btnOK");
        EXPECT_TRUE(dialog->IsModal());
        // The same stream twice is no rule.
        m_aPicks = {m_nMain};
        ClickMr(dialog, "btnSrcStream");
        ClickMr(dialog, "btnOK");
    };
    paths->OnTreeCmd(CMENU_NEW, CPerspectivePtr());
    EXPECT_EQ(boxes.texts,
              (std::vector<std::string>{"This Merge Rule already exists",
                                        "The source and target streams must be different"}));
    EXPECT_EQ(m_oModel.MergeRules().All().size(), 1u);

    // Edited: the streams fixed, the filters and switches taken; the rule listed by its name.
    paths->Refresh(0, true, false);
    ASSERT_EQ(Children(paths.GetNode()), (std::vector<std::string>{"dev -> main"}));
    CNodePtr ruleRow = Child(paths.GetNode(), "dev -> main");
    boxes.texts.clear();
    boxes.drive = [&](CMergePathDlg* dialog)
    {
        EXPECT_FALSE(EnabledMr(dialog, "btnSrcStream"));
        EXPECT_EQ(ValueMr(dialog, "edtIncludeFilter"), "*.txt");
        EXPECT_EQ(ValueMr(dialog, "edtSourceStream"), "dev");
        dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID("edtExcludeFilter")))->SetValue("*.bin");
        TickMr(dialog, "chkAuto", true);
        ClickMr(dialog, "btnOK");
    };
    ruleRow->OnTreeCmd(CMENU_PROPERTIES, CPerspectivePtr());
    // Looked up by the ID of the first save: the edit has to change that rule, not replace it with
    // a new one.
    const auto edited = m_oModel.MergeRules().Find(rules[0].m_nID);
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->m_nOptions, 1u);
    EXPECT_EQ(edited->m_strExclude, "*.bin");
    EXPECT_EQ(edited->m_nSource, m_nDev);

    // Deleted while the dialog is open: it asks before it makes the rule again; No writes
    // nothing.
    boxes.answers = {wxID_NO};
    boxes.drive = [&](CMergePathDlg* dialog)
    {
        // Removed in the model behind the dialog's back, as another client would do it. The dialog
        // learns of it when OK tries to save.
        m_oModel.MergeRules().Remove(rules[0].m_nID);
        ClickMr(dialog, "btnOK");
    };
    ruleRow->OnTreeCmd(CMENU_PROPERTIES, CPerspectivePtr());
    EXPECT_EQ(boxes.texts,
              (std::vector<std::string>{
                  "This Merge Rule no longer exists. Do you want to create it again?"}));
    EXPECT_TRUE(m_oModel.MergeRules().All().empty());
}

// The rule's lists by state, their rows and the write that each move sends; the pending count
// in the rule's name and in All Pending Merges.
TEST_F(MergeRulesTest, ChangesetStatesAlongARule)
{
    // The third changeset gets no state on purpose, which puts it in the unmerged list. So both
    // lists have content: 0 and 1 are pending, 2 is unmerged.
    Rule(2, {{m_aChanges[0], 1}, {m_aChanges[1], 1}});
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CMergePathsNodePtr paths = repos->GetMergePathsNode();
    ASSERT_EQ(Children(paths.GetNode()), (std::vector<std::string>{"dev -> main (2)"}));
    CNodePtr rule = Child(paths.GetNode(), "dev -> main (2)");
    EXPECT_TRUE(rule->IsBold());
    EXPECT_EQ(NarrowMr(rule->GetListColTxt(2)), "False");
    EXPECT_EQ(NarrowMr(rule->GetListColTxt(3)), "2");
    EXPECT_TRUE(rule->OnTreeUpdateUI(CMD_VIEW_PENDING));
    EXPECT_EQ(Children(rule.GetNode()),
              (std::vector<std::string>{"Merged Changesets", "In Progress Changesets",
                                        "Pending Changesets", "Unmerged Changesets",
                                        "Partial Changesets", "Excluded Changesets"}));
    CNodePtr pending = Child(rule.GetNode(), "Pending Changesets");
    CNodePtr unmerged = Child(rule.GetNode(), "Unmerged Changesets");
    EXPECT_EQ(Children(pending.GetNode(), true), (std::vector<std::string>{Ref(0), Ref(1)}));
    EXPECT_EQ(Children(unmerged.GetNode(), true), (std::vector<std::string>{Ref(2)}));
    VCM::CArray<CNodePtr> rows = Rows(pending.GetNode());
    ASSERT_EQ(rows.GetCount(), 2);
    EXPECT_EQ(NarrowMr(rows[0]->GetListColTxt(0)), "dev");
    EXPECT_EQ(NarrowMr(rows[0]->GetListColTxt(1)), "main");
    EXPECT_EQ(NarrowMr(rows[0]->GetListColTxt(3)), "first of dev");
    EXPECT_EQ(rows[0]->GetTreeImage(false), static_cast<EImageId>(113));
    // Several pending rows offer Merge, Excluded, Unmerged and In Progress, never Pending.
    EXPECT_TRUE(pending->OnListMultiUpdateUI(CMD_MOVE_IN_PROGRESS, rows));
    EXPECT_FALSE(pending->OnListMultiUpdateUI(CMD_MOVE_PENDING, rows));

    // Each row's own state picks the write.
    const struct
    {
        CNodePtr row;
        unsigned int command;
        std::string call; // empty: none
    } moves[] = {
        {rows[0], CMD_MOVE_EXCLUDED, "update " + Ref(0) + Streams() + " state 2"},
        {Rows(unmerged.GetNode())[0], CMD_MOVE_UNMERGED, ""},
        {Rows(unmerged.GetNode())[0], CMD_MOVE_PENDING, "add " + Ref(2) + Streams() + " state 1"},
        {rows[1], CMD_MOVE_UNMERGED, "delete " + Ref(1) + Streams() + " state 0"},
    };
    for (const auto& move : moves)
    {
        // Cleared before each move so that the calls found afterwards belong to that move alone.
        m_oModel.MergeRules().ClearCalls();
        EXPECT_TRUE(move.row->OnTreeCmd(move.command, CPerspectivePtr()));
        std::vector<std::string> writes;
        // The model notes other calls as well, so just the three kinds of write are kept. A result
        // of 0 from rfind with start 0 means that the text begins with the word.
        for (const std::string& call : m_oModel.MergeRules().GetCalls())
            if (call.rfind("add ", 0) == 0 || call.rfind("update ", 0) == 0 ||
                call.rfind("delete ", 0) == 0)
                writes.push_back(call);
        EXPECT_EQ(writes, move.call.empty() ? std::vector<std::string>()
                                            : std::vector<std::string>{move.call})
            << move.command;
    }
    EXPECT_EQ(m_oModel.MergeRules().State(m_nDev, m_nMain, m_aChanges[0]), 2u);
    EXPECT_EQ(m_oModel.MergeRules().State(m_nDev, m_nMain, m_aChanges[1]), 0u);
    EXPECT_EQ(m_oModel.MergeRules().State(m_nDev, m_nMain, m_aChanges[2]), 1u);
    // The row taken from the pending list still stands for the same changeset after the move, and
    // its node has to report the new state without a refresh.
    auto* moved = dynamic_cast<CMergePathChangesetNode*>(rows[0].GetNode());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetMergePathStatus(), MERGE_STATE_EXCLUDED);

    // A refused move is said once, and the lists show what the server holds: the changeset
    // another client returned to the unmerged ones is unmerged here too.
    TBoxesMr boxes;
    m_oModel.MergeRules().ClearState(m_nDev, m_nMain, m_aChanges[0]);
    // The client still takes the changeset for excluded while the server holds no state for it.
    // The command answers true even so: it was handled, and the refusal shows in the box and in
    // the state the node falls back to.
    EXPECT_TRUE(rows[0]->OnTreeCmd(CMD_MOVE_PENDING, CPerspectivePtr()));
    EXPECT_EQ(moved->GetMergePathStatus(), MERGE_STATE_UNMERGED);
    EXPECT_EQ(boxes.texts,
              (std::vector<std::string>{"The server did not move at least one changeset."}));

    // The lists as the server has them now; the repository's pending merges count one.
    paths->Refresh(-1, true, false);
    EXPECT_EQ(Children(Child(rule.GetNode(), "Pending Changesets").GetNode(), true),
              (std::vector<std::string>{Ref(2)}));
    CAllPendingMergeChangesetsNodePtr all = repos->GetAllPendingMergeChangesetsNode();
    ASSERT_TRUE(all.IsOk());
    all->RefreshCount();
    EXPECT_EQ(NarrowMr(all->GetTreeTxt()), "All Pending Merges (1)");
    EXPECT_TRUE(all->IsBold());

    // Deleted after the question: the rule goes from the list.
    boxes.answers = {wxID_YES};
    boxes.texts.clear();
    // Fetched by position, because the name has changed along with the count. Changeset 0 is
    // unmerged again, 1 was returned to unmerged and 2 became pending, so one is pending where
    // there were two.
    ASSERT_EQ(Rows(paths.GetNode()).GetCount(), 1);
    CNodePtr renamed = Rows(paths.GetNode())[0];
    EXPECT_TRUE(renamed->OnTreeCmd(CMENU_DELETE, CPerspectivePtr()));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("Are you sure you want to delete the Merge Rule?"),
              std::string::npos)
        << boxes.texts[0];
    EXPECT_TRUE(m_oModel.MergeRules().All().empty());
    paths->Refresh(0, true, false);
    EXPECT_TRUE(Children(paths.GetNode()).empty());
}

// The Merge Manager: All Pending Merges above the rules; two pending changesets merged on the
// server from it in the background, after which nothing is pending and main holds their files.
TEST_F(MergeRulesTest, TheMergeManagerMergesThePendingChangesets)
{
    // Changeset 1 lies between the two pending ones and is left out, so the end of the test can
    // show that a merge takes the chosen changesets and not those in between.
    Rule(2, {{m_aChanges[0], 1}, {m_aChanges[2], 1}});
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    EXPECT_TRUE(CFrame::HasPerspectiveCreator(PSP_MERGE_MANAGER));
    // Written before the perspective is made, so the getting-started window stays away and does
    // not add a box of its own to the test.
    CDlgConfig(L"MergeGettingStarted", 0, 0).Write(L"show", false);
    auto* psp = new CMergeManagerPsp(m_pFrame, repos->GetReposNode());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(psp->GetWxWnd(), 1, wxEXPAND);
    m_pFrame->SetSizer(sizer);
    psp->Populate();
    psp->GetWxWnd()->Show();
    m_pFrame->SetSize(900, 600);
    m_pFrame->Show();
    m_pFrame->Layout();
    psp->OnSize();
    Pump();
    // No page is open until OpenWindow is called further down; populating fills the tree alone.
    EXPECT_EQ(psp->GetNotebook()->GetPageCount(), 0u);
    auto* tree = dynamic_cast<CMergeManagerPspCtrler*>(psp->GetCtrler());
    ASSERT_NE(tree, nullptr);
    std::vector<std::string> top;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
         item = tree->GetNextChild(tree->GetRootItem(), cookie))
        top.push_back(NarrowMr(tree->GetItemText(item)));
    EXPECT_EQ(top, (std::vector<std::string>{"All Pending Merges (2)", "Merge Rules"}));
    EXPECT_TRUE(psp->HandleBaseUpdateUI(CMD_MERGE_CHANGE));
    EXPECT_FALSE(psp->HandleBaseUpdateUI(CMD_MOVE_EXCLUDED));
    // The arrows walk the tree: from All Pending Merges to the rules, then to the rule.
    tree->SetFocus();
    // Fixes the starting point, so that one Down reaches "Merge Rules" and the next reaches the
    // rule below it. The second step also shows that the rules are already expanded. Each key
    // waits for its selection before the next is sent.
    tree->SelectItem(tree->GetFirstChild(tree->GetRootItem(), cookie));
    Pump();
    wxUIActionSimulator keys;
    for (const char* expected : {"Merge Rules", "dev -> main (2)"})
    {
        keys.Char(WXK_DOWN);
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                const wxTreeItemId item = tree->GetSelection();
                return item.IsOk() && NarrowMr(tree->GetItemText(item)) == expected;
            }))
            << expected;
    }
    SettleScreen(200);
    Screenshot(psp->GetWxWnd(), "merge_manager");

    CAllPendingMergeChangesetsNodePtr all = repos->GetAllPendingMergeChangesetsNode();
    VCM::CArray<CNodePtr> rows = Rows(all.GetNode());
    ASSERT_EQ(rows.GetCount(), 2);
    EXPECT_EQ(NarrowMr(rows[1]->GetListColTxt(2)), Ref(2));
    psp->OpenWindow(CNodePtr(all.GetNode()), 0, 0);
    Pump();
    SettleScreen(200);
    Screenshot(psp->GetWxWnd(), "merge_manager_pending");
    TBoxesMr boxes;
    EXPECT_TRUE(all->OnListMultiCmd(CMD_MERGE_CHANGE, rows, CPerspectivePtr(psp)));
    // The merge runs in the background, and Pump lets its results reach the window while waiting.
    // Both changesets being merged on the server is not enough: the steps below need the client's
    // node settled too, so the wait also asks for its name without a count.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            Pump(1);
            return m_oModel.IsMergedInto(m_nMain, m_aChanges[0]) &&
                   m_oModel.IsMergedInto(m_nMain, m_aChanges[2]) && !all->NeedsOnlineConnection() &&
                   NarrowMr(all->GetTreeTxt()) == "All Pending Merges";
        }));
    ASSERT_EQ(boxes.texts.size(), 1u); // the question alone
    EXPECT_NE(boxes.texts[0].find("automatically merge these changesets"), std::string::npos);
    EXPECT_TRUE(m_oModel.FindFileAt(m_nMain, "/b.txt").has_value());
    EXPECT_TRUE(m_oModel.FindFileAt(m_nMain, "/d.txt").has_value());
    EXPECT_FALSE(m_oModel.FindFileAt(m_nMain, "/c.txt").has_value());

    // A changeset the server cannot merge is reported once, whatever comes after it.
    boxes.texts.clear();
    m_oModel.MergeRules().SetState(m_nDev, m_nMain, m_aChanges[1], 1, false);
    all->Refresh(0, true, false);
    VCM::CArray<CNodePtr> pending = Rows(all.GetNode());
    ASSERT_EQ(pending.GetCount(), 1);
    // Both streams change the second line of the shared text, dev to "TWO" and main to "2", which
    // no automatic merge can settle. It is submitted after /c.txt's changeset and so is the later
    // of the two pending rows.
    const uint32_t clash = Submit(m_nDev, "/a.txt", "one\nTWO\nthree\n", "dev's two");
    Submit(m_nMain, "/a.txt", "one\n2\nthree\n", "main's two");
    m_oModel.MergeRules().SetState(m_nDev, m_nMain, clash, 1, false);
    all->Refresh(0, true, false);
    pending = Rows(all.GetNode());
    ASSERT_EQ(pending.GetCount(), 2);
    // The clash first: the one after it is still merged, and the warning comes once.
    VCM::CArray<CNodePtr> ordered;
    ordered.Add(pending[1]);
    ordered.Add(pending[0]);
    all->OnListMultiCmd(CMD_MERGE_CHANGE, ordered, CPerspectivePtr(psp));
    // The first box is the question and the second the warning. The warning comes after the whole
    // selection was tried, so the merge of the second changeset can be checked as soon as it
    // shows.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            Pump(1);
            return boxes.texts.size() >= 2;
        }));
    EXPECT_EQ(boxes.texts[1], "Failed to automatically merge at least one changeset. You will "
                              "need to merge each changeset individually.");
    EXPECT_TRUE(m_oModel.IsMergedInto(m_nMain, m_aChanges[1]));
    EXPECT_FALSE(m_oModel.IsMergedInto(m_nMain, clash));

    // A Start the server refuses counts neither as merged nor as failed: the other changeset
    // merged, and no warning. Refused alone, nothing merged: the warning.
    ASSERT_TRUE(WaitUntil([&] { return !all->IsMerging(); }));
    for (const bool alone : {false, true})
    {
        boxes.texts.clear();
        std::vector<uint32_t> changes;
        for (int i = 0; i < (alone ? 1 : 2); ++i)
        {
            // The loop values make the paths distinct: /new00.txt and /new01.txt in the first
            // round, /new10.txt in the second. Each is an add that cannot clash with an earlier
            // file.
            const std::string path = "/new" + std::to_string(alone) + std::to_string(i) + ".txt";
            changes.push_back(Submit(m_nDev, path, "new\n", "dev's " + path));
            m_oModel.MergeRules().SetState(m_nDev, m_nMain, changes.back(), 1, false);
        }
        all->Refresh(0, true, false);
        VCM::CArray<CNodePtr> rowsNow = Rows(all.GetNode());
        VCM::CArray<CNodePtr> picked;
        // The clash from above is still pending and sits in the same list, so the rows are picked
        // by changeset number rather than by position.
        for (int i = 0; i < rowsNow.GetCount(); ++i)
            for (uint32_t change : changes)
                if (NarrowMr(rowsNow[i]->GetListColTxt(2)) == std::to_string(change))
                    picked.Add(rowsNow[i]);
        ASSERT_EQ(picked.GetCount(), static_cast<int>(changes.size()));
        TPeerFault refuse;
        refuse.m_nType = 41; // the quick merge
        refuse.m_nCode = 0;  // its Start
        refuse.m_nResult = 1;
        // Just the first Start is refused. Of two changesets one fails to start and the other
        // merges; a single changeset has nothing left to merge.
        refuse.m_nNth = 1;
        m_oServer.AddFault(refuse);
        all->OnListMultiCmd(CMD_MERGE_CHANGE, picked, CPerspectivePtr(psp));
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                Pump(1);
                return !all->IsMerging();
            }));
        // One more round of events, so that a warning arriving late is counted as well. That
        // matters most in the round that expects none.
        Pump();
        const std::vector<std::string> expected =
            alone ? std::vector<std::string>{"Failed to automatically merge at least one "
                                             "changeset. You will need to merge each changeset "
                                             "individually."}
                  : std::vector<std::string>{};
        ASSERT_FALSE(boxes.texts.empty());
        // The first text is the question asked before merging; what is compared is everything
        // after it.
        EXPECT_EQ(std::vector<std::string>(boxes.texts.begin() + 1, boxes.texts.end()), expected)
            << alone;
        int merged = 0;
        for (uint32_t change : changes)
            merged += m_oModel.IsMergedInto(m_nMain, change) ? 1 : 0;
        EXPECT_EQ(merged, alone ? 0 : 1);
    }
}

// A merge-rule changeset's menu and picture by its state, and "Ref No" compared as numbers.
TEST_F(MergeRulesTest, AChangesetsMenuAndPictureFollowItsState)
{
    Rule(1, {});
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // Asking for the stream's node makes its factory available when it is not there yet. The
    // factory itself is fetched on the next line.
    ASSERT_TRUE(repos->GetStreamNode(m_nDev).IsOk() || repos->FindStreamFactory(m_nDev));
    CStreamNodeFactory* dev = repos->FindStreamFactory(m_nDev);
    ASSERT_NE(dev, nullptr);
    VRO::TMergePath rule;
    rule.ID = 1;
    rule.SourceStreamID = m_nDev;
    rule.DestStreamID = m_nMain;
    rule.Options = 1; // automatic
    VRO::TChange change;
    change.m_nChangeID = 9;
    change.m_nRefNo = 9;
    change.m_strChangeID = L"9";
    // Each state from 0 to 4 except 3 offers merging and the moves to the other states, leaving
    // out its own: 1 has no move to pending, 2 none to excluded. State 3 offers none of these
    // commands. The order of items is the order in the menu.
    const struct
    {
        unsigned short state;
        std::vector<int> items;
        int image;
    } cases[] = {
        {0, {CMD_MERGE_CHANGE, CMD_MOVE_IN_PROGRESS, CMD_MOVE_PENDING, CMD_MOVE_EXCLUDED}, 28},
        {1, {CMD_MERGE_CHANGE, CMD_MOVE_IN_PROGRESS, CMD_MOVE_UNMERGED, CMD_MOVE_EXCLUDED}, 129},
        {2, {CMD_MERGE_CHANGE, CMD_MOVE_IN_PROGRESS, CMD_MOVE_PENDING, CMD_MOVE_UNMERGED}, 28},
        {4, {CMD_MERGE_CHANGE, CMD_MOVE_PENDING, CMD_MOVE_UNMERGED, CMD_MOVE_EXCLUDED}, 129},
        {3, {}, 28},
    };
    CMergePathChangesetNodePtr first;
    for (const auto& c : cases)
    {
        // The same rule and changeset are passed on each round with another state. The node found
        // has to be the first one, now carrying the new state, instead of a second node for the
        // same changeset.
        CMergePathChangesetNodePtr node = GetMergePathChangesetNode(*dev, rule, change, c.state);
        ASSERT_TRUE(node.IsOk());
        if (!first.IsOk())
            first = node;
        EXPECT_EQ(node->GetID(), first->GetID()); // one node per rule and changeset
        EXPECT_EQ(node->GetMergePathStatus(), c.state);
        CCommonMenu menu(m_pFrame, false, false, false);
        node->PopulateTreeMenu(menu);
        std::vector<int> items;
        // The menu may hold other entries too, so the comparison is limited to the range of merge
        // and move commands.
        for (wxMenuItem* item : menu.GetMenuItems())
            if (item->GetId() >= static_cast<int>(CMD_MERGE_CHANGE) &&
                item->GetId() <= static_cast<int>(CMD_MOVE_IN_PROGRESS))
                items.push_back(item->GetId());
        EXPECT_EQ(items, c.items) << c.state;
        EXPECT_EQ(node->GetTreeImage(false), static_cast<EImageId>(c.image)) << c.state;
    }
    // Without automatic merging a pending changeset shows the plain pending picture.
    rule.Options = 0;
    EXPECT_EQ(GetMergePathChangesetNode(*dev, rule, change, 1)->GetTreeImage(false),
              static_cast<EImageId>(113));
    // Nine and ten are chosen because text order would put "10" before "9". Comparing them both
    // ways round shows that the third column is sorted by number.
    VRO::TChange tenth = change;
    tenth.m_nChangeID = tenth.m_nRefNo = 10;
    tenth.m_strChangeID = L"10";
    CNodePtr nine(GetMergePathChangesetNode(*dev, rule, change, 1).GetNode());
    CNodePtr ten(GetMergePathChangesetNode(*dev, rule, tenth, 1).GetNode());
    CMergePathPendingChangesetsNodePtr pending = repos->GetMergePathPendingChangesetsNode(rule);
    ASSERT_TRUE(pending.IsOk());
    EXPECT_LT(pending->Sort(nine, ten, 2), 0);
    EXPECT_GT(pending->Sort(ten, nine, 2), 0);
    EXPECT_LT(repos->GetAllPendingMergeChangesetsNode()->Sort(nine, ten, 2), 0);
}

// The unmerged changes into one stream: changesets of two source streams are merged only
// after the question, and Cancel leaves them; excluded, they leave the list.
TEST_F(MergeRulesTest, UnmergedChangesOfAStreamFromTwoSources)
{
    const uint32_t other = m_oModel.AddStream(m_nRepos, "other");
    const uint32_t elsewhere = Submit(other, "/e.txt", "eee\n", "of other");
    Rule(2, {{m_aChanges[0], 1}});
    TModelMergeRule second;
    second.m_nSource = other;
    second.m_nDestination = m_nMain;
    m_oModel.MergeRules().Add(second);
    m_oModel.MergeRules().SetState(other, m_nMain, elsewhere, 1, false);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // Called for its effect: it makes the stream known to the repository's factory, so that
    // FindStreamFactory can find it.
    repos->GetStreamNode(m_nMain);
    CStreamNodeFactory* main = repos->FindStreamFactory(m_nMain);
    ASSERT_NE(main, nullptr);
    CStreamPendingMergesNodePtr unmerged = main->GetStreamPendingMergesNode();
    ASSERT_TRUE(unmerged.IsOk());
    VCM::CArray<CNodePtr> rows = Rows(unmerged.GetNode());
    ASSERT_EQ(rows.GetCount(), 2);
    // This list has columns of its own: the number comes first and the description second, where
    // the rule's lists have them third and fourth.
    EXPECT_EQ(NarrowMr(unmerged->GetChildListColTxt(rows[0], 0)), Ref(0));
    EXPECT_EQ(NarrowMr(unmerged->GetChildListColTxt(rows[0], 1)), "first of dev");
    EXPECT_EQ(NarrowMr(unmerged->GetChildTreeTxt(rows[1])),
              std::to_string(elsewhere) + " [of other]");
    EXPECT_TRUE(unmerged->OnListMultiUpdateUI(CMD_MOVE_UNMERGED, rows));
    EXPECT_FALSE(unmerged->OnListMultiUpdateUI(CMD_MOVE_PENDING, rows));

    TBoxesMr boxes;
    // Queued because an unanswered box would be accepted, and accepting this one would go on to
    // merge.
    boxes.answers = {wxID_CANCEL};
    EXPECT_TRUE(unmerged->OnListMultiCmd(CMD_MERGE_CHANGE, rows, CPerspectivePtr()));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("You have selected to merge changes from different streams."),
              std::string::npos)
        << boxes.texts[0];
    // Gives a merge that had been started in spite of Cancel the chance to show before both
    // changesets are checked.
    Pump();
    EXPECT_FALSE(m_oModel.IsMergedInto(m_nMain, m_aChanges[0]));
    EXPECT_FALSE(m_oModel.IsMergedInto(m_nMain, elsewhere));

    // One command on rows of two different rules: each row has to write its state along its own
    // source stream, which the two checks below confirm separately.
    EXPECT_TRUE(unmerged->OnListMultiCmd(CMD_MOVE_EXCLUDED, rows, CPerspectivePtr()));
    EXPECT_EQ(m_oModel.MergeRules().State(m_nDev, m_nMain, m_aChanges[0]), 2u);
    EXPECT_EQ(m_oModel.MergeRules().State(other, m_nMain, elsewhere), 2u);
    unmerged->Refresh(0, true, false);
    EXPECT_EQ(Rows(unmerged.GetNode()).GetCount(), 0);
}

// The merge-rules page of a stream folder in a sheet of the test: the boxes a stored word
// shows (an inheriting folder its parent's rules), what the boxes enable, and the word the
// sheet gets back.
TEST_F(MergeRulesTest, TheStreamFolderMergeRulesPage)
{
    const uint32_t top = m_oModel.AddStreamFolder(m_nRepos, "products");
    const uint32_t inner = m_oModel.AddStreamFolder(m_nRepos, "tools", top);
    // The words cover three situations: a folder with rules of its own (0x0A), a folder inside it
    // that inherits (0x01), and a top-level folder that is marked as inheriting but has no parent
    // to inherit from.
    m_oModel.MergeRules().SetStreamWord(top, 0x0A);
    m_oModel.MergeRules().SetStreamWord(inner, 0x01);
    const uint32_t alone = m_oModel.AddStreamFolder(m_nRepos, "alone");
    m_oModel.MergeRules().SetStreamWord(alone, 0x01);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VRO::TStream records[3];
    {
        // The view is held just for this block, and the records are copied out of it. Their order
        // matters to the cases below: 0 is the inheriting folder, 1 the lone one and 2 the parent.
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetRepos()->GetReposViewOnline();
        ASSERT_TRUE(view.IsOk());
        VRO::CStreamEnum* streams = view->GetStreamEnum();
        ASSERT_NE(streams, nullptr);
        ASSERT_TRUE(streams->GetByID(inner, records[0]));
        ASSERT_TRUE(streams->GetByID(alone, records[1]));
        ASSERT_TRUE(streams->GetByID(top, records[2]));
    }
    EXPECT_EQ(CStreamPropSheetMergePathsPg::StoredWord(records[2]), 0x0Au);
    // Boxes in the page's order: checked ("x"), unchecked ("-"), upper case when enabled.
    const auto boxes = [](wxWindow* page)
    {
        std::string out;
        for (const char* name :
             {"chkInheritFromParent", "chkParentToChild", "chkPtoCAuto", "chkPtoCPending",
              "chkChildToParent", "chkCtoPAuto", "chkCtoPPending"})
        {
            auto* box = dynamic_cast<wxCheckBox*>(page->FindWindow(XRCID(name)));
            if (!box)
                return std::string("missing ") + name;
            // X is checked and enabled, x checked and disabled, O unchecked and enabled, o
            // unchecked and disabled. "Xxxoooo" thus reads: inherit is checked and can be changed,
            // while the parent's two checked boxes are shown but locked.
            out +=
                box->GetValue() ? (box->IsEnabled() ? 'X' : 'x') : (box->IsEnabled() ? 'O' : 'o');
        }
        return out;
    };
    struct TStep
    {
        const char* box;   // clicked; null: none
        const char* shown; // the boxes afterwards
        unsigned int word; // the word then
    };
    struct TCase
    {
        int record;
        std::vector<TStep> steps;
    };
    // The steps build on one another. In the word, 0x02 is parent to child, 0x08 its automatic
    // box, 0x10 its pending box and 0x04 child to parent, so 0x12 is parent to child with pending.
    // Automatic and pending exclude each other. In the last step of the first case automatic stays
    // visibly checked but locked, and the word is 0x00 because its direction is off.
    const TCase cases[] = {
        // Inheriting: the parent's rules shown, locked; unticked, they become its own.
        {0,
         {{nullptr, "Xxxoooo", 0x01},
          {"chkInheritFromParent", "OXXoOoo", 0x0A},
          {"chkPtoCAuto", "OXOOOoo", 0x02},
          {"chkPtoCPending", "OXOXOoo", 0x12},
          {"chkPtoCAuto", "OXXoOoo", 0x0A},
          {"chkParentToChild", "OOxoOoo", 0x00}}},
        // A top-level folder cannot inherit; left as it is, it keeps its word.
        {1, {{nullptr, "oOooOoo", 0x01}, {"chkChildToParent", "oOooXOO", 0x04}}},
    };
    for (const TCase& c : cases)
    {
        CPropertySheetBase sheet(m_pFrame, L"Stream Properties", L"", L"StreamPropSheetTest", 0,
                                 CDlgConfig::SIZE_SMALL);
        auto* page = new CStreamPropSheetMergePathsPg(&sheet, repos->GetRepos(), records[c.record]);
        sheet.AddPage(page, L"Merge Rules", true);
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            if (dialog != &sheet)
                return;
            for (const TStep& step : c.steps)
            {
                if (step.box)
                {
                    auto* box = dynamic_cast<wxCheckBox*>(page->FindWindow(XRCID(step.box)));
                    ASSERT_NE(box, nullptr);
                    // Toggles from the current value, so a step names just the box. The event is
                    // sent by hand because SetValue sends none.
                    box->SetValue(!box->GetValue());
                    wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
                    click.SetEventObject(box);
                    box->GetEventHandler()->ProcessEvent(click);
                }
                EXPECT_EQ(boxes(page), step.shown) << (step.box ? step.box : "built");
                EXPECT_EQ(page->GetMergePathProps(), step.word) << (step.box ? step.box : "built");
            }
            if (c.record == 0)
            {
                SettleScreen(200);
                Screenshot(&sheet, "stream_merge_rules_page");
                EXPECT_EQ(CutShort(page->FindWindow(XRCID("chkInheritFromParent"))), "");
            }
            // Ends the sheet with Cancel: the test reads the word from the page itself and has
            // nothing to save.
            sheet.EndModal(wxID_CANCEL);
        };
        sheet.RunPropertySheet();
    }
    // The page the merge windows give the stream property sheet for a folder is this one,
    // answering the folder's word.
    const CStreamSheetPages::TMergeRulesPageMaker& maker =
        VWX::Services().Get<VWX::CStreamSheetPages>().m_fMergeRulesPage;
    ASSERT_TRUE(static_cast<bool>(maker));
    CPropertySheetBase sheet(m_pFrame, L"Stream Properties", L"", L"StreamPropSheetTest", 0,
                             CDlgConfig::SIZE_SMALL);
    const TStreamMergeRulesPage made = maker(&sheet, repos->GetRepos(), records[2]);
    auto* page = dynamic_cast<CStreamPropSheetMergePathsPg*>(made.page);
    ASSERT_NE(page, nullptr);
    // The maker returns the same object twice, as a window for the sheet and as the interface that
    // gives the word. The two pointers have to lead to one page, or the word would not follow the
    // boxes.
    EXPECT_EQ(made.rules, static_cast<IStreamMergeRules*>(page));
    sheet.AddPage(page, L"Merge Rules", true);
    EXPECT_EQ(made.rules->GetMergePathProps(), 0x0Au);
}

// What the user does while a merge rule's window waits for the server: the rule dialog's OK
// (the edited rule saved) and a move of a changeset from the rule's tree (unmerged to
// pending). Each ends once, as the user chose; a menu command runs after the wait.
TEST_F(MergeRulesTest, WhatTheUserDoesDuringAWaitEndsItOnceAsChosen)
{
    const uint32_t ruleID = Rule(0, {{m_aChanges[0], 1}});
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->Show();
    CMergePathsNodePtr paths = repos->GetMergePathsNode();
    ASSERT_TRUE(paths.IsOk());
    CNodePtr rule = Child(paths.GetNode(), "dev -> main (1)");
    ASSERT_TRUE(rule.IsOk());
    // Returns a function instead of setting the fault at once, so the wait can be armed afresh for
    // each run of a case. The type and code are copied into it.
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
    TBoxesMr boxes;
    // A weak reference, because each run has its own dialog: it becomes null when that dialog is
    // destroyed, so a gesture cannot reach a dead window.
    wxWeakRef<wxWindow> window; // the running dialog
    int edits = 0;              // the filters saved so far
    using G = TGesture;
    const std::vector<TWaitCase> cases = {
        {"the rule dialog's OK",
         hold(47, 3),
         [&]
         {
             // 1 when the dialog ends saved, 0 when it ends cancelled, -1 when it stays.
             const std::string filter = "*." + std::to_string(++edits);
             bool stayed = false;
             boxes.drive = [&](CMergePathDlg* dialog)
             {
                 window = dialog;
                 dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID("edtExcludeFilter")))
                     ->SetValue(wxString::FromUTF8(filter));
                 // The handler waits for the held answer within this call, and the gesture happens
                 // during that time. Afterwards the dialog must have ended; if it is still modal,
                 // the run counts as -1, which no gesture expects.
                 ClickMr(dialog, "btnOK");
                 Pump();
                 stayed = dialog->IsModal();
             };
             int result = wxID_NONE;
             {
                 CMergePathDlg dialog(m_pFrame, repos, ruleID, 0, 0);
                 result = dialog.ShowModal();
             }
             // The function refers to locals of this run, so it is dropped before they go out of
             // scope.
             boxes.drive = nullptr;
             return stayed ? -1 : result == wxID_OK ? 1 : 0;
         },
         [&] { return window.get(); },
         {{G::CANCEL, 0}, {G::SECOND_OK, 1}, {G::ESCAPE, 0}, {G::CLOSE, 0}, {G::COMMAND, 1}},
         [&]
         {
             EXPECT_TRUE(boxes.texts.empty()) << ::testing::PrintToString(boxes.texts);
             boxes.texts.clear();
         }},
        {"a changeset's move to pending",
         hold(48, 1),
         [&]
         {
             // 1 when the row is pending once the command is over, 0 when it is as it was.
             CNodePtr unmerged = Child(rule.GetNode(), "Unmerged Changesets");
             // Searched afresh on each run, because the clean-up step below refreshes the lists
             // and fetches the rule's node again.
             if (!unmerged.IsOk())
                 return -1;
             CNodePtr row;
             const VCM::CArray<CNodePtr> rows = Rows(unmerged.GetNode());
             for (int i = 0; i < rows.GetCount(); ++i)
                 if (NarrowMr(rows[i]->GetListColTxt(2)) == Ref(2))
                     row = rows[i];
             auto* moved = dynamic_cast<CMergePathChangesetNode*>(row.GetNode());
             if (!moved)
                 return -1;
             if (!row->OnTreeCmd(CMD_MOVE_PENDING, CPerspectivePtr()))
                 return -1;
             return moved->GetMergePathStatus() == MERGE_STATE_PENDING    ? 1
                    : moved->GetMergePathStatus() == MERGE_STATE_UNMERGED ? 0
                                                                          : -1;
         },
         [&]() -> wxWindow* { return m_pFrame; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         [&]
         {
             boxes.texts.clear();
             m_pFrame->Messages();
             // Unmerged again at the server, and the lists as it has them.
             m_oModel.MergeRules().ClearState(m_nDev, m_nMain, m_aChanges[2]);
             paths->Refresh(-1, true, false);
             rule = Child(paths.GetNode(), "dev -> main (1)");
             ASSERT_TRUE(rule.IsOk());
         }},
    };
    RunWaitTable(m_oServer, m_oClock, cases);
    // Every save reached the server: the last filter is the rule's.
    const auto saved = m_oModel.MergeRules().Find(ruleID);
    ASSERT_TRUE(saved.has_value());
    // This holds for the runs that ended as cancelled too: leaving the dialog during the wait does
    // not take back a save already sent.
    EXPECT_EQ(saved->m_strExclude, "*." + std::to_string(edits));
}

} // namespace
} // namespace TARNIX::TEST
