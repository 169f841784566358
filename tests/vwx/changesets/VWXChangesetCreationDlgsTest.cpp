// The dialogs that move pending changes between a workspace's local changesets, on a real
// workspace database: the pages per local changeset ("[Empty]" for no description), the new
// changeset with the ticked items of two pages in one transaction, a description never typed
// refused and one typed and deleted taken, a failing move that leaves the database as it was,
// Escape that cancels, and the add-items dialog that leaves its own changeset out.

#include "VWXChangesetDlgFixture.h"

#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXChangesetCreationDlgs.h"
#include "vwxchangesets/VWXChangesetDlgData.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXChangesetDlgPages.h"

#include "VWXChangesetsTestText.h"

#include <gtest/gtest.h>

#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <map>

namespace TARNIX::TEST
{

namespace
{

// Every test starts with changeset A holding x.txt and y.txt and changeset B, without a
// description, holding z.txt. The dialogs change the workspace database, and Changesets() reads it
// back as one line of text to compare.
class ChangesetCreationDlgsTest : public CChangesetDlgTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first: it registers the test's own node for the current
        // changeset, which the install call after it replaces with the real one.
        CChangesetDlgTest::SetUp();
        // The local changesets and their items are the family's own here.
        VWX::InstallChangesetNodes(VWX::Services());
        // The line break is there for the page title, which shows the first line only: "alpha".
        m_strA = MakeLocalChangeset(L"alpha\nsecond line");
        m_strB = MakeLocalChangeset(L"");
        for (const char* name : {"x.txt", "y.txt", "z.txt"})
            VersionedFile(name, "stored\n");
        CheckOut("x.txt", m_strA);
        CheckOut("y.txt", m_strA);
        CheckOut("z.txt", m_strB);
    }
    // Returns the new changeset's ID, or an empty one when there is no proxy. EXPECT with an early
    // return is used because ASSERT can't be used in a function that returns a value.
    VCM::CString MakeLocalChangeset(const wchar_t* description)
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        VCM::CString id;
        EXPECT_TRUE(proxy.IsOk());
        if (!proxy.IsOk())
            return id;
        proxy->SetSendChanges(false);
        EXPECT_EQ(0u, proxy->CreateLocalChangeset(description, id, VCM::CIdentity()));
        EXPECT_EQ(0, proxy->Commit());
        return id;
    }
    // Both stored revisions and the file on disk get the same text, so the working file starts out
    // equal to what is stored.
    void VersionedFile(const std::string& name, const std::string& stored)
    {
        const unsigned int id = NewFile(Wide(name).wc_str());
        Store(id, 1, {{stored, REV_FULL}});
        Store(id, 2, {{stored, REV_FULL}});
        CWorkspaceBuilder(DB()).ListFile(1, m_nRoot, Wide(name).wc_str(), id);
        m_tRoots.WriteFile("ws/" + name, stored);
    }
    // Opens the file for edit in the given changeset, which must exist already. The name gets a
    // leading slash, "x.txt" becoming "/x.txt", the form in which Changesets() lists it. When
    // EditFile fails, the ASSERT leaves before Commit.
    void CheckOut(const std::string& name, const VCM::CString& changeID)
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        VCM::CFilePath path;
        path.Parse(Wide("/" + name));
        ASSERT_EQ(0u,
                  proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr, changeID, false));
        ASSERT_EQ(0, proxy->Commit());
    }
    // "description: path path; ..." of every local changeset, from the database.
    std::string Changesets()
    {
        // Keyed by description, so the text is sorted and doesn't depend on the database's order.
        // Changesets with equal descriptions share one key and the last one read stays. After
        // SetUp the text is ": /z.txt;alpha\nsecond line: /x.txt /y.txt;".
        std::map<std::string, std::string> lines;
        VCM::TObjectInvokeRef<VRW::CChangeEnum> changes = Workspace().GetLocalChanges();
        for (bool more = changes.IsOk() && changes->GetFirst(); more; more = changes->GetNext())
        {
            VRO::TChange* change = changes->GetChange();
            std::string line = Narrow(change->m_strDescription) + ":";
            VCM::TObjectInvokeRef<VRW::CChangeItemEnum> items = changes->GetItems(nullptr);
            for (bool item = items.IsOk() && items->GetFirst(); item; item = items->GetNext())
                line += " " + Narrow(items->GetItem(false)->m_oPath.GeneratePath());
            lines[Narrow(change->m_strDescription)] = line;
        }
        std::string all;
        for (const auto& [key, line] : lines)
            all += line + ";";
        return all;
    }
    // Ticks the rows of a page showing these paths.
    static void Tick(VWX::CChangesetItemsCheckCtrl* page, std::initializer_list<const char*> paths)
    {
        // Rows are matched by part of their text: "x.txt" is found in "/x.txt". A name contained
        // in another would tick both rows, and a name that matches nothing ticks none.
        VWX::CNodePtr node = page->GetNode();
        ASSERT_TRUE(node.IsOk());
        const VCM::CArray<VWX::CNodePtr>& children = node->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            for (const char* path : paths)
                if (Text(children[i]->GetListColTxt(0)).find(path) != std::string::npos)
                    children[i]->SetChecked(true, false);
    }
    // Looks a page up by changeset ID, since titles are cut to one line and read "[Empty]" without
    // a description. Returns null when the changeset has no page.
    VWX::CChangesetItemsCheckCtrl* Page(VWX::CChangesetsItemsCheckCtrl* book,
                                        const VCM::CString& id)
    {
        for (VWX::CChangesetItemsCheckCtrl* page : book->GetPages())
            if (page->GetChange().m_strChangeID == id)
                return page;
        return nullptr;
    }
    // Replaces the whole text and pumps so the dialog can take note of the change. Calling it with
    // an empty text after "gamma" is how a test types and deletes, which Create() treats
    // differently from a box never touched.
    void Type(VWX::CChangesetCreationDlg& dlg, const wchar_t* text)
    {
        auto* box = dlg.GetDescriptionCtrl();
        box->SetFocus();
        box->SetValue(text);
        Pump(3);
    }

    // IDs of the two changesets SetUp makes; tests find pages and move targets by them.
    VCM::CString m_strA, m_strB;
};

TEST_P(ChangesetCreationDlgsTest, TheNewChangesetTakesTheTickedItemsOfTwoPagesTogether)
{
    VWX::CChangesetCreationDlg dlg(m_pPspFrame, Factory());
    ASSERT_TRUE(dlg.IsLoaded());
    // The dialog is shown without a modal loop, so OnPreModal is called by hand. The test can then
    // call Create() directly and look at the dialog between steps.
    dlg.OnPreModal();
    dlg.Show();
    Pump(5);
    VWX::CChangesetsItemsCheckCtrl* book = dlg.GetNotebook();
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(book->GetPageCount(), 2u);
    std::string titles;
    for (size_t i = 0; i < book->GetPageCount(); ++i)
        titles += Text(book->GetPageText(i)) + ";";
    EXPECT_EQ(titles, "alpha;[Empty];") << "the first line of a description; none: [Empty]";
    // Any one of these four styles would let the user close a page, so the masked value has to be
    // 0.
    EXPECT_EQ(book->GetWindowStyleFlag() &
                  (wxAUI_NB_CLOSE_ON_ACTIVE_TAB | wxAUI_NB_CLOSE_BUTTON |
                   wxAUI_NB_CLOSE_ON_ALL_TABS | wxAUI_NB_MIDDLE_CLICK_CLOSE),
              0)
        << "a page is never closed under the dialog";
    VWX::CChangesetItemsCheckCtrl* a = Page(book, m_strA);
    VWX::CChangesetItemsCheckCtrl* b = Page(book, m_strB);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetItemCount(), 2);
    VCM::CArray<unsigned int> none;
    a->GetSelectedChangeItems(none);
    EXPECT_EQ(none.GetSize(), 0) << "every row starts clear";

    std::vector<std::string> said;
    CModalHook hook;
    // Answers each message box with OK, so none blocks the test, and keeps its text. The size of
    // said is then the number of boxes shown: it stays 1 after the second Create(), so that one
    // raised no message.
    hook.m_fAnswer = [&](wxDialog* box)
    {
        said.push_back(TEST::BoxText(box));
        return static_cast<int>(wxID_OK);
    };
    // Nothing typed: refused, the dialog stays.
    EXPECT_FALSE(dlg.Create());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("You must enter a description to describe the changeset"),
              std::string::npos)
        << said[0];

    // One item is ticked in each changeset; y.txt stays unticked and has to remain in A.
    Tick(a, {"x.txt"});
    Tick(b, {"z.txt"});
    Type(dlg, L"gamma");
    dlg.Refresh();
    SettleScreen(300);
    EXPECT_EQ(CutShort(&dlg), "");
    Screenshot(&dlg, "changeset-creation-dialog");
    // Typed and deleted again: the empty description is the user's own and is taken.
    Type(dlg, L"");
    EXPECT_TRUE(dlg.Create());
    EXPECT_EQ(said.size(), 1u);
    // Listed by description, the new changeset stands where the default one (empty, without
    // items) did; three local changesets there are.
    EXPECT_EQ(Changesets(), ": /x.txt /z.txt;alpha\nsecond line: /y.txt;");
    // Counted separately because B and the new changeset both have an empty description and share
    // one entry in Changesets(). The three are A, B and the new one.
    int count = 0;
    VCM::TObjectInvokeRef<VRW::CChangeEnum> changes = Workspace().GetLocalChanges();
    for (bool more = changes.IsOk() && changes->GetFirst(); more; more = changes->GetNext())
        ++count;
    EXPECT_EQ(count, 3);
    dlg.Hide();
}

// The pages are filled and ticked while z.txt is still in B. The database is then changed without
// telling the dialog, so its tick on z.txt is out of date when Create() runs.
TEST_P(ChangesetCreationDlgsTest, AFailingSecondMoveLeavesTheDatabaseAsItWas)
{
    VWX::CChangesetCreationDlg dlg(m_pPspFrame, Factory());
    dlg.OnPreModal();
    VWX::CChangesetsItemsCheckCtrl* book = dlg.GetNotebook();
    Tick(Page(book, m_strA), {"x.txt"});
    Tick(Page(book, m_strB), {"z.txt"});
    // z.txt leaves its changeset behind the dialog's back: its move must fail.
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        VCM::CArray<unsigned int> items;
        VCM::TObjectInvokeRef<VRW::CChangeEnum> changes = Workspace().GetLocalChanges();
        // Takes the item numbers from the dialog's own page, so the item moved from B to A here is
        // the one the dialog will try to move.
        Page(book, m_strB)->GetSelectedChangeItems(items);
        ASSERT_EQ(items.GetSize(), 1);
        ASSERT_EQ(0u, proxy->MoveChangeItems(m_strA, m_strB, items));
        ASSERT_EQ(0, proxy->Commit());
    }
    // Read after the move above, so the comparison covers Create() alone. x.txt is still in A and
    // could be moved; had that move been kept, the text would list it under "gamma".
    const std::string before = Changesets();
    std::vector<std::string> said;
    CModalHook hook;
    hook.m_fAnswer = [&](wxDialog* box)
    {
        said.push_back(TEST::BoxText(box));
        return static_cast<int>(wxID_OK);
    };
    Type(dlg, L"gamma");
    EXPECT_FALSE(dlg.Create());
    EXPECT_EQ(Changesets(), before) << "no new changeset and no move of this attempt";
    // Calling back() on an empty vector is undefined, so an empty list has to stop the test here.
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.back().find("Failed to create new changeset"), std::string::npos);
}

TEST_P(ChangesetCreationDlgsTest, EscapeCancelsAndAddItemsLeavesItsOwnChangesetOut)
{
    // Through the opener the Local Changesets node calls: Escape ends it, nothing made.
    ASSERT_TRUE(static_cast<bool>(VWX::Services().Get<VWX::CChangesetDlgOpeners>().m_fCreation));
    const std::string before = Changesets();
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_NONE); };
    bool shown = false;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        // The simulated key goes to whatever window has the focus on the screen, so the dialog
        // must be visible, raised and focused before Escape is sent.
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        shown = true;
        dialog->Raise();
        dialog->SetFocus();
        Pump();
        wxUIActionSimulator().Char(WXK_ESCAPE);
        EXPECT_TRUE(PumpUntil([&] { return !dialog->IsModal(); }));
    };
    EXPECT_EQ(VWX::Services().Get<VWX::CChangesetDlgOpeners>().m_fCreation(m_pPspFrame, Factory()),
              wxID_CANCEL);
    // Without this check, an opener that returned wxID_CANCEL without showing a dialog would pass.
    EXPECT_TRUE(shown);
    EXPECT_EQ(Changesets(), before);
    // The hook lives until the end of the test, so its Escape action is removed before the second
    // dialog is used.
    hook.m_fAction = nullptr;

    VWX::CChangesetAddItemsDlg dlg(m_pPspFrame, Factory(), m_strA);
    ASSERT_TRUE(dlg.IsLoaded());
    dlg.OnPreModal();
    dlg.Show();
    Pump(5);
    // Of the two changesets only B is left, as A is the one to be added to.
    ASSERT_EQ(dlg.GetNotebook()->GetPageCount(), 1u) << "the target has no page";
    Tick(Page(dlg.GetNotebook(), m_strB), {"z.txt"});
    dlg.Refresh();
    SettleScreen(300);
    EXPECT_EQ(CutShort(&dlg), "");
    Screenshot(&dlg, "changeset-add-items-dialog");
    EXPECT_EQ(dlg.MoveItems(), wxID_OK);
    // B has lost its only item but is still listed, as the ":;" at the start; A now holds all
    // three files.
    EXPECT_EQ(Changesets(), ":;alpha\nsecond line: /x.txt /y.txt /z.txt;");
    dlg.Hide();
}

// Runs every test of the suite with SQLite as the only engine; EngineName makes the name shown for
// it.
INSTANTIATE_TEST_SUITE_P(Engines, ChangesetCreationDlgsTest, ::testing::Values(ENGINE_SQLITE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
