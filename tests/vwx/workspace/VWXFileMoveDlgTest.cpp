// The move dialog driven as a user drives it: Escape cancels with nothing moved, Enter and a
// click on OK move to the destination typed.

#include "VWXWorkspaceTreeFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwxworkspace/VWXFileMoveDlg.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <filesystem>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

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

INSTANTIATE_TEST_SUITE_P(Engines, FileMoveDlgTest, ::testing::Values(ENGINE_SQLITE), EngineName);
