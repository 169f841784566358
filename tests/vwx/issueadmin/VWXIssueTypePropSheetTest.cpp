// The issue type property sheet and the issue type check list against the stateful test
// server: pages by server version; the choices in list order, preselected, the empty entry
// sending 0; the name checks; refusals with their texts after the list's own; a deleted child
// type dropped; the child users' switches; lists never read never sent; the check list's ticks.

#include "vwx/VWXIssueTestSupport.h"

#include "vwx/controls/VWXUsersListCtrl.h"
#include "vwx/issuecontrols/VWXIssueTypesCheckList.h"
#include "vwx/services/VWXIssueAdminOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwxissueadmin/VWXIssueAdminStartup.h"
#include "vwxissueadmin/VWXIssueTypePropSheet.h"

#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>

namespace TARNIX::TEST
{
namespace IssueTypePropSheetTests
{

using namespace TARNIX::VWX;

constexpr uint8_t kIssueTypeList = 15;

std::string Str(const wxString& text)
{
    // Converts to UTF-8 bytes, so that the results compare with the narrow literals in the tests.
    return std::string(text.utf8_str());
}

// Gives null both when no window below the page has that name and when the window is of another
// class, so a renamed or replaced control does not pass unnoticed.
template <class T>
T* Find(wxWindow* page, const char* name)
{
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, page));
}

// Keeps the order of the control and returns the empty entry as "", so an index into the result
// equals the selection index.
std::vector<std::string> Entries(const wxChoice* choice)
{
    std::vector<std::string> entries;
    for (unsigned i = 0; i < choice->GetCount(); ++i)
        entries.push_back(Str(choice->GetString(i)));
    return entries;
}

// The sheet is run modally with a script acting as the user, and results are judged by the record
// in the server's model and by the messages in the frame.
class IssueTypePropSheetTest : public CIssueServerTest
{
protected:
    // Collects the lines beginning with "error", oldest first. Messages pile up during a test, so
    // a test that expects several compares the count before and after.
    std::vector<std::string> Errors()
    {
        std::vector<std::string> found;
        for (const std::string& line : m_pFrame->Messages())
            if (line.rfind("error", 0) == 0)
                found.push_back(line);
        return found;
    }
    // Returns the sheet's own result code. The script has to end the sheet itself, through a
    // successful DoOk or through EndModal, since a refused OK leaves it open.
    int RunSheet(unsigned int typeID, const std::function<void(CIssueTypePropSheet*)>& script)
    {
        CIssueTypePropSheet sheet(nullptr, Proxy(), typeID);
        m_fScript = [&](wxDialog* dialog)
        {
            if (dialog == &sheet)
                script(&sheet);
        };
        const int result = sheet.RunPropertySheet();
        // Taken before the sheet goes out of scope, also after a cancel. The hook is cleared as
        // well, because its lambda holds references to this call's locals.
        m_tWritten = sheet.GetType();
        m_fScript = nullptr;
        return result;
    }
    TModelIssueType Type(uint32_t id)
    {
        for (const TModelIssueType& one : m_oModel.GetIssueTypes())
            if (one.m_nID == id)
                return one;
        // An unknown ID gives an empty record rather than a failure, so a type that went missing
        // shows up as an empty name in the comparison.
        return {};
    }
    VRO::TIssueType m_tWritten;
};

TEST_F(IssueTypePropSheetTest, ChoicesPreselectedAndOkSendsTheRecord)
{
    const uint32_t create = m_oModel.AddIssueAction(m_nType, "Raise", 0, m_nOpen);
    const uint32_t close = m_oModel.AddIssueAction(m_nType, "Close", m_nOpen, m_nClosed);
    const uint32_t title = AddField("Title", 0);
    const uint32_t size = AddField("Size", 1);
    const uint32_t task = m_oModel.AddIssueType("Task", "T-$n");
    m_oModel.AddGroup("devs", "Developers");
    // Read after the actions and fields were added. The test does not set a creation action
    // itself, yet expects Raise to be preselected, so the copy must carry what the model holds by
    // now.
    TModelIssueType type = Type(m_nType);
    type.m_nSubmitAction = close;
    type.m_nDisplayField = size;
    // 999 belongs to no type. It gets no row in the check list and must be gone from the record
    // after OK.
    type.m_aChildTypes = {task, 999};
    // Of these three IDs, 0xFFFFFFFF gets no row in the users list and is missing from the stored
    // result, which is {0, 1}.
    type.m_aChildCreators = {0, 0xFFFFFFFF, 1};
    ASSERT_TRUE(m_oModel.ModifyIssueType(type));
    ASSERT_NE(Connect(), nullptr);
    const int result =
        RunSheet(m_nType,
                 [&](CIssueTypePropSheet* sheet)
                 {
                     EXPECT_EQ("Properties of issue type 'Bug'", Str(sheet->GetTitle()));
                     // The book holds the general page at index 0, the child users at 1 and the
                     // child types at 2; the screenshots below rely on that order.
                     ASSERT_EQ(3, sheet->GetPageCount());
                     CIssueTypePropSheetGenPg* general = sheet->GetGenPg();
                     EXPECT_EQ((std::vector<std::string>{"", "Raise", "Close"}),
                               Entries(general->GetCreationChoice()));
                     EXPECT_EQ((std::vector<std::string>{"", "Title", "Size"}),
                               Entries(general->GetDisplayChoice()));
                     // The empty entry takes index 0, so each real entry sits one higher than in
                     // its list: Raise, the first action, is 1, while Close and Size, both second,
                     // are 2.
                     EXPECT_EQ(1, general->GetCreationChoice()->GetSelection());
                     EXPECT_EQ(2, general->GetSubmitChoice()->GetSelection());
                     EXPECT_EQ(2, general->GetDisplayChoice()->GetSelection());
                     EXPECT_EQ("BUG-%d", Str(Find<wxTextCtrl>(general, "txtFormat")->GetValue()));
                     Screenshot(sheet, "issue-type-sheet-general");
                     EXPECT_EQ("", CutShort(sheet));
                     // Child creators: the operator is no child creator; Everyone and devs are.
                     EXPECT_EQ(2, sheet->GetChildUsersPg()->GetList()->GetItemCount());
                     // Asks the page for the state of its remove command, at a point where the
                     // script has selected no user.
                     wxUpdateUIEvent remove(5034);
                     remove.SetEventObject(sheet->GetChildUsersPg());
                     sheet->GetChildUsersPg()->GetEventHandler()->ProcessEvent(remove);
                     EXPECT_FALSE(remove.GetEnabled());
                     CIssueTypesCheckListBox* types = sheet->GetChildTypesPg()->GetList();
                     // Bug is row 0 and Task is row 1. Only Task was stored as a child type, so
                     // just the second row is ticked.
                     ASSERT_EQ(2u, types->GetCount());
                     EXPECT_FALSE(types->IsChecked(0));
                     EXPECT_TRUE(types->IsChecked(1));
                     auto* book = dynamic_cast<wxTreebook*>(sheet->GetBookCtrl());
                     ASSERT_NE(book, nullptr);
                     book->SetSelection(1);
                     Screenshot(sheet, "issue-type-sheet-child-users");
                     book->SetSelection(2);
                     Screenshot(sheet, "issue-type-sheet-child-types");
                     // Back to the general page, whose controls are edited next.
                     book->SetSelection(0);
                     // The empty entry sends 0; the display field moves to Title.
                     general->GetCreationChoice()->SetSelection(0);
                     // Setting a wxChoice from code sends no selection event, so the expected
                     // record cannot depend on one having arrived.
                     general->GetDisplayChoice()->SetSelection(1);
                     Find<wxTextCtrl>(general, "txtName")->SetValue("Defect");
                     Find<wxTextCtrl>(general, "txtFormat")->SetValue("DEF-$n");
                     // Ticks Bug as a child of itself, which is allowed: the stored list becomes
                     // Bug and Task, in row order.
                     types->Check(0, true);
                     sheet->DoOk();
                 });
    EXPECT_EQ(wxID_OK, result);
    // Read back from the server's model, not from the sheet, so these checks cover what was sent
    // and accepted.
    const TModelIssueType stored = Type(m_nType);
    EXPECT_EQ("Defect", stored.m_strName);
    EXPECT_EQ("DEF-$n", stored.m_strFormat);
    EXPECT_EQ(0u, stored.m_nCreation);
    // The submit choice was left alone and must return the same action ID, although its neighbours
    // changed.
    EXPECT_EQ(close, stored.m_nSubmitAction);
    EXPECT_EQ(title, stored.m_nDisplayField);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), stored.m_aChildCreators);
    EXPECT_EQ((std::vector<uint32_t>{m_nType, task}), stored.m_aChildTypes);
    EXPECT_EQ(VCM::CString(L"Defect"), m_tWritten.Name);
    (void)create;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(IssueTypePropSheetTest, ADeletedChildTypeIsDropped)
{
    const uint32_t task = m_oModel.AddIssueType("Task", "T-$n");
    TModelIssueType type = Type(m_nType);
    // One ID without a type and one ID given twice: from {999, task, task} a single task must
    // remain.
    type.m_aChildTypes = {999, task, task};
    ASSERT_TRUE(m_oModel.ModifyIssueType(type));
    ASSERT_NE(Connect(), nullptr);
    RunSheet(m_nType,
             [&](CIssueTypePropSheet* sheet)
             {
                 // The list is asked before OK, so the tidy result is already there when the sheet
                 // opens. A plain OK without any edit then stores it.
                 VCM::CArray<unsigned int> checked;
                 sheet->GetChildTypesPg()->GetValidChildTypeIDs(checked);
                 ASSERT_EQ(1, checked.GetCount());
                 EXPECT_EQ(task, checked[0]);
                 sheet->DoOk();
             });
    EXPECT_EQ((std::vector<uint32_t>{task}), Type(m_nType).m_aChildTypes);
}

TEST_F(IssueTypePropSheetTest, OlderServersShowTheGeneralPageAlone)
{
    // The version is set before Connect, so the client meets the older server from the start.
    m_oServer.PresentVersion(2006, 4, 0);
    ASSERT_NE(Connect(), nullptr);
    RunSheet(m_nType,
             [&](CIssueTypePropSheet* sheet)
             {
                 EXPECT_EQ(1, sheet->GetPageCount());
                 // The child types page is not created at all here, so its getter returns null and
                 // the code behind OK has to cope without it.
                 EXPECT_EQ(nullptr, sheet->GetChildTypesPg());
                 sheet->DoOk();
             });
    EXPECT_EQ("Bug", Type(m_nType).m_strName);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(IssueTypePropSheetTest, NameChecksAndRefusalsKeepTheSheetOpen)
{
    ASSERT_NE(Connect(), nullptr);
    RunSheet(m_nType,
             [&](CIssueTypePropSheet* sheet)
             {
                 auto* name = Find<wxTextCtrl>(sheet->GetGenPg(), "txtName");
                 // A blank at either end, a colon, a slash and an empty name are each refused. A
                 // blank inside is fine: "Big Bug" below passes the check and gets as far as the
                 // server.
                 for (const char* bad : {" Bug", "Bug ", "a:b", "a/b", ""})
                 {
                     // Cleared for each name, so the comparison proves exactly one box per
                     // attempt.
                     m_aBoxes.clear();
                     name->SetValue(bad);
                     EXPECT_FALSE(sheet->DoOk()) << bad;
                     EXPECT_EQ((std::vector<std::string>{
                                   "Please specify a valid name for the issue type"}),
                               m_aBoxes)
                         << bad;
                 }
                 name->SetValue("Big Bug");
                 struct TCase
                 {
                     uint8_t result;
                     const char* text;
                 } const cases[] = {
                     {4, "error: Failed to modify issue type. You do not have the required "
                         "permissions."},
                     {1, "error: Failed to modify issue type. Please consult the event log."},
                 };
                 for (const TCase& c : cases)
                 {
                     // Each case queues a new fault for its own attempt. Result 4 must give the
                     // text about permissions and result 1 the one pointing to the event log.
                     TPeerFault refuse;
                     refuse.m_nType = kIssueTypeList;
                     refuse.m_nCode = 3;
                     refuse.m_nResult = c.result;
                     m_oServer.AddFault(refuse);
                     // Each refusal adds two lines, the list's report and then the sheet's, so the
                     // second case starts with two more than the first. Counting from here keeps
                     // the cases independent.
                     const size_t before = Errors().size();
                     EXPECT_FALSE(sheet->DoOk());
                     EXPECT_TRUE(sheet->IsModal());
                     const std::vector<std::string> errors = Errors();
                     // The list's own report comes first.
                     ASSERT_EQ(before + 2, errors.size());
                     EXPECT_EQ(c.text, errors.back());
                     // The text field already holds "Big Bug", but the refused change must not
                     // have reached the model.
                     EXPECT_EQ("Bug", Type(m_nType).m_strName);
                 }
                 sheet->EndModal(wxID_CANCEL);
             });
    EXPECT_EQ("Bug", Type(m_nType).m_strName);
}

TEST_F(IssueTypePropSheetTest, ChoicesNeverReadAreNeverSentOverTheStoredIDs)
{
    const uint32_t close = m_oModel.AddIssueAction(m_nType, "Close", m_nOpen, m_nClosed);
    TModelIssueType type = Type(m_nType);
    type.m_nSubmitAction = close;
    ASSERT_TRUE(m_oModel.ModifyIssueType(type));
    ASSERT_NE(Connect(), nullptr);
    // The connection goes as the general page asks for the field list.
    TPeerFault drop;
    drop.m_eAction = TPeerFault::DROP;
    drop.m_nType = 0;
    drop.m_nCode = 27;
    m_oServer.AddFault(drop);
    RunSheet(m_nType,
             [&](CIssueTypePropSheet* sheet)
             {
                 // The page exists although its lists could not be read; IsFilled is what tells
                 // the two situations apart.
                 ASSERT_NE(sheet->GetGenPg(), nullptr);
                 EXPECT_FALSE(sheet->GetGenPg()->IsFilled());
                 // Boxes raised while the sheet was opening are dropped, so the count covers just
                 // what OK raises.
                 m_aBoxes.clear();
                 // OK has to stop here: with unread choices nothing is selected, and sending that
                 // would replace the stored submit action.
                 EXPECT_FALSE(sheet->DoOk());
                 ASSERT_EQ(1u, m_aBoxes.size());
                 EXPECT_NE(std::string::npos,
                           m_aBoxes[0].find("The actions and fields of the issue type could not "
                                            "be read from the server."));
                 sheet->EndModal(wxID_CANCEL);
             });
    // The ID set before the connection was made must still be in the model.
    EXPECT_EQ(close, Type(m_nType).m_nSubmitAction);
}

TEST_F(IssueTypePropSheetTest, AnUnknownTypeGivesAnEmptySheet)
{
    ASSERT_NE(Connect(), nullptr);
    // With no pages there is nothing to check or send, so OK closes the sheet normally. The failed
    // lookup is reported once, and the exact comparison below rules out further errors.
    EXPECT_EQ(wxID_OK, RunSheet(999,
                                [&](CIssueTypePropSheet* sheet)
                                {
                                    EXPECT_EQ(0, sheet->GetPageCount());
                                    sheet->DoOk();
                                }));
    EXPECT_EQ((std::vector<std::string>{"error: Failed to find issue type with ID '999'"}),
              Errors());
}

TEST_F(IssueTypePropSheetTest, CheckListTicksByIdInRowOrder)
{
    const uint32_t task = m_oModel.AddIssueType("Task", "T-$n");
    const uint32_t note = m_oModel.AddIssueType("Note", "N-$n");
    ASSERT_NE(Connect(), nullptr);
    auto* list = new CIssueTypesCheckListBox(m_pFrame, Proxy());
    list->Initialise();
    ASSERT_TRUE(list->IsFilled());
    ASSERT_EQ(3u, list->GetCount());
    struct TCase
    {
        std::vector<unsigned int> ids;
        std::vector<unsigned int> checked;
    } const cases[] = {
        {{note, m_nType, note}, {m_nType, note}},
        {{12345}, {}},
        {{task}, {task}},
        {{}, {}},
    };
    for (const TCase& c : cases)
    {
        VCM::CArray<unsigned int> ids;
        for (unsigned int id : c.ids)
            ids.Add(id);
        // Replaces the ticks instead of adding to them; the same control serves all the cases, so
        // leftovers would show in the next one.
        list->SetCheckedTypes(ids);
        VCM::CArray<unsigned int> checked;
        list->GetCheckedTypes(checked);
        std::vector<unsigned int> got;
        for (int i = 0; i < checked.GetCount(); ++i)
            got.push_back(checked[i]);
        EXPECT_EQ(c.checked, got);
    }
    list->Destroy();
    // Without a connection the list stays empty and is not filled.
    auto* offline = new CIssueTypesCheckListBox(m_pFrame, nullptr);
    offline->Initialise();
    EXPECT_FALSE(offline->IsFilled());
    EXPECT_EQ(0u, offline->GetCount());
    offline->Destroy();
}

TEST_F(IssueTypePropSheetTest, TheOpenersRunTheRegisteredWindows)
{
    // Registration comes first, because the openers are asked afterwards whether each window is
    // present and then run it.
    InstallIssueAdminWindows(VWX::Services());
    EXPECT_TRUE(CIssueAdminOpeners::HasActionWizard());
    EXPECT_TRUE(CIssueAdminOpeners::HasTypeSheet());
    EXPECT_TRUE(CIssueAdminOpeners::HasNewTypeWizard());
    ASSERT_NE(Connect(), nullptr);
    // This script has no sheet to compare with, as the opener creates it, so it picks the dialog
    // by its class.
    m_fScript = [](wxDialog* dialog)
    {
        if (auto* sheet = dynamic_cast<CIssueTypePropSheet*>(dialog))
            sheet->DoOk();
    };
    VRO::TIssueType written;
    // An OK without edits counts as success and fills the caller's record with the type as it
    // stands.
    EXPECT_TRUE(CIssueAdminOpeners::RunTypeSheet(nullptr, Proxy(), m_nType, written));
    EXPECT_EQ(VCM::CString(L"Bug"), written.Name);
    // From here each dialog is cancelled at once, and the openers must report that as false.
    m_fScript = [](wxDialog* dialog) { dialog->EndModal(wxID_CANCEL); };
    VRO::TIssueAction action;
    EXPECT_FALSE(CIssueAdminOpeners::RunActionWizard(nullptr, Proxy(), m_nType, 0, action));
    EXPECT_FALSE(CIssueAdminOpeners::RunNewTypeWizard(nullptr, Proxy()));
    m_fScript = nullptr;
}

} // namespace IssueTypePropSheetTests
} // namespace TARNIX::TEST
