// The policies grid, the policy set property sheet and the policy set nodes against the
// stateful test server, whose model is the oracle of every write: rows in table order, what
// adding, deleting and switching store, the pages per scope, the details texts, OK's refusals
// and the set the server holds, the columns, deletes and the once-only reconnect reminder.

#include "VWXAdminFixture.h"

#include "vcm/VCMProperties.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxadmin/VWXPoliciesGrid.h"
#include "vwxadmin/VWXPolicyPropSheet.h"
#include "vwxadmin/VWXPolicySetNodes.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>

#include <cstring>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;
using VDB::CPolicySet;
using VDB::TPolicyType;

// Checks the policies grid, the property sheet and the policy set nodes, each against what ends up
// stored. The grid test edits a set in memory without connecting; the sheet and node tests connect
// to the test server and read results back from its model. Wire and FromWire translate between a
// policy set and the bytes the model keeps, AddSet and Record use them in the two directions.
// Dialogs are handled by m_fScript, which must be set before the call that opens one, and
// questions are answered by m_nAnswer. Boxes gather until TakeBoxes empties them, so some calls
// just clear the way for the next comparison.
const char* const kReconnect =
    "Users will need to disconnect and reconnect for the policy changes to apply to the GUI "
    "client.";

// The first policies of a category with the value type (and boolean default) asked for.
std::vector<TPolicyType> PoliciesOf(VDB::TPolicyCategory category, VDB::TPolicyValueType kind,
                                    int boolDefault = -1)
{
    // Walks the policy table up to its POLICY_END entry, so the result is in table order. A
    // boolDefault of -1 accepts either default, 0 asks for false and 1 for true. The result can be
    // empty, which matters to callers that take its first element.
    std::vector<TPolicyType> types;
    for (const VDB::TPolicyTypeInfo* info = VDB::s_atPolicyTypeInfos;
         info->m_eType != VDB::POLICY_END; ++info)
        if (info->m_eCategory == category && info->m_eValueType == kind &&
            (boolDefault < 0 || info->m_bDefault == (boolDefault == 1)))
            types.push_back(info->m_eType);
    return types;
}

// Reads one column from top to bottom, one text for each row.
std::vector<std::string> Column(wxListCtrl* list, int column)
{
    std::vector<std::string> texts;
    for (long row = 0; row < list->GetItemCount(); ++row)
        texts.push_back(std::string(list->GetItemText(row, column).utf8_str()));
    return texts;
}

// Clears the selection on all rows first, then selects the given ones; an empty list therefore
// leaves nothing selected. The rows must exist, so a -1 from RowOf is no valid entry.
void SelectOnly(wxListCtrl* list, const std::vector<long>& rows)
{
    for (long row = 0; row < list->GetItemCount(); ++row)
        list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    for (long row : rows)
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// Finds the row by policy type and not by text, as the order of rows changes with additions and
// deletions. Returns -1 when the grid does not show the policy, which the tests use to prove a
// deletion.
long RowOf(CPoliciesGrid* grid, TPolicyType type)
{
    for (long row = 0; row < grid->GetItemCount(); ++row)
        if (grid->GetRowType(row) == type)
            return row;
    return -1;
}

// The property list of a set as the model stores it: its length (two bytes, big-endian),
// then its entries.
std::string Wire(const CPolicySet& set)
{
    // The length counts the entries without its own two bytes. A list of 260 bytes starts with 1
    // and 4, since 260 is 1 * 256 + 4.
    const VCM::CProperties& list = set.GetProperties();
    const size_t n = list.GetSize();
    std::string bytes(1, static_cast<char>(n >> 8));
    bytes += static_cast<char>(n & 0xff);
    // For an empty set the result is just the two length bytes, both zero, and no data pointer is
    // touched.
    if (n)
        bytes.append(reinterpret_cast<const char*>(list.GetData()), n);
    return bytes;
}

// The reverse of Wire. The size comes from the string itself and not from the length written in
// it: 6 bytes give a list of 4. Anything shorter than the two length bytes gives an empty set.
CPolicySet FromWire(const std::string& bytes)
{
    CPolicySet set;
    if (bytes.size() < 2)
        return set;
    const size_t n = bytes.size() - 2;
    // The buffer is given its size first and then filled through the pointer, so exactly n bytes
    // must be copied.
    unsigned char* out = set.GetProperties().GetBufferForWrite(n);
    if (n)
        std::memcpy(out, bytes.data() + 2, n);
    return set;
}

class PolicySetsTest : public CAdminTest
{
protected:
    // Stores a set in the model directly. Without policies it still writes the two zero length
    // bytes, so the stored text is not empty. Zero for repos, stream or user stands for all.
    uint32_t AddSet(const std::string& name, uint32_t repos, uint32_t stream, uint32_t user,
                    const CPolicySet& policies = CPolicySet())
    {
        TModelPolicySet set;
        set.m_strName = name;
        set.m_nRepos = repos;
        set.m_nStream = stream;
        set.m_nUser = user;
        set.m_strPolicies = Wire(policies);
        return m_oModel.AddPolicySet(set);
    }
    // Gets the policy sets node from the factory and refreshes it, so its children match the
    // server at the time of the call. Calling it again after a change is how the tests see the new
    // list.
    CPolicySetsNode& Listed()
    {
        CPolicySetsNodePtr node = m_pFactory->GetPolicySetsNode();
        EXPECT_TRUE(node.IsOk());
        node->Refresh(0, true, false);
        return *node.GetNode();
    }
    // Collects the children in list order. A child of another type would appear as a null pointer
    // and still count in the size.
    std::vector<CPolicySetNode*> Rows(CNode& node)
    {
        std::vector<CPolicySetNode*> rows;
        CNodePtr child;
        unsigned int pos = 0;
        for (bool more = node.GetFirstListChildItem(child, pos); more;
             more = node.GetNextListChildItem(child, pos))
            rows.push_back(dynamic_cast<CPolicySetNode*>(child.GetNode()));
        return rows;
    }
    // Rebuilds a set from the model, not from the client's nodes, so it shows what the server has
    // really stored. An unknown ID gives a default record, whose empty name then fails the
    // comparison.
    VRO::TPolicySet Record(uint32_t id)
    {
        const auto stored = m_oModel.FindPolicySet(id);
        VRO::TPolicySet set;
        if (!stored)
            return set;
        set.m_nID = stored->m_nID;
        set.m_nReposID = stored->m_nRepos;
        set.m_nStreamID = stored->m_nStream;
        set.m_nUserID = stored->m_nUser;
        set.m_strName = VCM::CString(wxString::FromUTF8(stored->m_strName));
        set.m_strDescription = VCM::CString(wxString::FromUTF8(stored->m_strDescription));
        set.m_oPolicies = FromWire(stored->m_strPolicies);
        return set;
    }
    // Lists all captions of the tree in one flat order, parents and children alike. That is why
    // "General" can occur twice, once below "All Policies" and once below "Extended Policies".
    static std::vector<std::string> PageCaptions(CPolicyPropSheet& sheet)
    {
        std::vector<std::string> captions;
        wxTreebook* book = sheet.GetTreebook();
        for (size_t i = 0; book && i < book->GetPageCount(); ++i)
            captions.push_back(std::string(book->GetPageText(i).utf8_str()));
        return captions;
    }
};

// Follows one grid through a chain of edits, so the later steps depend on the earlier ones: the
// policy disabled in the middle is the one that the properties dialog later finds false.
TEST_F(PolicySetsTest, GridKeepsTableOrderAndStoresWhatEachEditAsks)
{
    // A category with text policies and booleans of either default.
    VDB::TPolicyCategory category = VDB::POLICY_CAT_GENERAL;
    // Searches the table for a suitable category instead of naming one. There is no break, so the
    // last match is used. If none matches, the starting value stays, and the checks on the three
    // lists decide whether the test can go on.
    for (int one = 0; one < CPolicyPropSheet::N_CATEGORIES; ++one)
    {
        const auto cat = static_cast<VDB::TPolicyCategory>(one);
        if (!PoliciesOf(cat, VDB::POLICY_VALUE_STRING).empty() &&
            !PoliciesOf(cat, VDB::POLICY_VALUE_BOOL, 1).empty() &&
            !PoliciesOf(cat, VDB::POLICY_VALUE_BOOL, 0).empty())
            category = cat;
    }
    const auto trueBools = PoliciesOf(category, VDB::POLICY_VALUE_BOOL, 1);
    const auto falseBools = PoliciesOf(category, VDB::POLICY_VALUE_BOOL, 0);
    const auto texts = PoliciesOf(category, VDB::POLICY_VALUE_STRING);
    // The lists are indexed with [0] below, so an empty one must end the test here.
    ASSERT_FALSE(trueBools.empty());
    ASSERT_FALSE(falseBools.empty());
    ASSERT_FALSE(texts.empty());
    CPolicySet set;
    // Added out of table order, with a policy of another category the grid must not show.
    set.SetPolicy(texts[0], VCM::CString(L"kept"));
    // Two booleans are set to true, one against its default and one equal to it; both count as
    // held by the set and get a row.
    set.SetPolicy(falseBools[0], true);
    set.SetPolicy(trueBools[0], true);
    // The foreign policy comes from the stream category, unless that is the one under test; then a
    // general policy is used.
    set.SetPolicy(PoliciesOf(category == VDB::POLICY_CAT_STREAM ? VDB::POLICY_CAT_GENERAL
                                                                : VDB::POLICY_CAT_STREAM,
                             VDB::POLICY_VALUE_BOOL)[0],
                  true);
    // The frame is the parent and owns the window. The grid works on its own policies, which the
    // test reads back through GetPolicySet.
    auto* grid = new CPoliciesGrid(m_pFrame, wxSize(500, 300), set, category);
    // Three rows out of four policies set: the one from the other category is left out.
    ASSERT_EQ(grid->GetItemCount(), 3);
    // The strict comparison of neighbours rules out duplicates as well as a wrong order.
    for (long row = 1; row < grid->GetItemCount(); ++row)
        EXPECT_LT(grid->GetRowType(row - 1), grid->GetRowType(row));
    EXPECT_EQ(std::string(grid->GetItemText(RowOf(grid, texts[0]), 1).utf8_str()), "kept");

    // Adding: a boolean shows the opposite of its default; the dialog offers only what the set
    // lacks and refuses OK without a selection.
    m_fScript = [&](wxDialog* dialog)
    {
        auto* pick = dynamic_cast<CPolicySelectionDlg*>(dialog);
        ASSERT_NE(pick, nullptr);
        // Compares every name offered with the three policies already held, so none can be added
        // twice.
        for (const std::string& name : Column(pick->GetList(), 0))
            for (TPolicyType held : {texts[0], falseBools[0], trueBools[0]})
                EXPECT_NE(name, std::string(CPolicySet::GetPolicyTypeName(held).utf8_str()));
        // Nothing is selected yet, so this OK must leave the dialog open. Its message is collected
        // after DoNew returns.
        pick->DoOK();
        EXPECT_TRUE(pick->IsModal());
        // Takes the second boolean of each default, as the first ones are in the set already. The
        // size checks cover a category that has just one of a kind.
        std::vector<long> wanted;
        for (long row = 0; row < pick->GetList()->GetItemCount(); ++row)
        {
            const std::string name(pick->GetList()->GetItemText(row).utf8_str());
            if (trueBools.size() > 1 &&
                name == std::string(CPolicySet::GetPolicyTypeName(trueBools[1]).utf8_str()))
                wanted.push_back(row);
            if (falseBools.size() > 1 &&
                name == std::string(CPolicySet::GetPolicyTypeName(falseBools[1]).utf8_str()))
                wanted.push_back(row);
        }
        SelectOnly(pick->GetList(), wanted);
        Screenshot(dialog, "admin_policy_selection");
        EXPECT_EQ(CutShort(pick->GetList()), "");
        EXPECT_EQ(CutShort(dialog->FindWindow(wxID_OK)), "");
        EXPECT_EQ(CutShort(dialog->FindWindow(wxID_CANCEL)), "");
        pick->DoOK();
    };
    grid->DoNew();
    // One message for two presses of OK: the second, with a selection, went through silently.
    EXPECT_EQ(TakeBoxes(),
              std::vector<std::string>{"You must select the policies you want to add"});
    // Starts as true, so reading false below shows that GetPolicy really filled it in.
    bool value = true;
    if (trueBools.size() > 1)
    {
        ASSERT_TRUE(grid->GetPolicySet().GetPolicy(trueBools[1], value));
        // Its default is true, so adding it stores false: a policy added with its default value
        // would change nothing.
        EXPECT_FALSE(value);
        EXPECT_EQ(grid->GetItemText(RowOf(grid, trueBools[1]), 1), "False");
    }
    if (falseBools.size() > 1)
    {
        // The same rule the other way round: a default of false is stored as true.
        ASSERT_TRUE(grid->GetPolicySet().GetPolicy(falseBools[1], value));
        EXPECT_TRUE(value);
    }
    // The added rows must have been sorted in among the old ones and not put at the end.
    for (long row = 1; row < grid->GetItemCount(); ++row)
        EXPECT_LT(grid->GetRowType(row - 1), grid->GetRowType(row));

    // Disable touches booleans only.
    SelectOnly(grid, {RowOf(grid, texts[0]), RowOf(grid, falseBools[0])});
    // A text row is selected together with a boolean row, so one call shows both outcomes: the
    // text stays and the boolean turns false.
    grid->DoEnable(false);
    VCM::CString text;
    ASSERT_TRUE(grid->GetPolicySet().GetPolicy(texts[0], text));
    EXPECT_EQ(text, L"kept");
    ASSERT_TRUE(grid->GetPolicySet().GetPolicy(falseBools[0], value));
    EXPECT_FALSE(value);

    // A text policy deleted and added again has its default, not its old value.
    m_nAnswer = wxID_YES;
    // The answer Yes set above is for the question that DoDelete asks before it removes the row.
    SelectOnly(grid, {RowOf(grid, texts[0])});
    grid->DoDelete();
    EXPECT_EQ(RowOf(grid, texts[0]), -1);
    m_fScript = [&](wxDialog* dialog)
    {
        auto* pick = dynamic_cast<CPolicySelectionDlg*>(dialog);
        ASSERT_NE(pick, nullptr);
        // Finds the row by the policy's name, since the dialog's list has its own row numbers.
        for (long row = 0; row < pick->GetList()->GetItemCount(); ++row)
            if (pick->GetList()->GetItemText(row) ==
                CPolicySet::GetPolicyTypeName(texts[0]).wc_str())
                SelectOnly(pick->GetList(), {row});
        pick->DoOK();
    };
    grid->DoNew();
    ASSERT_TRUE(grid->GetPolicySet().GetPolicy(texts[0], text));
    EXPECT_EQ(text, CPolicySet::GetStringDefault(texts[0]));

    // Delete without a selection says so.
    SelectOnly(grid, {});
    // Drops the question left by the delete above, so the next comparison sees just the new
    // message.
    TakeBoxes();
    grid->DoDelete();
    EXPECT_EQ(TakeBoxes(),
              std::vector<std::string>{"You must select the policies you want to delete"});

    // Properties of a boolean that is false opens on Disable; Enable and OK make it true.
    SelectOnly(grid, {RowOf(grid, falseBools[0])});
    m_fScript = [&](wxDialog* dialog)
    {
        wxRadioButton* on = nullptr;
        wxRadioButton* off = nullptr;
        // The first radio button found goes to "on" and the next to "off": while "on" is still
        // null the expression picks it, afterwards it picks "off". This relies on Enable being
        // created before Disable.
        for (wxWindow* child : dialog->GetChildren())
            if (auto* radio = dynamic_cast<wxRadioButton*>(child))
                (on ? off : on) = radio;
        ASSERT_NE(off, nullptr);
        // False since the Disable step above, so the dialog must open on the second button.
        EXPECT_TRUE(off->GetValue());
        Screenshot(dialog, "admin_policy_setting");
        EXPECT_EQ(CutShort(dialog), "");
        // Setting one button of the group clears the other; the result counts once OK is pressed.
        on->SetValue(true);
        PressOK(dialog);
    };
    grid->DoProperties();
    ASSERT_TRUE(grid->GetPolicySet().GetPolicy(falseBools[0], value));
    EXPECT_TRUE(value);
    EXPECT_EQ(grid->GetItemText(RowOf(grid, falseBools[0]), 1), "True");

    // The pop-up menu's rows: New, Enable, Disable, then Cut, Copy, Paste, Properties, Delete.
    std::unique_ptr<wxMenu> menu(grid->MakeMenu());
    // Separators are left out. The check below looks for five commands and does not depend on
    // their order.
    std::vector<int> ids;
    for (wxMenuItem* item : menu->GetMenuItems())
        if (!item->IsSeparator())
            ids.push_back(item->GetId());
    // The menu IDs come from different enumerations; the casts give the list one common type.
    for (int id :
         {static_cast<int>(CMENU_NEW), CPoliciesGrid::CMD_ENABLE, CPoliciesGrid::CMD_DISABLE,
          static_cast<int>(CMENU_PROPERTIES), static_cast<int>(CMENU_DELETE)})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    // The frame outlives this test's body, so the child window is removed here and not left for
    // the frame.
    grid->Destroy();
}

TEST_F(PolicySetsTest, SheetShowsThePagesOfItsScopeAndResolvesItsTexts)
{
    const uint32_t repos = m_oModel.AddRepos("Main");
    const uint32_t group = m_oModel.AddGroup("devs");
    ASSERT_NE(Connect(), nullptr);
    // Each case gives a repository and a user ID, the captions expected for that scope and the two
    // texts on the details page. Zero means all and shows an empty text. A repository drops
    // "Administration" and "Setup", a user or group drops "Setup" and "Stream", and both together
    // drop all three.
    const struct
    {
        uint32_t m_nRepos, m_nUser;
        std::vector<std::string> m_aPages;
        const char* m_pszRepos;
        const char* m_pszUser;
    } cases[] = {
        {0,
         0,
         {"Policyset Details", "All Policies", "General", "Administration", "Repository Admin",
          "Setup", "Stream", "Extended Policies", "General", "Issue Management", "Task Management"},
         "",
         ""},
        {repos,
         0,
         {"Policyset Details", "All Policies", "General", "Repository Admin", "Stream",
          "Extended Policies", "General", "Issue Management", "Task Management"},
         "Main",
         ""},
        {0,
         group,
         {"Policyset Details", "All Policies", "General", "Administration", "Repository Admin",
          "Extended Policies", "General", "Issue Management", "Task Management"},
         "",
         "devs [Group]"},
        {repos,
         7,
         {"Policyset Details", "All Policies", "General", "Repository Admin", "Extended Policies",
          "General", "Issue Management", "Task Management"},
         "Main",
         "alice"},
        {999,
         9999,
         {"Policyset Details", "All Policies", "General", "Repository Admin", "Extended Policies",
          "General", "Issue Management", "Task Management"},
         "[UNKNOWN]",
         "[UNKNOWN]"},
    };
    // Counts over all cases, not per sheet, so that pictures are limited to the first twelve pages
    // shown.
    int shot = 0;
    for (const auto& one : cases)
    {
        // Names the case in any failure, for example "Main/alice".
        SCOPED_TRACE(one.m_pszRepos + std::string("/") + one.m_pszUser);
        // The record is made up here and is not in the model; the sheet takes its scope from the
        // fields and looks the names up by ID. The last case uses the IDs 999 and 9999, which
        // belong to nothing, and must show "[UNKNOWN]" twice.
        VRO::TPolicySet set;
        set.m_nID = 1;
        set.m_nReposID = one.m_nRepos;
        set.m_nUserID = one.m_nUser;
        set.m_strName = L"Scoped";
        CPolicyPropSheet sheet(m_pFrame, m_pFactory->GetConnection(), set);
        EXPECT_EQ(PageCaptions(sheet), one.m_aPages);
        CPolicyPropSheetGenPg* details = sheet.GetDetailsPage();
        std::vector<std::string> labels;
        // The labels are taken in the order they were created: the second is the repository's name
        // and the sixth the user's. Adding a label before them on the page moves these indices.
        for (wxWindow* child : details->GetChildren())
            if (auto* label = dynamic_cast<wxStaticText*>(child))
                labels.push_back(std::string(label->GetLabel().utf8_str()));
        // At least six labels are needed because index 5 is read below.
        ASSERT_GE(labels.size(), 6u);
        EXPECT_EQ(labels[1], one.m_pszRepos);
        EXPECT_EQ(labels[5], one.m_pszUser);
        if (one.m_nRepos == 0 && one.m_nUser == 0)
        {
            // The default set: every policy listed, Add and Delete disabled.
            for (int category = 0; category < CPolicyPropSheet::N_CATEGORIES; ++category)
            {
                // The default set has a page for each category, so none of these may be null.
                CPolicyPropSheetPoliciesPg* page = sheet.GetCategoryPage(category);
                ASSERT_NE(page, nullptr);
                // Counts the table's entries for this category by adding 1 for each match. The set
                // passed in holds no policies, so rows can equal this number only if the sheet
                // lists the missing ones too.
                int expected = 0;
                for (const VDB::TPolicyTypeInfo* info = VDB::s_atPolicyTypeInfos;
                     info->m_eType != VDB::POLICY_END; ++info)
                    expected += info->m_eCategory == static_cast<unsigned>(category);
                EXPECT_EQ(page->GetGrid()->GetItemCount(), expected) << category;
                // Sends the update event by hand, as the menu would when it opens. A new event is
                // enabled by default, so a false afterwards comes from the page's handler.
                wxUpdateUIEvent update(CMENU_NEW);
                page->ProcessWindowEvent(update);
                EXPECT_FALSE(update.GetEnabled());
            }
        }
        m_fScript = [&](wxDialog* dialog)
        {
            auto& shown = *static_cast<CPolicyPropSheet*>(dialog);
            for (int i = 0; i < shown.GetPageCount(); ++i)
            {
                // The page has to be selected before its picture is taken and its texts are
                // measured.
                shown.SetSelectedPage(shown.GetPage(i));
                if (shot++ < 12)
                {
                    Screenshot(&shown, "admin_policy_sheet_" + std::to_string(shot));
                    EXPECT_EQ(CutShort(shown.GetPage(i)), "");
                }
            }
            // Ends the sheet without OK, so nothing is written and the call below returns
            // wxID_CANCEL.
            dialog->EndModal(wxID_CANCEL);
        };
        EXPECT_EQ(sheet.RunPropertySheet(), wxID_CANCEL);
    }
}

// Goes through two refusals and a success in one open sheet, which shows that the edits survive a
// refusal. Two policies without a page on this sheet are there to see whether they survive the
// write.
TEST_F(PolicySetsTest, SheetOkWritesTheSetKeepsUnshownPoliciesAndStaysOpenOnRefusals)
{
    const uint32_t repos = m_oModel.AddRepos("Main");
    const auto admin = PoliciesOf(VDB::POLICY_CAT_ADMINISTRATION, VDB::POLICY_VALUE_BOOL);
    const auto hidden = PoliciesOf(VDB::POLICY_CAT_HIDDEN, VDB::POLICY_VALUE_BOOL);
    const auto general = PoliciesOf(VDB::POLICY_CAT_GENERAL, VDB::POLICY_VALUE_BOOL);
    CPolicySet stored;
    stored.SetPolicy(admin[0], true);  // no page on a repository's set: written elsewhere
    stored.SetPolicy(hidden[0], true); // no page ever
    stored.SetPolicy(general[0], true);
    const uint32_t id = AddSet("Repo set", repos, 0, 0, stored);
    ASSERT_NE(Connect(), nullptr);
    // Kept for EditSet below; the model is asked by ID, so it does not depend on these nodes.
    std::vector<CPolicySetNode*> rows = Rows(Listed());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->GetListColTxt(CPolicySetNode::N_REPOS_COL), L"Main");

    int round = 0;
    m_fScript = [&](wxDialog* dialog)
    {
        auto* sheet = static_cast<CPolicyPropSheet*>(dialog);
        // The fields are found by their resource names, so renaming them there breaks this lookup
        // and the asserts below stop the script.
        auto* name = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID("edtPolicysetName")));
        auto* description =
            dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID("edtPolicysetDescription")));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(description, nullptr);
        // An empty name is refused and nothing is sent.
        name->ChangeValue(wxString());
        PressOK(dialog);
        EXPECT_TRUE(dialog->IsModal());
        EXPECT_EQ(TakeBoxes(),
                  std::vector<std::string>{"You must specify a name for the policyset."});
        // A refusal for missing rights keeps the sheet open with the edits.
        name->ChangeValue(L"Renamed");
        // ChangeValue sends no event, so the sheet has to read the fields at OK. The line break
        // and the tab must come back unchanged from the server.
        description->ChangeValue(L"line one\n\tline two");
        CPoliciesGrid* grid = sheet->GetCategoryPage(VDB::POLICY_CAT_GENERAL)->GetGrid();
        SelectOnly(grid, {RowOf(grid, general[0])});
        // Changes a policy as well as the texts, so that the refused write carries both kinds of
        // edit.
        grid->DoEnable(false);
        // The server answers one matching message with this result. Code 2 is the update and
        // result 4 leads to the text about missing rights.
        TPeerFault fault;
        fault.m_nType = 26; // the policy-set list
        fault.m_nCode = 2;
        fault.m_nResult = 4;
        m_oServer.AddFault(fault);
        PressOK(dialog);
        EXPECT_TRUE(dialog->IsModal());
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{
                                   "Unable to update policyset due to insufficient access "
                                   "rights.\nPlease ask the policy administrator to enable the "
                                   "'Policy Admin' policy.\n"});
        // The refused write has left the old name in the model.
        EXPECT_EQ(m_oModel.FindPolicySet(id)->m_strName, "Repo set");
        ++round;
        // The fault is used up by now, so the same edits are sent again, with no new input, and
        // are accepted.
        PressOK(dialog);
        EXPECT_FALSE(dialog->IsModal());
    };
    // Answers the reminder that follows the successful write.
    m_nAnswer = wxID_OK;
    EXPECT_TRUE(rows[0]->EditSet());
    // One pass of the script proves that the sheet stayed open through both refusals and was not
    // opened anew.
    EXPECT_EQ(round, 1);
    const VRO::TPolicySet written = Record(id);
    EXPECT_EQ(written.m_strName, L"Renamed");
    EXPECT_EQ(written.m_strDescription, L"line one\n\tline two");
    // Set to the opposite of the expected value before each read, so a read that leaves it
    // untouched cannot pass.
    bool value = true;
    ASSERT_TRUE(written.m_oPolicies.GetPolicy(general[0], value));
    EXPECT_FALSE(value);
    value = false;
    // Neither this policy nor the hidden one had a page, so they are still there only if the sheet
    // writes back the set it was given with its changes, and not just what its pages show.
    EXPECT_TRUE(written.m_oPolicies.GetPolicy(admin[0], value) && value);
    value = false;
    EXPECT_TRUE(written.m_oPolicies.GetPolicy(hidden[0], value) && value);
    // The reminder once per connection, whichever command comes first.
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{kReconnect});
    // A second edit with plain OK on the same connection succeeds without another reminder.
    m_fScript = [&](wxDialog* dialog) { PressOK(dialog); };
    EXPECT_TRUE(Rows(Listed())[0]->EditSet());
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

TEST_F(PolicySetsTest, NodesShowColumnsKeepIdentityAndDeleteOnTheServer)
{
    const uint32_t repos = m_oModel.AddRepos("Main");
    const uint32_t stream = m_oModel.AddStream(repos, "Main/dev");
    const uint32_t group = m_oModel.AddGroup("devs");
    // The set for everyone is added first and is expected as the first row. It is the one that
    // cannot be deleted.
    const uint32_t defaults = AddSet("Default", 0, 0, 0);
    const uint32_t scoped = AddSet("Devs on dev", repos, stream, group);
    ASSERT_NE(Connect(), nullptr);
    CPolicySetsNode& sets = Listed();
    EXPECT_EQ(sets.GetTitle(), L"Policy Admin");
    EXPECT_EQ(sets.GetListColCount(), 4);
    EXPECT_EQ(sets.GetListColHeader(0), L"Name");
    EXPECT_EQ(sets.GetListColHeader(3), L"Repository");
    // There are four columns, 0 to 3, so index 4 lies just past the end and must give an empty
    // text.
    EXPECT_EQ(sets.GetListColHeader(4), L"");
    std::vector<CPolicySetNode*> rows = Rows(sets);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->GetPolicySetID(), defaults);
    // All three scope columns are empty, because zero for user, stream and repository means no
    // limit.
    for (int col = 1; col < 4; ++col)
        EXPECT_EQ(rows[0]->GetListColTxt(col), L"");
    // The default set refuses the delete command, while the set limited to a group and a stream
    // allows it.
    EXPECT_FALSE(rows[0]->OnListUpdateUI(CMENU_DELETE));
    EXPECT_TRUE(rows[1]->OnListUpdateUI(CMENU_DELETE));
    // The stored user field is just a number; the column adds "[Group]" when it belongs to a
    // group.
    EXPECT_EQ(rows[1]->GetListColTxt(CPolicySetNode::N_USER_COL), L"devs [Group]");
    EXPECT_EQ(rows[1]->GetListColTxt(CPolicySetNode::N_STREAM_COL), L"Main/dev");
    EXPECT_EQ(rows[1]->GetListColTxt(CPolicySetNode::N_REPOS_COL), L"Main");

    // A refresh keeps the nodes.
    EXPECT_EQ(Rows(Listed()), rows);

    // No leaves the set; a refusal says why and keeps it; Yes deletes it.
    m_nAnswer = wxID_NO;
    // The answer No makes DeleteSet return false before anything is removed.
    EXPECT_FALSE(rows[1]->DeleteSet());
    EXPECT_TRUE(m_oModel.FindPolicySet(scoped));
    // Drops the question asked just now, so the next list starts with the one from the refused
    // delete.
    TakeBoxes();
    // This time code 3, the delete, is refused once with the same result as the update in the
    // sheet test.
    TPeerFault fault;
    fault.m_nType = 26; // the policy-set list
    fault.m_nCode = 3;
    fault.m_nResult = 4;
    m_oServer.AddFault(fault);
    m_nAnswer = wxID_YES;
    EXPECT_FALSE(rows[1]->DeleteSet());
    // The question and the refusal, but no reminder: nothing was changed.
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{
                               "Are you sure you want to delete the selected policyset?",
                               "Unable to delete policyset due to insufficient access rights.\n"
                               "Please ask the policy administrator to enable the 'Policy "
                               "Admin' policy.\n"}));
    // The same node is used again after the refusal, so it must still be valid and listed. The
    // fault is gone, and the delete reaches the model.
    EXPECT_TRUE(rows[1]->DeleteSet());
    EXPECT_FALSE(m_oModel.FindPolicySet(scoped));
    // The first change on this connection that succeeded, so the reminder follows the question
    // here.
    EXPECT_EQ(TakeBoxes(),
              (std::vector<std::string>{"Are you sure you want to delete the selected policyset?",
                                        kReconnect}));
    // After a new refresh just the default set remains.
    EXPECT_EQ(Rows(Listed()).size(), 1u);
}

} // namespace
} // namespace TARNIX::TEST
