// The small windows of workspace management in real windows: the delete question with its
// two boxes and its second question, the folder pairs of a multi-path workspace, and the
// proposals of one pair below a base folder.

#include "vro/VROOptionsConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/dialogs/VWXMsgBoxDialog.h"
#include "vwxworkspace/VWXDeleteWorkspaceDlg.h"
#include "vwxworkspace/VWXWorkspaceRootFolderDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/xrc/xmlres.h>

#include <gtest/gtest.h>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

class WorkspaceManageDlgTest : public CGuiTest
{
protected:
    // Ticks or unticks a box of the running question as a click does.
    static void Click(wxDialog* dialog, int id, bool value)
    {
        auto* box = dynamic_cast<wxCheckBox*>(dialog->FindWindow(id));
        ASSERT_NE(box, nullptr);
        box->SetValue(value);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetInt(value ? 1 : 0);
        event.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(event);
    }
    // A window manager maps a dialog at a few pixels first, then at the size asked for, and
    // places it by rules of its own: the layout is looked at once the dialog's inside holds
    // what its sizer needs, it is laid out at that size, and it has painted where it stands.
    static bool HasItsRoom(wxDialog* dialog)
    {
        return WaitUntil(
            [dialog]
            {
                const wxSize room = dialog->GetClientSize();
                wxSizer* sizer = dialog->GetSizer();
                const wxSize least = sizer->GetMinSize();
                // laid out at that size, too
                return room.x >= least.x && room.y >= least.y && sizer->GetSize() == room;
            },
            20);
    }
    static bool Ticked(wxDialog* dialog, int id)
    {
        auto* box = dynamic_cast<wxCheckBox*>(dialog->FindWindow(id));
        return box && box->GetValue();
    }
    static bool Enabled(wxDialog* dialog, int id)
    {
        wxWindow* window = dialog->FindWindow(id);
        return window && window->IsEnabled();
    }
    static void Press(wxDialog* dialog, int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dialog->FindWindow(id));
        dialog->GetEventHandler()->ProcessEvent(event);
    }
    static std::vector<std::string> Rows(VWX::CWorkspaceRootFolderDlg& dialog)
    {
        std::vector<std::string> rows;
        wxListCtrl* list = dialog.GetList();
        for (long i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(std::string(list->GetItemText(i, 0).utf8_str()) + "=" +
                           std::string(list->GetItemText(i, 1).utf8_str()));
        return rows;
    }
};

using VWX::CDeleteWorkspaceDlg;

} // namespace

// Each stored pair of options opens as stored; 1000 governs 1001; a No to the second question
// leaves the box open with both unticked, and a Cancel then stores nothing.
TEST_F(WorkspaceManageDlgTest, TheDeleteQuestionStoresItsChoicesOnlyOnOK)
{
    struct TCase
    {
        bool files, parents; // stored before
        bool shownFiles, shownParents, parentsEnabled;
    };
    const TCase cases[] = {
        {false, false, false, false, false},
        {false, true, false, false, false},
        {true, false, true, false, true},
        {true, true, true, true, true},
    };
    for (const TCase& c : cases)
    {
        VRO::COptionsConfig().SetDeleteWSFiles(c.files);
        VRO::COptionsConfig().SetDeleteWSParentFolders(c.parents);
        CModalHook hook;
        std::string seen;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            seen = std::string(Ticked(dialog, 1000) ? "1" : "0") +
                   (Ticked(dialog, 1001) ? "1" : "0") + (Enabled(dialog, 1001) ? "e" : "d");
            dialog->EndModal(wxID_CANCEL);
        };
        CDeleteWorkspaceDlg box(m_pFrame, L"ws", L"Delete all files from the folder '/w'?");
        EXPECT_EQ(box.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(seen, std::string(c.shownFiles ? "1" : "0") + (c.shownParents ? "1" : "0") +
                            (c.parentsEnabled ? "e" : "d"));
    }

    // Stored: files off. The user ticks both, presses OK, answers No, then cancels.
    VRO::COptionsConfig().SetDeleteWSFiles(false);
    VRO::COptionsConfig().SetDeleteWSParentFolders(false);
    CModalHook hook;
    std::vector<std::string> steps;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        auto* box = dynamic_cast<VWX::CMessageBoxDialog*>(dialog);
        if (box && dialog->GetTitle() == L"Delete All Files & Folders")
        {
            steps.push_back("asked");
            return static_cast<int>(wxID_NO);
        }
        return static_cast<int>(wxID_NONE);
    };
    hook.m_fAction = [&](wxDialog* dialog)
    {
        if (dialog->GetTitle() != L"Delete Workspace")
            return;
        Click(dialog, 1000, true);
        steps.push_back(Enabled(dialog, 1001) ? "1001 on" : "1001 off");
        Click(dialog, 1001, true);
        Click(dialog, 1000, false);
        steps.push_back(Ticked(dialog, 1001) ? "1001 kept" : "1001 cleared");
        Click(dialog, 1000, true);
        Click(dialog, 1001, true);
        EXPECT_TRUE(HasItsRoom(dialog));
        Screenshot(dialog, "workspace-delete-question");
        EXPECT_EQ(CutShort(dialog->FindWindow(1000)), "");
        EXPECT_EQ(CutShort(dialog->FindWindow(1001)), "");
        Press(dialog, XRCID("btnOK"));
        steps.push_back(dialog->IsShown() ? "open" : "closed");
        steps.push_back(std::string(Ticked(dialog, 1000) ? "1" : "0") +
                        (Ticked(dialog, 1001) ? "1" : "0"));
        dialog->EndModal(wxID_CANCEL);
    };
    CDeleteWorkspaceDlg box(m_pFrame, L"ws", L"Delete all files in the workspace folders?");
    EXPECT_EQ(box.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(steps, (std::vector<std::string>{"1001 on", "1001 cleared", "asked", "open", "00"}));
    EXPECT_FALSE(VRO::COptionsConfig().GetDeleteWSFiles());
    EXPECT_FALSE(VRO::COptionsConfig().GetDeleteWSParentFolders());

    // Yes to the second question: OK closes and the choices become the defaults.
    hook.m_fAnswer = [](wxDialog* dialog)
    {
        return dialog->GetTitle() == L"Delete All Files & Folders" ? static_cast<int>(wxID_YES)
                                                                   : static_cast<int>(wxID_NONE);
    };
    hook.m_fAction = [&](wxDialog* dialog)
    {
        if (dialog->GetTitle() != L"Delete Workspace")
            return;
        Click(dialog, 1000, true);
        Press(dialog, XRCID("btnOK"));
    };
    CDeleteWorkspaceDlg yes(m_pFrame, L"ws", L"Delete all files in the workspace folders?");
    EXPECT_EQ(yes.ShowModal(), wxID_OK);
    EXPECT_TRUE(yes.GetDeleteFiles());
    EXPECT_FALSE(yes.GetDeleteParentFolders());
    EXPECT_TRUE(VRO::COptionsConfig().GetDeleteWSFiles());
}

// Add, edit and delete pairs; stream folders differing in case are one; Edit needs one row;
// an existing workspace's pairs are only shown; OK needs a row.
TEST_F(WorkspaceManageDlgTest, TheFolderPairsRefuseDuplicatesAndNeedARow)
{
    VCM::CArray<VCM::CFilePath> streams, locals;
    VCM::CFilePath root, src, local, localSrc;
    src.Parse(VCM::CString(L"/Src"));
    local.Parse(VCM::CString(L"/w/ws"));
    localSrc.Parse(VCM::CString(L"/w/src"));
    streams.Add(src);
    locals.Add(localSrc);
    streams.Add(root);
    locals.Add(local);
    {
        VWX::CWorkspaceRootFolderDlg dialog(m_pFrame, nullptr, 5, L"/w/ws", streams, locals, false,
                                            true);
        // Rows as given, unsorted; OK on; Edit and Delete off until a row is chosen.
        EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"/Src=/w/src", "/=/w/ws"}));
        auto* edit = dynamic_cast<wxButton*>(dialog.FindWindow(XRCID("btnEdit")));
        auto* remove = dynamic_cast<wxButton*>(dialog.FindWindow(XRCID("btnDelete")));
        auto* ok = dynamic_cast<wxButton*>(dialog.FindWindow(XRCID("btnOK")));
        dialog.Show();
        Pump();
        EXPECT_TRUE(ok->IsEnabled());
        EXPECT_FALSE(edit->IsEnabled());
        wxListCtrl* list = dialog.GetList();
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Pump();
        EXPECT_TRUE(edit->IsEnabled());
        list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Pump();
        EXPECT_FALSE(edit->IsEnabled());
        EXPECT_TRUE(remove->IsEnabled());
        list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
        Pump();
        EXPECT_TRUE(edit->IsEnabled());
        EXPECT_TRUE(HasItsRoom(&dialog));
        Screenshot(&dialog, "workspace-root-folders");
        EXPECT_EQ(CutShort(list), "");
        EXPECT_TRUE(edit->IsEnabled()) << list->GetSelectedItemCount();
        EXPECT_TRUE(dialog.HasDuplicates(L"/src"));
        EXPECT_FALSE(dialog.HasDuplicates(L"/lib"));
        // The root row is found; the results parse back.
        const VCM::CArray<VCM::CFilePath> back = dialog.GetRootPaths();
        EXPECT_TRUE(dialog.HasRoot());
        ASSERT_EQ(back.GetCount(), 2);
        EXPECT_TRUE(back[0] == src);
        EXPECT_EQ(back[1].GetItemCount(), 0u);
        // Deleting every row turns OK off.
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        dialog.DoDelete();
        EXPECT_FALSE(ok->IsEnabled());
        EXPECT_TRUE(Rows(dialog).empty());
        dialog.Hide();
    }
    {
        // An existing workspace: shown only.
        VWX::CWorkspaceRootFolderDlg dialog(m_pFrame, nullptr, 5, L"/w/ws", streams, locals, true,
                                            true);
        EXPECT_FALSE(dialog.GetList()->IsEnabled());
        for (const char* name : {"btnAdd", "btnEdit", "btnDelete"})
            EXPECT_FALSE(dialog.FindWindow(XRCID(name))->IsEnabled()) << name;
        EXPECT_TRUE(dialog.FindWindow(XRCID("btnOK"))->IsEnabled());
    }
}

// Names from the server join the base as folder names: nothing leads out of it.
TEST_F(WorkspaceManageDlgTest, StreamFoldersAreProposedBelowTheBase)
{
    using VWX::CWorkspaceFolderPathDlg;
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"", "/w/base"},           {L"/src/lib", "/w/base/src/lib"},
        {L"/..", "/w/base/_"},      {L"/../../etc", "/w/base/_/_/etc"},
        {L"/.", "/w/base/_"},       {L"/a\\b", "/w/base/a_b"},
        {L"//x//y", "/w/base/x/y"},
    };
    for (const auto& [stream, proposed] : cases)
        EXPECT_EQ(std::string(CWorkspaceFolderPathDlg::ProposeBelow(L"/w/base", stream).utf8_str()),
                  proposed)
            << std::string(wxString(stream).utf8_str());
}
