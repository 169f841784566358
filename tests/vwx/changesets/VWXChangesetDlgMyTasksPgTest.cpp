// The submit window's Tasks page, made as the window makes it: in a notebook not laid out yet,
// in a new top-level window, its list given its columns and rows before the window shows.

#include "vwxchangesets/VWXChangesetDlgMyTasksPg.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/views/VWXListView.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <unistd.h>

#include <string>

namespace TARNIX::TEST
{

namespace
{

class ChangesetDlgMyTasksPgTest : public CGuiTest
{
};

TEST_F(ChangesetDlgMyTasksPgTest, TheListOfANewWindowsPageLeavesNoComplaintOfGtk)
{
    CCapturedStderr captured(
        (wxFileName::GetTempDir() +
         wxString::Format(L"/tasks-page-stderr-%d.txt", static_cast<int>(::getpid())))
            .utf8_string());
    auto* frame =
        new wxFrame(nullptr, wxID_ANY, L"Submit changeset", wxDefaultPosition, wxSize(960, 820));
    auto* book = new wxNotebook(frame, wxID_ANY);
    book->AddPage(new wxTextCtrl(book, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE),
                  L"Description", true);
    auto* page = new VWX::CChangesetDlgMyTasksPg(book, nullptr);
    VWX::CListView* list = page->GetList();
    ASSERT_NE(list, nullptr);
    for (const wchar_t* column : {L"Name", L"Status", L"Owner", L"Hours"})
        list->AppendColumn(column, wxLIST_FORMAT_LEFT, 150);
    list->SetItemCount(20); // the list is virtual: its rows come from its node
    book->AddPage(page, L"Tasks", false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(book, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    ASSERT_TRUE(PumpUntil([frame] { return frame->IsShownOnScreen(); }));
    SettleScreen();
    book->SetSelection(1);
    SettleScreen();
    Screenshot(frame, "changeset-tasks-page");
    captured.Restore();
    EXPECT_TRUE(captured.GtkComplaints().empty())
        << ::testing::PrintToString(captured.GtkComplaints());
    frame->Destroy();
    Pump();
}

} // namespace

} // namespace TARNIX::TEST
