// What the user does to the administration windows while the server holds the answer their
// wait waits for: the file type sheet's OK, the repository wizard's Finish, the file type's
// Delete command and the File Types listing, each with every gesture of the wait table
// (VWXWaitTestSupport.h).

#include "VWXAdminFixture.h"

#include "vwx/VWXWaitTestSupport.h"
#include "vwxadmin/VWXMIMENodes.h"
#include "vwxadmin/VWXReposWizard.h"

#include <wx/textctrl.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

constexpr uint8_t kFileTypes = 28; // the file type list's object type

class AdminWaitTableTest : public CAdminTest
{
protected:
    CMIMEAdminNode& Listed()
    {
        CMIMEAdminNodePtr node = m_pFactory->GetMIMEAdminNode();
        EXPECT_TRUE(node.IsOk());
        node->Refresh(0, true, false);
        return *node.GetNode();
    }
    CMIMENode* Row(CMIMEAdminNode& admin, const std::string& type)
    {
        CNodePtr child;
        unsigned int pos = 0;
        for (bool more = admin.GetFirstListChildItem(child, pos); more;
             more = admin.GetNextListChildItem(child, pos))
            if (auto* row = dynamic_cast<CMIMENode*>(child.GetNode());
                row && std::string(row->GetRecord().Type.utf8_str()) == type)
                return row;
        return nullptr;
    }
    std::function<void()> Hold(uint8_t type, uint16_t code)
    {
        return [this, type, code]
        {
            TPeerFault hold;
            hold.m_eAction = TPeerFault::HOLD;
            hold.m_nType = type;
            hold.m_nCode = code;
            m_oServer.AddFault(hold);
        };
    }
};

TEST_F(AdminWaitTableTest, WhatTheUserDoesDuringAWaitEndsItOnceAsChosen)
{
    ASSERT_NE(Connect(), nullptr);
    m_nAnswer = wxID_YES;
    wxWeakRef<wxWindow> window; // the running window
    int made = 0;               // file types and repositories made, for unique names
    const auto next = [&made](const char* prefix) { return prefix + std::to_string(++made); };
    using G = TGesture;
    const std::vector<std::pair<G, int>> onDialogs = {
        {G::CANCEL, 0}, {G::SECOND_OK, 1}, {G::ESCAPE, 0}, {G::CLOSE, 0}, {G::COMMAND, 1}};
    const std::vector<TWaitCase> cases = {
        {"the file type sheet's OK", Hold(kFileTypes, 2),
         [&]
         {
             const std::string type = next("text/x-sheet");
             AddType(type, "*.s");
             CMIMENode* row = Row(Listed(), type);
             if (!row)
                 return -1;
             m_fScript = [&](wxDialog* dialog)
             {
                 window = dialog;
                 PressOK(dialog);
             };
             const bool ok = row->EditType();
             m_fScript = nullptr;
             return ok ? 1 : 0;
         },
         [&] { return window.get(); }, onDialogs, [&] { TakeBoxes(); }},
        {"the repository wizard's Finish", Hold(0, 5),
         [&]
         {
             const std::string name = next("Made");
             m_fScript = [&, name](wxDialog* dialog)
             {
                 window = dialog;
                 auto* wizard = static_cast<CWizardRepos*>(dialog);
                 auto* edit = dynamic_cast<wxTextCtrl*>(
                     wizard->GetCurrentPage()->FindWindowByName(L"edtReposName"));
                 ASSERT_NE(edit, nullptr);
                 edit->ChangeValue(wxString::FromUTF8(name));
                 wizard->DoFinish();
             };
             CWizardRepos wizard(m_pFrame, m_pFactory->GetConnection());
             const bool ok = wizard.Run();
             m_fScript = nullptr;
             return ok ? 1 : 0;
         },
         [&] { return window.get(); }, onDialogs, [&] { TakeBoxes(); }},
        {"a file type's Delete",
         Hold(kFileTypes, 1),
         [&]
         {
             const std::string type = next("text/x-delete");
             AddType(type, "*.d");
             CMIMENode* row = Row(Listed(), type);
             return row ? (row->DeleteType() ? 1 : 0) : -1;
         },
         [&]() -> wxWindow* { return m_pFrame; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         [&] { TakeBoxes(); }},
        {"the File Types listing",
         nullptr,
         [&]
         {
             // A type the server has and the list has not read yet: there after a listing
             // that ran to its end, not after a cancelled one.
             CMIMEAdminNode& admin = Listed();
             const size_t before = admin.GetChildCount();
             AddType(next("text/x-list"), "*.l");
             Hold(kFileTypes, 3)();
             admin.Refresh(0, true, false);
             return int(admin.GetChildCount() - before);
         },
         [&]() -> wxWindow* { return m_pFrame; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         [&] { TakeBoxes(); }},
    };
    RunWaitTable(m_oServer, m_oClock, cases);
}

} // namespace
} // namespace TARNIX::TEST
