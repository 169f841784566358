// The "File Types" and file type nodes and the file type property sheet against the stateful
// test server, whose model is the oracle after every write: columns and images, identity
// across refreshes, the update reminder, copies, deletes and their reports, and the record
// the server holds after the sheet's OK.

#include "VWXAdminFixture.h"

#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXListView.h"
#include "vwxadmin/VWXMIMENodes.h"
#include "vwxadmin/VWXMIMEPropSheet.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

const char* const kReminder =
    "Users will need to run 'Update to Latest' on the workspace to incorporate the file type "
    "changes.";

std::vector<CMIMENode*> Rows(CNode& node)
{
    std::vector<CMIMENode*> rows;
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = node.GetFirstListChildItem(child, pos); more;
         more = node.GetNextListChildItem(child, pos))
        rows.push_back(dynamic_cast<CMIMENode*>(child.GetNode()));
    return rows;
}

CMIMENode* Row(CNode& node, const wchar_t* type)
{
    for (CMIMENode* row : Rows(node))
        if (row && row->GetType() == type)
            return row;
    return nullptr;
}

// Property 0 of a stored type's property list as its value, or -1 without one.
long Highlighting(const std::string& properties)
{
    if (properties.size() < 8 || properties[0] != 0 || properties[1] != 0 || properties[3] != 4)
        return -1;
    long value = 0;
    for (int i = 4; i < 8; ++i)
        value = value * 256 + static_cast<unsigned char>(properties[static_cast<size_t>(i)]);
    return value;
}

class MIMENodesTest : public CAdminTest
{
protected:
    CMIMEAdminNode& Admin()
    {
        CMIMEAdminNodePtr node = m_pFactory->GetMIMEAdminNode();
        EXPECT_TRUE(node.IsOk());
        return *node.GetNode();
    }
    CMIMEAdminNode& Listed()
    {
        CMIMEAdminNode& admin = Admin();
        admin.Refresh(0, true, false);
        return admin;
    }
    static CMIMEPropSheetGenPg* GenPage(wxDialog* dialog)
    {
        auto* sheet = static_cast<CMIMEPropSheet*>(dialog);
        return dynamic_cast<CMIMEPropSheetGenPg*>(sheet->GetPage(0));
    }
    static wxWindow* FlagsPage(wxDialog* dialog)
    {
        auto* sheet = static_cast<CMIMEPropSheet*>(dialog);
        sheet->SetSelectedPage(sheet->GetPage(2));
        return sheet->GetPage(2);
    }
    static void Subtype(wxDialog* dialog, const wxString& text)
    {
        auto* edit = Named<wxTextCtrl>(GenPage(dialog), "edtFileSubtype");
        ASSERT_NE(edit, nullptr);
        edit->ChangeValue(text);
    }
    // OK on a running sheet; whether it closed.
    static bool OkCloses(wxDialog* dialog)
    {
        PressOK(dialog);
        return !dialog->IsModal();
    }
    static void Cancel(wxDialog* dialog)
    {
        if (dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
    }
};

TEST_F(MIMENodesTest, ListShowsColumnsImagesAndKeepsNodesAcrossRefreshes)
{
    AddType("text/plain", "*.txt,*.log");
    AddType("application/x", "*.bin");
    AddType("Text/upper");
    AddType("image/png", "*.png");
    AddType("message/rfc822");
    AddType("video/mp4");
    AddType("audio/ogg");
    AddType("/lead");
    AddType("text/");
    AddType("noslash");
    ASSERT_NE(Connect(), nullptr);
    CMIMEAdminNode& admin = Listed();
    EXPECT_EQ(admin.GetListColCount(), 3);
    EXPECT_EQ(admin.GetListColHeader(0), L"Type");
    EXPECT_EQ(admin.GetListColHeader(1), L"Subtype");
    EXPECT_EQ(admin.GetListColHeader(2), L"Filters");
    EXPECT_EQ(admin.GetListColHeader(3), L"");
    ASSERT_EQ(Rows(admin).size(), 10u);
    const struct
    {
        const wchar_t* m_pszType;
        const wchar_t* m_pszMajor;
        const wchar_t* m_pszSub;
        int m_nImage;
    } cases[] = {
        {L"text/plain", L"text", L"plain", 106},
        {L"application/x", L"application", L"x", 104},
        {L"Text/upper", L"Text", L"upper", 104},
        {L"image/png", L"image", L"png", 107},
        {L"message/rfc822", L"message", L"rfc822", 47},
        {L"video/mp4", L"video", L"mp4", 105},
        {L"audio/ogg", L"audio", L"ogg", 105},
        {L"/lead", L"", L"", 104},
        {L"text/", L"text", L"", 106},
        {L"noslash", L"", L"", 104},
    };
    for (const auto& one : cases)
    {
        CMIMENode* row = Row(admin, one.m_pszType);
        ASSERT_NE(row, nullptr) << one.m_pszType;
        EXPECT_EQ(row->GetListColTxt(CMIMEAdminNode::N_TYPE_COL), one.m_pszMajor) << one.m_pszType;
        EXPECT_EQ(row->GetListColTxt(CMIMEAdminNode::N_SUBTYPE_COL), one.m_pszSub) << one.m_pszType;
        EXPECT_EQ(static_cast<int>(row->GetListImage(false)), one.m_nImage) << one.m_pszType;
        EXPECT_EQ(static_cast<CNode*>(row)->GetType(), NODE_MIME);
    }
    EXPECT_EQ(Row(admin, L"text/plain")->GetListColTxt(2), L"*.txt,*.log");

    // Another administrator changes the filters: the same node shows them, its image kept.
    CMIMENode* before = Row(admin, L"text/plain");
    TModelFileType changed = *Stored("text/plain");
    changed.m_strFilters = "*.text";
    ASSERT_TRUE(m_oModel.StoreFileType(changed, false));
    admin.Refresh(0, true, false);
    EXPECT_EQ(Row(admin, L"text/plain"), before);
    EXPECT_EQ(before->GetListColTxt(2), L"*.text");
    EXPECT_EQ(static_cast<int>(before->GetListImage(false)), 106);

    CListView view(m_pFrame, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(&view, 1, wxEXPAND);
    m_pFrame->SetSizer(sizer);
    m_pFrame->SetSize(520, 320);
    m_pFrame->Show();
    view.SetNode(CNodePtr(&admin));
    view.Populate();
    m_pFrame->Layout();
    Pump();
    EXPECT_EQ(view.GetItemCount(), 10);
    Screenshot(m_pFrame, "admin_file_types_list");
    EXPECT_EQ(CutShort(&view), "");
    view.OnNavigateAway(true);
    m_pFrame->SetSizer(nullptr);
}

TEST_F(MIMENodesTest, EditSendsTheSheetsRecordAndRemindsOncePerFileTypesNode)
{
    AddType("text/plain", "*.txt", "Ak", "old");
    m_oModel.AddRepos("Main");
    ASSERT_NE(Connect(), nullptr);
    CMIMEAdminNode& admin = Listed();
    CMIMENode* row = Row(admin, L"text/plain");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->OnTreeUpdateUI(CMENU_PROPERTIES));
    EXPECT_TRUE(row->OnTreeUpdateUI(CMENU_DELETE));
    EXPECT_TRUE(row->OnTreeUpdateUI(CMENU_COPY));
    EXPECT_FALSE(row->OnTreeUpdateUI(CMENU_NEW));
    EXPECT_FALSE(row->OnTreeCmd(CMENU_NEW, CPerspectivePtr()));

    int runs = 0;
    m_fScript = [&](wxDialog* dialog)
    {
        ++runs;
        EXPECT_EQ(dialog->GetTitle(), L"Properties of File Type 'text/plain'");
        auto* sheet = static_cast<CMIMEPropSheet*>(dialog);
        // Description: typed as a user types it.
        sheet->SetSelectedPage(sheet->GetPage(1));
        wxTextCtrl* text = nullptr;
        for (wxWindow* child : sheet->GetPage(1)->GetChildren())
            if (auto* found = dynamic_cast<wxTextCtrl*>(child))
                text = found;
        ASSERT_NE(text, nullptr);
        text->ChangeValue(wxString::Format(L"Plain text %d", runs));
        wxWindow* flags = FlagsPage(dialog);
        EXPECT_FALSE(Named<wxRadioButton>(flags, "rdoBinary")->IsEnabled());
        EXPECT_FALSE(Named<wxComboBox>(flags, "cmbEncoding")->IsEnabled());
        EXPECT_TRUE(Named<wxCheckBox>(flags, "chkEnableKeyword")->IsEnabled());
        Click(Named<wxCheckBox>(flags, "chkWriteable"), true, wxEVT_CHECKBOX);
        Click(Named<wxCheckBox>(flags, "chkEnableKeyword"), false, wxEVT_CHECKBOX);
        if (runs == 1)
        {
            SettleScreen(200);
            Screenshot(dialog, "admin_file_type_flags_edit");
            EXPECT_EQ(CutShort(flags), "");
        }
        EXPECT_TRUE(OkCloses(dialog));
    };
    EXPECT_TRUE(row->OnTreeActivateItem(CPerspectivePtr()));
    EXPECT_EQ(Stored("text/plain")->m_strDescription, "Plain text 1");
    EXPECT_EQ(Stored("text/plain")->m_strFlags, "Aa");
    EXPECT_EQ(row->GetRecord().Flags, L"Aa");
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{kReminder}));
    EXPECT_TRUE(row->OnTreeCmd(CMENU_PROPERTIES, CPerspectivePtr()));
    EXPECT_EQ(Stored("text/plain")->m_strDescription, "Plain text 2");
    EXPECT_TRUE(TakeBoxes().empty()) << "the reminder shows once per File Types node";

    // The repository's File Types node reminds once of its own.
    CReposNodeFactory* repos = ConnectFirstRepos(m_oEntry);
    ASSERT_NE(repos, nullptr);
    CMIMEAdminNodePtr reposAdmin = repos->GetMIMEAdminNode();
    ASSERT_TRUE(reposAdmin.IsOk());
    reposAdmin->Refresh(0, true, false);
    CMIMENode* reposRow = Row(*reposAdmin.GetNode(), L"text/plain");
    ASSERT_NE(reposRow, nullptr);
    EXPECT_NE(reposRow, row);
    EXPECT_TRUE(reposRow->EditType());
    EXPECT_EQ(Stored("text/plain")->m_strDescription, "Plain text 3");
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{kReminder}));
}

TEST_F(MIMENodesTest, NewTypeFlagsFollowTheChosenKind)
{
    ASSERT_NE(Connect(), nullptr);
    CMIMEAdminNode& admin = Listed();
    EXPECT_TRUE(admin.OnTreeUpdateUI(CMENU_NEW));
    EXPECT_FALSE(admin.OnTreeUpdateUI(CMENU_PROPERTIES));
    const struct
    {
        const char* m_pszSub;
        const char* m_pszKind;
        bool m_bTickText; // keyword, no BOM, line endings ticked before the kind is chosen
        const char* m_pszFlags;
    } cases[] = {
        {"one", "rdoText", false, "Ad"},
        {"two", "rdoBinary", true, "b"},
        {"three", "rdoSymbolic", false, "s"},
    };
    bool first = true;
    for (const auto& one : cases)
    {
        m_fScript = [&](wxDialog* dialog)
        {
            EXPECT_EQ(dialog->GetTitle(), L"New File Type");
            Subtype(dialog, one.m_pszSub);
            wxWindow* flags = FlagsPage(dialog);
            // A type that detects its encoding offers no encoding and no byte-order mark.
            EXPECT_FALSE(Named<wxComboBox>(flags, "cmbEncoding")->IsShown());
            EXPECT_FALSE(Named<wxCheckBox>(flags, "chkDisableBOM")->IsShown());
            EXPECT_TRUE(Named<wxRadioButton>(flags, "rdoText")->GetValue());
            if (one.m_bTickText)
            {
                Click(Named<wxCheckBox>(flags, "chkEnableKeyword"), true, wxEVT_CHECKBOX);
                Click(Named<wxCheckBox>(flags, "chkDisableLineEndings"), true, wxEVT_CHECKBOX);
            }
            Click(Named<wxRadioButton>(flags, one.m_pszKind), true, wxEVT_RADIOBUTTON);
            EXPECT_EQ(Named<wxCheckBox>(flags, "chkEnableKeyword")->IsEnabled(),
                      std::string(one.m_pszKind) == "rdoText");
            if (first)
            {
                first = false;
                auto* sheet = static_cast<CMIMEPropSheet*>(dialog);
                sheet->SetSelectedPage(sheet->GetPage(0));
                SettleScreen(200);
                Screenshot(dialog, "admin_file_type_general_new");
                EXPECT_EQ(CutShort(sheet->GetPage(0)), "");
                sheet->SetSelectedPage(sheet->GetPage(1));
                SettleScreen(100);
                Screenshot(dialog, "admin_file_type_description");
                sheet->SetSelectedPage(sheet->GetPage(2));
                SettleScreen(100);
                Screenshot(dialog, "admin_file_type_flags_new");
                EXPECT_EQ(CutShort(sheet->GetPage(2)), "");
            }
            EXPECT_TRUE(OkCloses(dialog));
        };
        EXPECT_TRUE(admin.OnTreeCmd(CMENU_NEW, CPerspectivePtr()));
        const TModelFileType* stored = Stored(std::string("text/") + one.m_pszSub);
        ASSERT_NE(stored, nullptr) << one.m_pszSub;
        EXPECT_EQ(stored->m_strFlags, one.m_pszFlags) << one.m_pszSub;
        // Highlighting: "Detect" unless chosen, stored big-endian.
        EXPECT_EQ(Highlighting(stored->m_strProperties), 1) << one.m_pszSub;
    }
    EXPECT_EQ(Rows(admin).size(), 3u) << "the list is read again after each add";
}

TEST_F(MIMENodesTest, CopiesRefuseExistingTypesAndBinaryBecomesISO)
{
    AddType("application/octet", "*.bin", "b");
    ASSERT_NE(Connect(), nullptr);
    CMIMEAdminNode& admin = Listed();
    CMIMENode* row = Row(admin, L"application/octet");
    ASSERT_NE(row, nullptr);
    const uint16_t version = m_oModel.GetFileTypeVersion();
    m_fScript = [&](wxDialog* dialog)
    {
        EXPECT_EQ(dialog->GetTitle(), L"New File Type");
        EXPECT_FALSE(OkCloses(dialog));
        Cancel(dialog);
    };
    EXPECT_FALSE(row->CopyType());
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{
                               "Failed to add file type.\nThe File type 'application/octet' "
                               "already exists."}));
    EXPECT_EQ(m_oModel.GetFileTypeVersion(), version);
    EXPECT_EQ(Rows(admin).size(), 1u);

    m_fScript = [&](wxDialog* dialog)
    {
        Subtype(dialog, "copy");
        wxWindow* flags = FlagsPage(dialog);
        EXPECT_TRUE(Named<wxRadioButton>(flags, "rdoBinary")->GetValue());
        Click(Named<wxRadioButton>(flags, "rdoText"), true, wxEVT_RADIOBUTTON);
        auto* encoding = Named<wxComboBox>(flags, "cmbEncoding");
        EXPECT_TRUE(encoding->IsShown());
        EXPECT_TRUE(encoding->IsEnabled());
        EXPECT_EQ(encoding->GetStringSelection(), L"ISO8859_1");
        EXPECT_TRUE(OkCloses(dialog));
    };
    EXPECT_TRUE(row->CopyType());
    ASSERT_NE(Stored("application/copy"), nullptr);
    EXPECT_EQ(Stored("application/copy")->m_strFlags, "i");
    EXPECT_EQ(Rows(admin).size(), 2u);
}

TEST_F(MIMENodesTest, GeneralPageOrdersPatternsAndChecksTheType)
{
    AddType("text/src", "*.h,*.cpp,*.h,*.c,*.C");
    ASSERT_NE(Connect(), nullptr);
    CMIMEAdminNode& admin = Listed();
    CMIMENode* row = Row(admin, L"text/src");
    ASSERT_NE(row, nullptr);
    m_fScript = [&](wxDialog* dialog)
    {
        CMIMEPropSheetGenPg* page = GenPage(dialog);
        const VCM::CArray<VCM::CString> shown = page->GetPatterns();
        std::vector<std::string> texts;
        for (int i = 0; i < shown.GetCount(); ++i)
            texts.push_back(std::string(shown[i].utf8_str()));
        EXPECT_EQ(texts, (std::vector<std::string>{"*.C", "*.c", "*.cpp", "*.h"}));
        EXPECT_FALSE(Named<wxChoice>(page, "cmbFileType")->IsEnabled());
        EXPECT_FALSE(Named<wxTextCtrl>(page, "edtFileSubtype")->IsEditable());
        EXPECT_EQ(Named<wxChoice>(page, "cmbHighlight")->GetStringSelection(), L"Detect");
        EXPECT_FALSE(page->AddPattern(L"plain"));
        EXPECT_FALSE(page->AddPattern(L"*.a,*.b"));
        EXPECT_TRUE(page->AddPattern(L"*.aaa"));
        Named<wxChoice>(page, "cmbHighlight")->SetSelection(2);
        EXPECT_TRUE(OkCloses(dialog));
    };
    EXPECT_TRUE(row->EditType());
    EXPECT_EQ(TakeBoxes(),
              (std::vector<std::string>{"'plain' is not a valid pattern.",
                                        "'*.a,*.b' is not a valid pattern.", kReminder}));
    EXPECT_EQ(Stored("text/src")->m_strFilters, "*.C,*.c,*.cpp,*.h,*.aaa");
    EXPECT_EQ(Highlighting(Stored("text/src")->m_strProperties), 2);

    // Type plus subtype: 127 characters pass, 128 do not.
    for (const size_t length : {size_t(124), size_t(123)})
    {
        const uint16_t version = m_oModel.GetFileTypeVersion();
        m_fScript = [&](wxDialog* dialog)
        {
            Subtype(dialog, wxString(L'a', length));
            const bool closed = OkCloses(dialog);
            EXPECT_EQ(closed, length == 123) << length;
            Cancel(dialog);
        };
        admin.OnTreeCmd(CMENU_NEW, CPerspectivePtr());
        if (length == 124)
        {
            EXPECT_EQ(TakeBoxes(),
                      (std::vector<std::string>{"The subtype is too long, please shorten it."}));
            EXPECT_EQ(m_oModel.GetFileTypeVersion(), version);
        }
        else
            EXPECT_NE(Stored("text/" + std::string(length, 'a')), nullptr);
    }
    TakeBoxes();
    m_fScript = [&](wxDialog* dialog)
    {
        Subtype(dialog, "");
        EXPECT_FALSE(OkCloses(dialog));
        Subtype(dialog, "a/b");
        EXPECT_FALSE(OkCloses(dialog));
        Cancel(dialog);
    };
    admin.OnTreeCmd(CMENU_NEW, CPerspectivePtr());
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"You must specify the Subtype.",
                                                     "a/b is not a valid Subtype."}));
}

// A type under a top-level name the choice does not offer, and a highlighting mode this
// program does not know, pass through an edit unchanged.
TEST_F(MIMENodesTest, UnknownTypesAndModesSurviveAnEdit)
{
    TModelFileType type;
    type.m_strType = "x-custom/thing";
    type.m_strFilters = "*.thing";
    type.m_strFlags = "A";
    type.m_strProperties = std::string("\0\0\0\x04\0\0\0\x09", 8);
    m_oModel.AddFileType(type);
    ASSERT_NE(Connect(), nullptr);
    CMIMEAdminNode& admin = Listed();
    CMIMENode* row = Row(admin, L"x-custom/thing");
    ASSERT_NE(row, nullptr);
    m_fScript = [&](wxDialog* dialog)
    {
        CMIMEPropSheetGenPg* page = GenPage(dialog);
        EXPECT_EQ(Named<wxChoice>(page, "cmbFileType")->GetStringSelection(), L"x-custom");
        EXPECT_EQ(Named<wxChoice>(page, "cmbHighlight")->GetSelection(), wxNOT_FOUND);
        EXPECT_TRUE(OkCloses(dialog));
    };
    EXPECT_TRUE(row->EditType());
    ASSERT_NE(Stored("x-custom/thing"), nullptr);
    EXPECT_EQ(Highlighting(Stored("x-custom/thing")->m_strProperties), 9);
}

TEST_F(MIMENodesTest, RefusalsAndDeletesReportTheirTexts)
{
    AddType("text/plain", "*.txt");
    AddType("text/gone", "*.gone");
    ASSERT_NE(Connect(), nullptr);
    CMIMEAdminNode& admin = Listed();

    // Add and update answered 4.
    TPeerFault fault;
    fault.m_nType = 28;
    fault.m_nCode = 0;
    fault.m_nResult = 4;
    m_oServer.AddFault(fault);
    m_fScript = [&](wxDialog* dialog)
    {
        Subtype(dialog, "new");
        EXPECT_FALSE(OkCloses(dialog));
        Cancel(dialog);
    };
    admin.OnTreeCmd(CMENU_NEW, CPerspectivePtr());
    fault.m_nCode = 2;
    m_oServer.AddFault(fault);
    m_fScript = [&](wxDialog* dialog)
    {
        EXPECT_FALSE(OkCloses(dialog));
        Cancel(dialog);
    };
    EXPECT_FALSE(Row(admin, L"text/plain")->EditType());
    fault.m_nResult = 1;
    m_oServer.AddFault(fault);
    EXPECT_FALSE(Row(admin, L"text/plain")->EditType());
    EXPECT_EQ(TakeBoxes(),
              (std::vector<std::string>{
                  "Failed to add file type. An unexpected database error occurred.",
                  "Failed to update file type.\nYou do not have permission to update this file "
                  "type. Please check the event log for more details.",
                  "Failed to update file type. Please check the event log for more details."}));
    EXPECT_EQ(Stored("text/new"), nullptr);

    // No to the question sends nothing.
    fault.m_nCode = 1;
    fault.m_nResult = 4;
    m_oServer.AddFault(fault);
    const size_t refused = m_oServer.GetRefusals().size();
    m_nAnswer = wxID_NO;
    EXPECT_FALSE(Row(admin, L"text/gone")->DeleteType());
    EXPECT_EQ(m_aCaptions, (std::vector<std::string>{"Delete File Type"}));
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{
                               "Are you sure you want to delete the file type 'text/gone'?"}));
    EXPECT_EQ(m_oServer.GetRefusals().size(), refused);
    m_nAnswer = wxID_YES;
    EXPECT_FALSE(Row(admin, L"text/gone")->DeleteType());
    EXPECT_EQ(TakeBoxes()[1], "Failed to delete file type.\nYou do not have permission to delete "
                              "this file type. Please check the event log for more details.");
    fault.m_nResult = 1;
    m_oServer.AddFault(fault);
    EXPECT_FALSE(Row(admin, L"text/gone")->DeleteType());
    EXPECT_EQ(TakeBoxes()[1],
              "Failed to delete file type.\nPlease check the event log for more details.");
    ASSERT_NE(Stored("text/gone"), nullptr);
    EXPECT_TRUE(Row(admin, L"text/gone")->DeleteType());
    EXPECT_EQ(Stored("text/gone"), nullptr);
    EXPECT_EQ(TakeBoxes()[1], kReminder);
    EXPECT_EQ(Rows(admin).size(), 1u);
}

TEST_F(MIMENodesTest, OfflineNewIsDisabledAndTheSheetSaysItCannotGoOnline)
{
    AddType("text/plain", "*.txt");
    ASSERT_NE(Connect(), nullptr);
    CMIMEAdminNode& admin = Listed();
    CMIMENode* row = Row(admin, L"text/plain");
    ASSERT_NE(row, nullptr);
    m_pFactory->GetConnection()->GoOffline();
    ASSERT_TRUE(WaitUntil([&] { return !m_pFactory->GetConnection()->IsConnected(); }));
    EXPECT_FALSE(admin.OnTreeUpdateUI(CMENU_NEW));
    m_fScript = [&](wxDialog* dialog)
    {
        EXPECT_FALSE(OkCloses(dialog));
        Cancel(dialog);
    };
    EXPECT_FALSE(row->EditType());
    m_nAnswer = wxID_YES;
    EXPECT_FALSE(row->DeleteType());
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{
                               "Failed to add/update file type. Failed to go online.",
                               "Are you sure you want to delete the file type 'text/plain'?",
                               "Failed to delete file type.\nUnable to connect to server."}));
}

} // namespace
} // namespace TARNIX::TEST
