// The file selection of a check-out or check-in of a folder: lines ticked by the consistency
// filters of the client options (excludes win, case counts), the user's choice decides what
// the command works on, Escape ends the command with nothing done, and the Filter button
// re-applies the filters after the filters' sheet.

#include "VWXWorkspaceTreeFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWLockProxy.h"
#include "vwx/VWXTestSupport.h"
#include "vwxworkspace/VWXFileSelectionDlg.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/checklst.h>
#include <wx/uiaction.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

class FileSelectionDlgTest : public CWorkspaceTreeTest
{
protected:
    void SetUp() override
    {
        CWorkspaceTreeTest::SetUp();
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> config(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord settings;
        ASSERT_TRUE(config.GetFirst(&settings, true));
        settings.Props.SetProperty(0, true);
        settings.NextChangeRef = 100;
        config.Update(&settings);
        config.Close();
        txn.Commit();
        UseAccess(0x482);
        Workspace().SetReposViewProxy(m_pAccessView.GetObject());
        // The dialog on its own: the filters' sheet is opened only where a test sets it.
        VWX::Services().Get<VWX::CFileSelectionDlgOpeners>().m_fFilterSheet = {};
    }
    void TearDown() override
    {
        SetFilters("", "");
        Workspace().SetReposViewProxy(m_pReposView.GetObject());
        CWorkspaceTreeTest::TearDown();
    }
    // The filters not tied to a workspace; "" for none.
    static void SetFilters(const std::string& include, const std::string& exclude)
    {
        for (bool in : {true, false})
        {
            const std::string& text = in ? include : exclude;
            VCM::CArray<VCM::CFilePath> patterns;
            if (!text.empty())
                VRO::COptionsConfig::GetFilePathsFromString(VCM::CString(text.c_str(), wxConvUTF8),
                                                            patterns);
            VRO::COptionsConfig().SetConsistencyFilters(static_cast<uint32_t>(-1), in, patterns);
        }
    }
    static VCM::CArray<VCM::CFilePath> Paths(std::initializer_list<const char*> texts)
    {
        VCM::CArray<VCM::CFilePath> out;
        for (const char* text : texts)
            out.Add(PathOf(text));
        return out;
    }
    // The ticks of the lines, "1" ticked, "0" not.
    static std::string Ticks(const VWX::CFileSelectionDlg& dialog, int count)
    {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += dialog.IncludeFile(i) ? '1' : '0';
        return out;
    }
    CNodePtr Child(const std::string& name)
    {
        Children(Root());
        const VCM::CArray<CNodePtr>& children = Root()->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            if (Narrow(children[i]->GetTreeTxt()) == name)
                return children[i];
        return CNodePtr();
    }
    bool CheckedOut(unsigned int id)
    {
        VCM::TObjectInvokeRef<VRW::CLockProxy> locks = Workspace().GetLockProxy(nullptr);
        return locks.IsOk() && locks->IsFileCheckedOut(id);
    }
};

} // namespace

TEST_P(FileSelectionDlgTest, FiltersTickTheLines)
{
    struct TCase
    {
        const char* m_pszInclude;
        const char* m_pszExclude;
        const char* m_pszTicks; // of /a.txt, /b.txt, /c.bin, /A.TXT
    };
    const TCase cases[] = {
        {"", "", "1111"},           // no filters: all
        {"*.txt", "", "1100"},      // includes alone; case counts
        {"*.txt", "b*", "1000"},    // an exclude wins over an include
        {"", "*.bin", "1101"},      // excludes alone
        {"*.TXT", "", "0001"},      // case counts the other way too
        {"*.txt", "*.txt", "0000"}, // all excluded
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_pszInclude) + " / " + c.m_pszExclude);
        SetFilters(c.m_pszInclude, c.m_pszExclude);
        VWX::CFileSelectionDlg dialog(m_pNodeFrame, Paths({"/a.txt", "/b.txt", "/c.bin", "/A.TXT"}),
                                      L"Checkout Files");
        EXPECT_EQ(Ticks(dialog, 4), c.m_pszTicks);
    }
}

// The Filter button opens the sheet and ticks every line anew, replacing the user's ticks;
// without the sheet's opener it is disabled.
TEST_P(FileSelectionDlgTest, FilterReappliesTheFilters)
{
    {
        VWX::CFileSelectionDlg dialog(m_pNodeFrame, Paths({"/a.txt"}), L"Checkin Files");
        wxWindow* filter = dialog.FindWindow(5110);
        ASSERT_NE(filter, nullptr);
        EXPECT_FALSE(filter->IsEnabled());
    }
    int opened = 0;
    VWX::Services().Get<VWX::CFileSelectionDlgOpeners>().m_fFilterSheet = [&](wxWindow*)
    {
        ++opened;
        SetFilters("", "b*");
    };
    VWX::CFileSelectionDlg dialog(m_pNodeFrame, Paths({"/a.txt", "/b.txt"}), L"Checkin Files");
    dialog.GetList()->Check(0, false);
    EXPECT_EQ(Ticks(dialog, 2), "01");
    wxCommandEvent click(wxEVT_BUTTON, 5110);
    dialog.FindWindow(5110)->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Ticks(dialog, 2), "10");
}

// A check-out of a folder asks which of its files: what stays ticked is checked out (Tab to
// OK, Enter); Escape checks out nothing. The dialog shows whole.
TEST_P(FileSelectionDlgTest, AFolderCheckoutTakesTheTickedFiles)
{
    const unsigned int dir = AddFolder("dir");
    const unsigned int a = AddFile("a.txt", "stored a.txt\n", dir);
    const unsigned int b = AddFile("b.txt", "stored b.txt\n", dir);
    const unsigned int c = AddFile("c.bin", "stored c.bin\n", dir);
    SetFilters("/dir/*.txt", "/dir/b*");
    CModalHook hook;
    std::string ticks, cut = "not shown";
    int key = WXK_ESCAPE;
    hook.m_fAnswer = [](wxDialog* dialog)
    { return dynamic_cast<VWX::CFileSelectionDlg*>(dialog) ? int(wxID_NONE) : int(wxID_YES); };
    hook.m_fAction = [&](wxDialog* shown)
    {
        auto* dialog = dynamic_cast<VWX::CFileSelectionDlg*>(shown);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
        ticks = Ticks(*dialog, static_cast<int>(dialog->GetList()->GetCount()));
        dialog->Raise();
        dialog->GetList()->SetFocus();
        SettleScreen(300);
        // The list and the buttons show whole in the dialog.
        cut = CutShort(dialog->GetList());
        for (int id : {5110, int(wxID_OK), int(wxID_CANCEL)})
            cut += CutShort(dialog->FindWindow(id));
        Screenshot(dialog, "workspace-file-selection");
        wxUIActionSimulator input;
        if (key == WXK_RETURN)
        {
            // From the list, Tab reaches OK (Filter is disabled); Enter presses it.
            input.Char(WXK_TAB);
            PumpUntil([dialog] { return wxWindow::FindFocus() == dialog->FindWindow(wxID_OK); });
        }
        input.Char(key);
        if (!PumpUntil([dialog] { return !dialog->IsModal(); }))
            dialog->EndModal(wxID_ABORT);
    };
    VCM::CArray<CNodePtr> folder;
    folder.Add(Child("dir"));
    EXPECT_FALSE(Factory().FileEdit(folder, true));
    EXPECT_FALSE(CheckedOut(a) || CheckedOut(b) || CheckedOut(c));
    EXPECT_EQ(cut, "");

    key = WXK_RETURN;
    folder[0] = Child("dir");
    EXPECT_TRUE(Factory().FileEdit(folder, true));
    EXPECT_EQ(ticks.size(), 3u);
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), '1'), 1);
    EXPECT_TRUE(CheckedOut(a));
    EXPECT_FALSE(CheckedOut(b));
    EXPECT_FALSE(CheckedOut(c));
}

INSTANTIATE_TEST_SUITE_P(Engines, FileSelectionDlgTest, ::testing::Values(ENGINE_SQLITE),
                         EngineName);
