// List filters: which children a text lets through on one column or all, the drop-down of
// columns, the life of a filter whose node goes away, and the filtered child walk.

#include "vwx/VWXTestNodes.h"
#include "vwx/views/VWXFilterChangesetObject.h"

#include <gtest/gtest.h>

#include <wx/menu.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CFilterCommonObject;
using VWX::CNodePtr;

class FilterTest : public CNodeTest
{
};

TEST_F(FilterTest, TextsMatchAnywhereAndPatternsWhole)
{
    struct TCase
    {
        const wchar_t* filter;
        const wchar_t* text;
        bool match;
    };
    const TCase cases[] = {
        {L"main", L"Mainline", true},
        {L"main", L".main", false}, // a text starting with a dot never matches
        {L"*", L".profile", false},
        {L"*", L"", false}, // an empty text matches only an empty pattern
        {L"MAIN", L"the main stream", true},
        {L"ma?n", L"Main", true},
        {L"ma?n", L"Mainline", false},
        {L"ma*", L"Mainline", true},
        {L"*line", L"Mainline", true},
        {L"v[1]", L"release v[1] final", false}, // brackets make a pattern, matched whole
        {L"v[1]", L"V[1]", true},                // and stand for themselves
        {L"v[1]", L"v1", false},
        {L"{x}", L"a{x}b", false},
        {L"{x}", L"{X}", true},
        {L"\\[x]", L"a[x]b", true}, // an escaped bracket is plain text
        {L"\\*", L"a*b", true},     // plain text: the backslash is literal
        {L"a\\*b*", L"a*bc", true}, // a pattern: the escaped star is literal
        {L"a\\*b*", L"axbc", false},
        {L"main", L"", false},
        {L"x", L"\u00c4x\u00d6", true},
        {L"\u00e4", L"\u00c4rger", true}, // case ignored beyond ASCII
    };
    for (const TCase& test : cases)
        EXPECT_EQ(CFilterCommonObject::MatchFilter(test.filter, test.text), test.match)
            << VCM::CString(test.filter) << " ~ " << VCM::CString(test.text);
}

TEST_F(FilterTest, SelectionPicksTheColumnAndTheMenuOffersThem)
{
    CTestNode* list = m_pFactory->Make(L"list");
    list->m_aColumns = {L"", L"", L""};
    list->m_aHeaders = {L"Name", L"Stream", L"Owner"};
    CTestNode* a = m_pFactory->Make(L"a");
    a->m_aColumns = {L"alpha", L"Mainline", L"ann"};
    CTestNode* b = m_pFactory->Make(L"b");
    b->m_aColumns = {L"beta", L"dev", L"main-man"};
    list->m_aScript = {a, b};

    EXPECT_EQ(m_pFactory->Make(L"leaf")->GetFilterObject(VWX::CPerspectivePtr()), nullptr);
    VWX::CFilterObject* filter = list->GetFilterObject(VWX::CPerspectivePtr());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(list->GetFilterObject(VWX::CPerspectivePtr()), filter);
    EXPECT_EQ(filter->GetSelection(), VWX::FILTER_ALL);
    EXPECT_EQ(filter->GetDisplayString(), L"Filter 'All'");

    m_pNodeFrame->m_aEvents.clear();
    filter->SetFilterString(L"main");
    EXPECT_EQ(m_pNodeFrame->DirtyCount(list->GetID()), 1);
    EXPECT_TRUE(filter->IncludeChild(CNodePtr(a)));
    EXPECT_TRUE(filter->IncludeChild(CNodePtr(b)));
    filter->SetSelection(2, L"Stream"); // column 1
    EXPECT_EQ(filter->GetDisplayString(), L"Filter 'Stream'");
    EXPECT_TRUE(filter->IncludeChild(CNodePtr(a)));
    EXPECT_FALSE(filter->IncludeChild(CNodePtr(b)));

    // The filtered walk applies it only for the window that took the filter.
    filter->SetWindowID(77);
    std::vector<CNodePtr> seen;
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = list->GetFirstFilteredListChildItem(child, pos, 77); more;
         more = list->GetNextFilteredListChildItem(child, pos, 77))
        seen.push_back(child);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0] == CNodePtr(a));
    EXPECT_TRUE(list->GetFirstFilteredListChildItem(child, pos, 5));
    EXPECT_TRUE(child == CNodePtr(a));
    EXPECT_TRUE(list->GetNextFilteredListChildItem(child, pos, 5));

    std::unique_ptr<wxMenu> menu(filter->GetMenu());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->GetMenuItemCount(), 4u);
    EXPECT_EQ(menu->FindItem(1)->GetItemLabelText(), L"Name");
    EXPECT_EQ(menu->FindItem(3)->GetHelp(), L"Filter on the 'Owner' Column");
    EXPECT_TRUE(menu->FindItem(2)->IsChecked());
    EXPECT_EQ(menu->FindItem(VWX::FILTER_ALL)->GetItemLabelText(), L"All");

    // 25 columns offer 19 and All; one column offers none.
    list->m_aColumns.assign(25, L"");
    menu.reset(filter->GetMenu());
    EXPECT_EQ(menu->GetMenuItemCount(), 20u);
    list->m_aColumns.assign(1, L"");
    EXPECT_EQ(filter->GetMenu(), nullptr);
}

TEST_F(FilterTest, AFilterOutlivesItsNodeSafely)
{
    CTestNode* list = m_pFactory->Make(L"list");
    list->SetAlwaysEnableFilter(true);
    VWX::CFilterObject* filter = list->GetFilterObject(VWX::CPerspectivePtr());
    ASSERT_NE(filter, nullptr);
    filter->AttachFilterbar();
    m_pFactory->RemoveNode(list);
    EXPECT_FALSE(filter->GetNode().IsOk());
    filter->SetFilterString(L"x"); // only stored
    EXPECT_EQ(filter->GetFilterString(), L"x");
    EXPECT_EQ(filter->GetMenu(), nullptr);
    EXPECT_TRUE(filter->IncludeChild(CNodePtr()));
    filter->DetachFilterbar(); // the last holder: the filter frees itself

    // Without a bar, a filter goes with its node (the sanitizers see a leak or a double free).
    CTestNode* other = m_pFactory->Make(L"other");
    other->SetAlwaysEnableFilter(true);
    ASSERT_NE(other->GetFilterObject(VWX::CPerspectivePtr()), nullptr);
    m_pFactory->RemoveNode(other);
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{

using VWX::CNodePtr;

// A changeset node with its description, a project item with its two fields, and an
// all-changesets list that records the text it would send.
class CChangesetTestNode : public CTestNode, public VWX::IChangesetDescription
{
public:
    CChangesetTestNode(CTestNodeFactory* f, const wchar_t* title, const wchar_t* description)
        : CTestNode(f, title, VWX::NODE_CHANGESET), m_strDescription(description)
    {
        m_aColumns = {title};
    }
    VCM::CString GetFullDescription() override { return m_strDescription; }
    VCM::CString m_strDescription;
};

class CTaskTestNode : public CTestNode, public VWX::IProjectItemText
{
public:
    CTaskTestNode(CTestNodeFactory* f, const wchar_t* name, const wchar_t* description)
        : CTestNode(f, name, VWX::NODE_STREAM_TYPE), m_strName(name), m_strText(description)
    {
        m_aColumns = {name};
    }
    VCM::CString GetItemName() override { return m_strName; }
    VCM::CString GetItemDescription() override { return m_strText; }
    VCM::CString m_strName, m_strText;
};

class CAllChangesetsTestNode : public CTestNode, public VWX::IServerFilteredList
{
public:
    explicit CAllChangesetsTestNode(CTestNodeFactory* f)
        : CTestNode(f, L"all", VWX::NODE_ARCHIVED_CHANGESETS_ALL)
    {
    }
    void SetServerFilterString(const VCM::CString& text) override { m_aSent.push_back(text); }
    std::vector<VCM::CString> m_aSent;
};

std::string MenuIds(wxMenu* menu)
{
    std::string ids;
    for (wxMenuItem* item : menu->GetMenuItems())
        ids += std::to_string(item->GetId()) + (item->IsChecked() ? "* " : " ");
    delete menu;
    return ids;
}

class WidenedFilterTest : public CNodeTest
{
protected:
    template <class T, class... A>
    T* Make(A... args)
    {
        T* node = new T(m_pFactory.get(), args...);
        m_pFactory->Adopt(node);
        return node;
    }
};

TEST_F(WidenedFilterTest, FullDescriptionTakesOnlyChangesetsByTheirWholeText)
{
    CTestNode* list = m_pFactory->Make(L"changesets");
    list->m_aColumns = {L""};
    list->m_aHeaders = {L"Comment"};
    auto* fix = Make<CChangesetTestNode>(L"42", L"Fix the parser\nfor long lines");
    auto* other = Make<CChangesetTestNode>(L"43", L"Tidy up");
    CTestNode* placeholder = m_pFactory->Make(L"parser", VWX::NODE_STREAM_PLACEHOLDER);
    placeholder->m_aColumns = {L"parser"};
    VWX::CFilterChangesetObject filter{VWX::CPerspectivePtr(), CNodePtr(list)};
    filter.Initialise();
    // One column still gives a menu: the column, All, Full Description.
    EXPECT_EQ(MenuIds(filter.GetMenu()), "1 20* 21 ");

    filter.SetSelection(VWX::FILTER_EXTRA, L"Full Description");
    filter.SetFilterString(L"long lines");
    EXPECT_TRUE(filter.IncludeChild(CNodePtr(fix)));
    EXPECT_FALSE(filter.IncludeChild(CNodePtr(other)));
    filter.SetFilterString(L"parser");
    EXPECT_FALSE(filter.IncludeChild(CNodePtr(placeholder))); // not a changeset
    EXPECT_TRUE(filter.IncludeChild(CNodePtr(fix)));
    // Other selections are the common filter over the columns.
    filter.SetSelection(VWX::FILTER_ALL, L"All");
    EXPECT_TRUE(filter.IncludeChild(CNodePtr(placeholder)));
    EXPECT_FALSE(filter.IncludeChild(CNodePtr(fix)));
}

TEST_F(WidenedFilterTest, AllFieldsTakesOnlyProjectItemsByNameAndDescription)
{
    CTestNode* list = m_pFactory->Make(L"items");
    list->m_aColumns = {L""};
    auto* task = Make<CTaskTestNode>(L"Login page", L"needs review");
    CTestNode* folder = m_pFactory->Make(L"Login page");
    folder->m_aColumns = {L"Login page"};
    VWX::CFilterTaskObject filter{VWX::CPerspectivePtr(), CNodePtr(list)};
    filter.Initialise();
    filter.SetSelection(VWX::FILTER_EXTRA, L"All Fields");
    EXPECT_EQ(MenuIds(filter.GetMenu()), "1 20 21* ");
    filter.SetFilterString(L"page needs");
    EXPECT_TRUE(filter.IncludeChild(CNodePtr(task))); // across the two fields
    EXPECT_FALSE(filter.IncludeChild(CNodePtr(folder)));
    filter.SetFilterString(L"review");
    EXPECT_TRUE(filter.IncludeChild(CNodePtr(task)));
}

TEST_F(WidenedFilterTest, AllChangesetsSendsTheTextToItsNodeAndKeepsNoneItself)
{
    auto* all = Make<CAllChangesetsTestNode>();
    m_pNodeFrame->m_bDefer = true;
    auto* filter = new VWX::CFilterChangesetAllObject(VWX::CPerspectivePtr(), CNodePtr(all));
    filter->Initialise();
    filter->AttachFilterbar();
    filter->SetFilterString(L"O'Brien\" OR 1=1");
    ASSERT_EQ(all->m_aSent.size(), 1u);
    EXPECT_EQ(all->m_aSent[0], L"O'Brien\" OR 1=1"); // handed on whole, as a value
    EXPECT_TRUE(filter->GetFilterString().IsEmpty());
    EXPECT_TRUE(filter->IncludeChild(CNodePtr(m_pFactory->Make(L"any"))));
    EXPECT_EQ(std::count(m_pNodeFrame->m_aEvents.begin(), m_pNodeFrame->m_aEvents.end(),
                         "queue " + std::to_string(all->GetID())),
              1);
    // Its node gone, the filter bar can still type into it.
    filter->DetachFromNode();
    filter->SetFilterString(L"late");
    EXPECT_EQ(all->m_aSent.size(), 1u);
    filter->DetachFilterbar(); // the last holder: the filter frees itself

    // Another kind of node is not taken.
    VWX::CFilterChangesetAllObject wrong(VWX::CPerspectivePtr(), CNodePtr(m_pFactory->Make(L"x")));
    EXPECT_FALSE(wrong.GetNode().IsOk());
}

} // namespace
} // namespace TARNIX::TEST
