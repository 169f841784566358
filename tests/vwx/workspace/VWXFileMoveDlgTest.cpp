// The move dialog driven as a user drives it: Escape cancels with nothing moved, Enter and a
// click on OK move to the destination typed; the arrows walk its folder tree, the destination
// following the folder and OK refused for a folder moved into itself.

#include "VWXWorkspaceTreeFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwxworkspace/VWXFileMoveDlg.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <filesystem>
#include <map>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

// The folder tree the stream pickers lend the dialog, over fixed folders (that tree's own
// tests are the streams family's): every level listed and open, the folder asked for
// selected.
class CFixedFolderTree : public wxTreeCtrl, public VWX::IStreamFolderTree
{
public:
    explicit CFixedFolderTree(wxWindow* parent)
        : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(300, 250),
                     wxTR_HAS_BUTTONS | wxTR_SINGLE)
    {
    }
    wxWindow* GetTreeWindow() override { return this; }
    void RefreshFolders(unsigned int, const VCM::CString& rootText,
                        VCM::CString selectPath) override
    {
        m_aPaths.clear();
        DeleteAllItems();
        const wxTreeItemId root = AddRoot(rootText);
        m_aPaths.emplace_back(root, "");
        std::map<std::string, wxTreeItemId> items{{"", root}};
        for (const char* path : {"doc", "src", "src/lib", "src/lib/x"})
        {
            const std::string text = path;
            const size_t cut = text.rfind('/');
            const std::string parent = cut == std::string::npos ? "" : text.substr(0, cut);
            const wxTreeItemId item = AppendItem(items[parent], text.substr(cut + 1));
            items[text] = item;
            m_aPaths.emplace_back(item, text);
        }
        ExpandAll();
        const auto wanted = items.find(std::string(selectPath.utf8_str()));
        SelectItem(wanted != items.end() ? wanted->second : root);
    }
    VCM::CString GetSelectedPath() override
    {
        for (const auto& [item, path] : m_aPaths)
            if (item == GetSelection())
                return VCM::CString(path.c_str());
        return VCM::CString();
    }
    bool IsSelectedItemComponent() override { return false; }
    bool SetSelection(const VCM::CFilePath&) override { return false; }

private:
    std::vector<std::pair<wxTreeItemId, std::string>> m_aPaths; // each item's folder path
};

class FileMoveDlgTest : public CWorkspaceTreeTest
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
    }
    void TearDown() override
    {
        Workspace().SetReposViewProxy(m_pReposView.GetObject());
        CWorkspaceTreeTest::TearDown();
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
    // Runs the file's move command; once the dialog is on screen and focused, keys presses
    // its keys. True when the keys closed the dialog (else it is ended with Abort).
    bool MoveWithKeys(const std::string& name, const std::function<void(wxDialog*)>& keys)
    {
        CModalHook hook;
        bool closed = false;
        hook.m_fAnswer = [](wxDialog* dialog)
        { return dynamic_cast<VWX::CFileMoveDlg*>(dialog) ? int(wxID_NONE) : int(wxID_YES); };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            if (!dynamic_cast<VWX::CFileMoveDlg*>(dialog))
                return;
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            dialog->Raise();
            dialog->SetFocus();
            if (wxWindow* field = dialog->FindWindow(XRCID("edtDirectory")))
                field->SetFocus();
            SettleScreen(300);
            keys(dialog);
            closed = PumpUntil([dialog] { return !dialog->IsModal(); });
            if (!closed)
                dialog->EndModal(wxID_ABORT);
        };
        EXPECT_TRUE(Child(name)->OnTreeCmd(20208, VWX::CPerspectivePtr()));
        return closed;
    }
};

} // namespace

TEST_P(FileMoveDlgTest, EscapeCancelsAndMovesNothing)
{
    AddFile("d.txt", "stored d.txt\n");
    EXPECT_TRUE(MoveWithKeys("d.txt", [](wxDialog*) { wxUIActionSimulator().Char(WXK_ESCAPE); }));
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/d.txt"), "stored d.txt\n");
    EXPECT_EQ(Child("d.txt").GetType(), VWX::NODE_MAPPING_FILE);
}

// Enter takes the typed destination, as the OK button does.
TEST_P(FileMoveDlgTest, EnterMovesToTheTypedDestination)
{
    AddFile("d.txt", "stored d.txt\n");
    EXPECT_TRUE(MoveWithKeys("d.txt",
                             [](wxDialog* dialog)
                             {
                                 auto* field = dynamic_cast<wxTextCtrl*>(
                                     dialog->FindWindow(XRCID("edtDirectory")));
                                 ASSERT_NE(field, nullptr);
                                 field->SelectAll();
                                 wxUIActionSimulator input;
                                 input.Text("/e.txt");
                                 PumpUntil([field] { return field->GetValue() == L"/e.txt"; });
                                 input.Char(WXK_RETURN);
                             }));
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/e.txt"), "stored d.txt\n");
    EXPECT_FALSE(std::filesystem::exists(RootText() + "/d.txt"));
}

// A click on OK takes the text as it stands.
TEST_P(FileMoveDlgTest, OkTakesTheTextAsItStands)
{
    AddFile("d.txt", "stored d.txt\n");
    EXPECT_TRUE(MoveWithKeys("d.txt",
                             [](wxDialog* dialog)
                             {
                                 auto* field = dynamic_cast<wxTextCtrl*>(
                                     dialog->FindWindow(XRCID("edtDirectory")));
                                 wxWindow* ok = dialog->FindWindow(XRCID("btnOK"));
                                 ASSERT_NE(field, nullptr);
                                 ASSERT_NE(ok, nullptr);
                                 field->SetValue(L"/f.txt");
                                 ClickAndWait(ok, [dialog] { return !dialog->IsModal(); });
                             }));
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/f.txt"), "stored d.txt\n");
    EXPECT_FALSE(std::filesystem::exists(RootText() + "/d.txt"));
}

// Without the folder tree the dialog is made at the size of the path field and its buttons:
// no room kept for the tree or the browse button, which a window manager would first show and
// then take away under the pointer.
TEST_P(FileMoveDlgTest, WithoutTheTreeTheDialogIsAsLargeAsThePathField)
{
    VWX::CFileMoveDlg dialog(nullptr, VRW::CWorkspacePtr(&Workspace()), L"/", L"d.txt", false);
    ASSERT_NE(dialog.GetSizer(), nullptr);
    wxWindow* browse = dialog.FindWindow(XRCID("btnSelectDir"));
    ASSERT_NE(browse, nullptr);
    EXPECT_FALSE(browse->IsShown());
    EXPECT_EQ(dialog.GetClientSize(), dialog.GetSizer()->CalcMin());
    EXPECT_EQ(dialog.GetMinClientSize(), dialog.GetSizer()->CalcMin());
}

// The arrows walk the tree from the items' folder down; each step shows the destination the
// spot gives and whether OK takes it.
TEST_P(FileMoveDlgTest, TheDestinationFollowsTheFolderPickedAndAFolderNeverMovesIntoItself)
{
    VWX::Services().Get<VWX::CStreamPickerMakers>().SetFolderTreeMakers(
        nullptr, [](wxWindow* parent, const VRW::CWorkspacePtr&, bool, bool)
        { return static_cast<VWX::IStreamFolderTree*>(new CFixedFolderTree(parent)); });
    struct TCase
    {
        const char* what;
        const wchar_t* source;
        const wchar_t* name;
        bool folder;
        std::string first; // the destination shown at the start
        // From the folder selected first, one Down after another: destination, OK enabled.
        std::vector<std::pair<std::string, bool>> steps;
    };
    const TCase cases[] = {
        {"one file",
         L"/src",
         L"a.txt",
         false,
         "/src/a.txt",
         {{"/src/lib/a.txt", true}, {"/src/lib/x/a.txt", true}}},
        {"three items",
         L"/doc",
         L"",
         true,
         "/doc",
         {{"/src", true}, {"/src/lib", true}, {"/src/lib/x", true}}},
        {"the folder lib",
         L"/src",
         L"lib",
         true,
         "/src/lib",
         {{"/src/lib/lib", false}, {"/src/lib/x/lib", false}}},
    };
    for (const TCase& c : cases)
    {
        VWX::CFileMoveDlg dialog(nullptr, VRW::CWorkspacePtr(&Workspace()), c.source, c.name,
                                 c.folder);
        CFixedFolderTree* tree = nullptr;
        std::function<void(wxWindow*)> find = [&](wxWindow* window)
        {
            for (wxWindow* child : window->GetChildren())
            {
                if (!tree)
                    tree = dynamic_cast<CFixedFolderTree*>(child);
                find(child);
            }
        };
        find(&dialog);
        ASSERT_NE(tree, nullptr) << c.what;
        auto* field = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(XRCID("edtDirectory")));
        wxWindow* ok = dialog.FindWindow(XRCID("btnOK"));
        ASSERT_NE(field, nullptr);
        ASSERT_NE(ok, nullptr);
        EXPECT_FALSE(dialog.FindWindow(XRCID("btnSelectDir"))->IsShown());
        EXPECT_EQ(Narrow(field->GetValue()), c.first) << c.what;
        EXPECT_EQ(Narrow(tree->GetItemText(tree->GetRootItem())), Narrow(Workspace().GetName()));
        dialog.Show();
        ASSERT_TRUE(PumpUntil([&] { return dialog.IsShownOnScreen(); }));
        tree->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return tree->HasFocus(); })) << c.what;
        std::vector<std::pair<std::string, bool>> steps;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const wxTreeItemId before = tree->GetSelection();
            wxUIActionSimulator().Char(WXK_DOWN);
            PumpUntil([&] { return tree->GetSelection() != before; });
            Pump();
            steps.emplace_back(Narrow(field->GetValue()), ok->IsEnabled());
        }
        EXPECT_EQ(steps, c.steps) << c.what;
        if (std::string(c.what) == "the folder lib")
        {
            SettleScreen(300);
            Screenshot(&dialog, "file_move_folder_tree");
        }
        dialog.Hide();
    }
    VWX::Services().Get<VWX::CStreamPickerMakers>().SetFolderTreeMakers(nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, FileMoveDlgTest, ::testing::Values(ENGINE_SQLITE), EngineName);
