// The properties of workspace files as a user opens them: one file's sheet lists the
// workspace's file types with the file's own chosen, records a changed type once and nothing
// when the type stays; several files share one sheet, whose chosen type reaches only the files
// of another type and whose untouched mixed type changes nothing; Escape changes nothing. The
// stream kinds show their General page alone without the permission windows, and with them a
// Security page whose unreadable list is never sent.

#include "VWXWorkspaceTreeFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vro/VROStreamEnum.h"
#include "vrw/VRWLockProxy.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/dialogs/VWXFilePropSheet.h"
#include "vwx/services/VWXServices.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/treebook.h>
#include <wx/uiaction.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

class FilePropertiesTest : public CWorkspaceTreeTest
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
    // The local change items, as "type:path".
    std::vector<std::string> Items()
    {
        std::vector<std::string> out;
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeItemRecord> it(&DB().GetLocalChangeItemTable(), 0, &txn);
        VDB::TChangeItemRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            out.push_back(std::to_string(row.Type) + ":" + Narrow(row.Path.GeneratePath()));
        it.Close();
        txn.Commit();
        return out;
    }
    // The file type of the file's newest local revision.
    std::string HeadType(unsigned int id)
    {
        VDB::TFileRecord file;
        VDB::TFileRevRecord head;
        VDB::CTransaction txn(DB().GetDB(), 60000);
        std::string type;
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        if (DB().GetFileHeadRevRec(*DB().GetStreamRecord(2), id, file, head, files, revs, false))
            type = Narrow(head.MIMEType);
        files.Close();
        revs.Close();
        txn.Commit();
        return type;
    }
    // Runs the command; when the sheet is up, `look` sees it and `keys` closes it.
    void WithSheet(const std::function<void()>& command,
                   const std::function<void(VWX::CFilePropSheet&)>& look,
                   const std::function<void()>& keys)
    {
        CModalHook hook;
        bool seen = false;
        hook.m_fAnswer = [](wxDialog* dialog)
        { return dynamic_cast<VWX::CFilePropSheet*>(dialog) ? int(wxID_NONE) : int(wxID_OK); };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* sheet = dynamic_cast<VWX::CFilePropSheet*>(dialog);
            if (!sheet)
                return;
            seen = true;
            ASSERT_TRUE(PumpUntil([sheet] { return sheet->IsShownOnScreen(); }));
            sheet->Raise();
            SettleScreen(200);
            look(*sheet);
            keys();
            if (!PumpUntil([sheet] { return !sheet->IsModal(); }))
            {
                ADD_FAILURE() << "the keys left the sheet open";
                sheet->EndModal(wxID_CANCEL);
            }
        };
        command();
        EXPECT_TRUE(seen);
    }
    static std::vector<std::string> Entries(wxChoice* choice)
    {
        std::vector<std::string> out;
        for (unsigned int i = 0; i < choice->GetCount(); ++i)
            out.push_back(choice->GetString(i).ToStdString());
        return out;
    }
    static void Press(int key) { wxUIActionSimulator().Char(key); }
    // A click on the sheet's OK button.
    static void ClickOk()
    {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* sheet = dynamic_cast<VWX::CFilePropSheet*>(top); sheet && sheet->IsModal())
                if (wxWindow* ok = sheet->FindWindow(wxID_OK))
                    ClickAndWait(ok, [sheet] { return !sheet->IsModal(); });
    }
};

// The workspace's file types in the order of the table (by name).
const std::vector<std::string> kTypes = {"application/octet-stream", "application/x-exec",
                                         "inode/symlink", "text/plain", "text/x-keyword"};

// The first control of the window shown cut short; empty when every one shows whole.
std::string FirstCutShort(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren())
    {
        if (!child->IsShownOnScreen() || child->IsTopLevel())
            continue;
        std::string cut = CutShort(child);
        if (cut.empty())
            cut = FirstCutShort(child);
        if (!cut.empty())
            return cut;
    }
    return std::string();
}

} // namespace

// One file: the workspace's types in table order with the file's own chosen; OK untouched, or
// with another type chosen and the own one chosen back, records nothing; a new type is recorded
// once (the file checked out with a revision of that type); Escape changes nothing.
TEST_P(FilePropertiesTest, OneFileRecordsAChangedTypeOnce)
{
    const unsigned int id = AddFile("a.txt", "stored a.txt\n");
    auto run = [&] { Child("a.txt")->OnTreeCmd(20164, VWX::CPerspectivePtr()); };
    WithSheet(
        run,
        [&](VWX::CFilePropSheet& sheet)
        {
            EXPECT_EQ(sheet.GetTitle(), L"Properties of 'a.txt'");
            EXPECT_EQ(sheet.GetType(), VWX::CFilePropSheet::KIND_WORKSPACE_FILE);
            EXPECT_EQ(sheet.GetTreebook(), nullptr);
            wxChoice* choice =
                static_cast<VWX::CFilePropSheetGenPg*>(sheet.GetPage(0))->GetChoice();
            ASSERT_NE(choice, nullptr);
            EXPECT_EQ(Entries(choice), kTypes);
            EXPECT_EQ(choice->GetStringSelection(), L"text/plain");
            EXPECT_TRUE(choice->IsEnabled());
            EXPECT_EQ(FirstCutShort(&sheet), "");
            Screenshot(&sheet, "file-properties-workspace-file");
            // Another type and back again.
            choice->SetStringSelection(L"text/x-keyword");
            choice->SetStringSelection(L"text/plain");
        },
        [] { ClickOk(); });
    EXPECT_TRUE(Items().empty());

    WithSheet(
        run,
        [&](VWX::CFilePropSheet& sheet)
        {
            static_cast<VWX::CFilePropSheetGenPg*>(sheet.GetPage(0))
                ->GetChoice()
                ->SetStringSelection(L"text/x-keyword");
        },
        [] { Press(WXK_ESCAPE); });
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(HeadType(id), "text/plain");

    WithSheet(
        run,
        [&](VWX::CFilePropSheet& sheet)
        {
            static_cast<VWX::CFilePropSheetGenPg*>(sheet.GetPage(0))
                ->GetChoice()
                ->SetStringSelection(L"text/x-keyword");
        },
        [] { ClickOk(); });
    EXPECT_EQ(Items(), std::vector<std::string>{"1:/a.txt"});
    EXPECT_EQ(HeadType(id), "text/x-keyword");
    EXPECT_EQ(Narrow(VWX::CMappingFileNodePtr(Child("a.txt"))->GetFileTypeColTxt()),
              "text/x-keyword");
}

// Several files: "<first>, ..." with the shared type, or none when they differ; an untouched
// mixed sheet records nothing; a chosen type reaches only the files of another type.
TEST_P(FilePropertiesTest, SeveralFilesShareOneSheet)
{
    AddFile("a.txt", "stored a.txt\n");
    AddFile("b.txt", "stored b.txt\n");
    AddFile("c.kw", "stored c.kw\n");
    VCM::CArray<CNodePtr> nodes;
    nodes.Add(Child("a.txt"));
    nodes.Add(Child("b.txt"));
    nodes.Add(CNodePtr(Root())); // folders are left out
    nodes.Add(Child("c.kw"));
    // c.kw's record names the keyword type.
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        for (bool more = revs.GetFirst(&rev); more; more = revs.GetNext(&rev))
            if (rev.ID == VWX::CMappingFileNodePtr(Child("c.kw"))->GetFileID())
            {
                rev.MIMEType = L"text/x-keyword";
                revs.Update(&rev);
            }
        revs.Close();
        txn.Commit();
    }
    Root()->Refresh(0, true, false);
    nodes[3] = Child("c.kw");
    auto run = [&] { EXPECT_TRUE(Factory().OnMappingItemMultiCmd(20164, nodes, {})); };
    WithSheet(
        run,
        [&](VWX::CFilePropSheet& sheet)
        {
            EXPECT_EQ(sheet.GetType(), VWX::CFilePropSheet::KIND_TEXT);
            EXPECT_EQ(sheet.GetTitle(), L"Properties of '/a.txt, ...'");
            wxChoice* choice =
                static_cast<VWX::CFilePropSheetGenPg*>(sheet.GetPage(0))->GetChoice();
            EXPECT_EQ(Entries(choice), kTypes);
            EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND);
            EXPECT_EQ(FirstCutShort(&sheet), "");
            Screenshot(&sheet, "file-properties-several");
        },
        [] { ClickOk(); });
    EXPECT_TRUE(Items().empty());

    WithSheet(
        run,
        [&](VWX::CFilePropSheet& sheet)
        {
            static_cast<VWX::CFilePropSheetGenPg*>(sheet.GetPage(0))
                ->GetChoice()
                ->SetStringSelection(L"text/x-keyword");
        },
        [] { ClickOk(); });
    EXPECT_EQ(Items(), (std::vector<std::string>{"1:/a.txt", "1:/b.txt"}));

    // A selection without files opens nothing.
    CModalHook none;
    VCM::CArray<CNodePtr> folders;
    folders.Add(CNodePtr(Root()));
    Factory().OnEditProperties(folders);
    EXPECT_TRUE(none.m_aShown.empty());
}

// The stream kinds: without the permission windows a file shows its type read only and a
// folder its path alone, both on a single page; with them a Security page follows, and a list
// the control cannot read keeps the sheet open without a server call.
TEST_P(FilePropertiesTest, StreamItemsAndTheSecurityPage)
{
    VRO::TStream stream;
    stream.m_nID = 5;
    VRO::TFile file;
    file.m_nID = 9;
    file.m_strName = L"s.txt";
    file.m_nRevision = 2;
    file.m_nHeadRevision = 3;
    file.m_strMIMEType = L"text/plain";
    VRO::TFolder folder;
    folder.m_nID = 4;
    VCM::CFilePath filePath;
    filePath.Parse(L"/src/s.txt");
    VCM::CFilePath folderPath;
    folderPath.Parse(L"/src");
    wxWindow* parent = wxGetApp().GetTopWindow();
    {
        VWX::CFilePropSheet sheet(parent, m_pAccessView.GetObject(), stream, filePath, file, true);
        EXPECT_EQ(sheet.GetPageCount(), 1);
        WithSheet([&] { sheet.RunPropertySheet(); },
                  [&](VWX::CFilePropSheet& shown)
                  {
                      wxChoice* choice =
                          static_cast<VWX::CFilePropSheetGenPg*>(shown.GetPage(0))->GetChoice();
                      EXPECT_EQ(Entries(choice), std::vector<std::string>{"text/plain"});
                      EXPECT_FALSE(choice->IsEnabled());
                      EXPECT_EQ(FirstCutShort(&shown), "");
                      Screenshot(&shown, "file-properties-stream-file");
                  },
                  [] { ClickOk(); });
        EXPECT_EQ(sheet.GetMIMEType(), L"text/plain");
    }
    {
        VWX::CFilePropSheet sheet(parent, m_pAccessView.GetObject(), stream, folderPath, folder,
                                  false);
        WithSheet([&] { sheet.RunPropertySheet(); },
                  [&](VWX::CFilePropSheet& shown)
                  {
                      EXPECT_EQ(
                          static_cast<VWX::CFilePropSheetGenPg*>(shown.GetPage(0))->GetChoice(),
                          nullptr);
                      EXPECT_EQ(FirstCutShort(&shown), "");
                      Screenshot(&shown, "file-properties-stream-folder");
                  },
                  [] { Press(WXK_ESCAPE); });
        EXPECT_EQ(sheet.GetMIMEType(), L"");
    }

    // A control whose list cannot be read: nothing sent, the sheet stays open.
    struct TControl : VWX::IPermissionsControl
    {
        bool CheckPermissions() override { return true; }
        bool IsDirty() const override { return true; }
        bool GetPermissions(VCM::CArray<unsigned int>&, VCM::CArray<unsigned int>&) override
        {
            return false;
        }
    };
    int made = 0;
    VWX::Services().Get<VWX::CFilePropSheetMakers>().m_fPermissions =
        [&](wxWindow* page, wxSizer* sizer, VRM::IConnectionProxyBase*,
            const VWX::TItemPermissions& permissions)
    {
        ++made;
        EXPECT_EQ(permissions.m_nType, 2);
        sizer->Add(new wxStaticText(page, wxID_ANY, L"permissions"));
        return std::unique_ptr<VWX::IPermissionsControl>(new TControl);
    };
    VWX::CFilePropSheet sheet(parent, m_pAccessView.GetObject(), stream, folderPath, folder, false);
    ASSERT_EQ(sheet.GetPageCount(), 2);
    CModalHook boxes;
    std::vector<wxString> told;
    boxes.m_fAnswer = [&](wxDialog* dialog)
    {
        if (auto* message = dynamic_cast<wxMessageDialog*>(dialog))
            told.push_back(message->GetMessage());
        return dynamic_cast<VWX::CFilePropSheet*>(dialog) ? int(wxID_NONE) : int(wxID_OK);
    };
    bool stayed = false;
    boxes.m_fAction = [&](wxDialog* dialog)
    {
        auto* shown = dynamic_cast<VWX::CFilePropSheet*>(dialog);
        if (!shown)
            return;
        ASSERT_TRUE(PumpUntil([shown] { return shown->IsShownOnScreen(); }));
        ASSERT_NE(shown->GetTreebook(), nullptr);
        shown->GetTreebook()->SetSelection(1);
        Pump();
        EXPECT_EQ(FirstCutShort(shown), "");
        Screenshot(shown, "file-properties-security");
        // Told, and closed with OK all the same: a failed update is not retried.
        EXPECT_TRUE(shown->DoOk());
        stayed = shown->IsModal();
        if (stayed)
            shown->EndModal(wxID_CANCEL);
    };
    EXPECT_EQ(sheet.RunPropertySheet(), wxID_OK);
    EXPECT_FALSE(stayed);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(told,
              std::vector<wxString>{L"An unexpected error occurred whilst getting permissions."});
}

INSTANTIATE_TEST_SUITE_P(Engines, FilePropertiesTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);
