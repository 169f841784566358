// The sorting list control's header clicks, the changeset items a check list hands on, and
// the main window's check-box image list.

#include "vwx/VWXTestNodes.h"
#include "vwx/views/VWXFilterObject.h"
#include "vwx/views/VWXListCtrlBase.h"
#include "vwx/views/VWXListView.h"

#include <gtest/gtest.h>

#include <wx/imaglist.h>
#include <wx/sizer.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CNodePtr;

// Sorts its rows by item data, by the sign of the reverse flag; records the calls.
class CNumberList : public VWX::CListCtrl
{
public:
    using CListCtrl::CListCtrl;
    int CompareItems(long a, long b) override
    {
        // The count lets a test tell that a click ran no sort at all, which unchanged rows alone
        // would not show.
        ++m_nCompares;
        // Only the sign orders the rows: for 1 and 3 the forward result is -2, the reverse one 2.
        return IsSortReverse() ? static_cast<int>(b - a) : static_cast<int>(a - b);
    }
    int m_nCompares = 0;
};

class ListCtrlTest : public CNodeTest
{
};

// Keeps the order of the items, so a comparison with the result also checks the row order.
std::vector<unsigned int> Numbers(const VCM::CArray<unsigned int>& items)
{
    std::vector<unsigned int> out;
    for (int i = 0; i < items.GetSize(); ++i)
        out.push_back(items[i]);
    return out;
}

TEST_F(ListCtrlTest, HeaderClicksSortForwardThenBackwardAndAnotherColumnForward)
{
    // A list on the stack must go before its parent frame, since a wxWidgets window deletes the
    // children it still has.
    CNumberList list(m_pNodeFrame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    list.InsertColumn(0, L"A");
    list.InsertColumn(1, L"B");
    // Text and item data hold the same number. The comparison sees only the data and rows() reads
    // only the text, so a right result shows that both moved together.
    for (long value : {3L, 1L, 2L})
        list.SetItemData(list.InsertItem(list.GetItemCount(), std::to_wstring(value)), value);
    auto rows = [&]
    {
        std::string out;
        for (long i = 0; i < list.GetItemCount(); ++i)
            out += list.GetItemText(i).utf8_string();
        return out;
    };
    // ProcessEvent runs the handlers before it returns, so the rows can be read straight after a
    // click.
    auto click = [&](int col)
    {
        wxListEvent event(wxEVT_LIST_COL_CLICK, list.GetId());
        event.m_col = col;
        event.SetEventObject(&list);
        list.GetEventHandler()->ProcessEvent(event);
    };
    // The steps build on each other: the second click on column 0 reverses because that column is
    // already sorted, while column 1 starts forward again although the last sort was reversed.
    const struct
    {
        int col;
        const char* rows;
        bool reverse;
    } steps[] = {{0, "123", false}, {0, "321", true}, {1, "123", false}, {1, "321", true}};
    for (const auto& step : steps)
    {
        click(step.col);
        EXPECT_EQ(rows(), step.rows);
        EXPECT_EQ(list.GetSortCol(), step.col);
        EXPECT_EQ(list.IsSortReverse(), step.reverse);
    }
    // The last step left column 1 sorted, so a click on column 0 that still took effect would show
    // in both the count and the column.
    list.EnableColumnSort(false);
    const int compares = list.m_nCompares;
    click(0);
    EXPECT_EQ(list.m_nCompares, compares);
    EXPECT_EQ(list.GetSortCol(), 1);
}

// Answers both number interfaces with different values, so a result shows which one was asked:
// node 6 gives 6 as a change item but 1006 as a pending one.
class CChangeItemNode : public CTestNode,
                        public VWX::IChangeItemNumber,
                        public VWX::IPendingItemNumber
{
public:
    CChangeItemNode(CTestNodeFactory* f, const wchar_t* title, VWX::TNodeType type, unsigned int no)
        : CTestNode(f, title, type), m_nNo(no)
    {
        m_aColumns = {title};
    }
    unsigned int GetChangeItemNo() override { return m_nNo; }
    unsigned int GetItemNo() override { return m_nNo + 1000; }
    unsigned int m_nNo;
};

TEST_F(ListCtrlTest, ChangeItemsAreTheShownRowsByTypeAndCheckState)
{
    m_pNodeFrame->SetSize(400, 300);
    auto* view =
        new VWX::CListView(m_pNodeFrame, VWX::CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    m_pNodeFrame->SetSizer(sizer);
    m_pNodeFrame->Layout();
    view->EnableChecks(true);
    view->Initialise();
    ASSERT_EQ(view->GetImageList(wxIMAGE_LIST_SMALL), m_pNodeFrame->GetCheckedImageList());

    CTestNode* list = m_pFactory->Make(L"changes");
    list->m_aColumns = {L""};
    const struct
    {
        const wchar_t* title;
        VWX::TNodeType type;
        unsigned int no;
        bool checked;
    } kids[] = {
        {L"edit.cpp", VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, true},
        {L"gone.cpp", VWX::NODE_CURRENT_CHANGESET_DEL_FILE_ITEM, 2, true},
        {L"src", VWX::NODE_CURRENT_CHANGESET_FOLDER_ITEM, 3, false},
        {L"old", VWX::NODE_CURRENT_CHANGESET_DEL_FOLDER_ITEM, 4, true},
        {L"merged.cpp", VWX::NODE_INTEG_CHANGESET_ITEM, 5, true}, // gives nothing
        {L"pending.cpp", VWX::NODE_PENDING_CHANGESET_ITEM, 6, true},
        {L"hidden.txt", VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 7, true},
    };
    for (const auto& kid : kids)
    {
        auto* node = new CChangeItemNode(m_pFactory.get(), kid.title, kid.type, kid.no);
        m_pFactory->Adopt(node);
        node->SetChecked(kid.checked, false);
        // The order of the script is the row order, and so the order of the expected numbers.
        list->m_aScript.push_back(node);
    }
    view->SetNode(CNodePtr(list));
    view->Populate();
    m_pNodeFrame->Show();
    SettleScreen(300);
    ASSERT_TRUE(Screenshot(view, "check_list").IsOk());
    VCM::CArray<unsigned int> items;
    // True asks for the ticked rows. The unticked folder 3 is left out, and the pending item 6
    // arrives as 1006.
    view->GetSelectedChangeItems(items, true);
    EXPECT_EQ(Numbers(items), (std::vector<unsigned int>{1, 2, 4, 1006, 7}));
    // The same array is passed again without being emptied; the expected lone 3 means the call
    // replaces earlier contents.
    view->GetSelectedChangeItems(items, false);
    EXPECT_EQ(Numbers(items), (std::vector<unsigned int>{3}));

    // A child the filter hides is not handed on.
    VWX::CFilterObject* filter = list->GetFilterObject(VWX::CPerspectivePtr());
    ASSERT_NE(filter, nullptr);
    filter->SetWindowID(m_pNodeFrame->GetId());
    filter->SetFilterString(L".cpp");
    // The rows were made before the filter was set, so they are inserted anew. Of the ticked ones,
    // "old" (4) and "hidden.txt" (7) lack ".cpp" and drop out.
    view->InsertItems();
    view->GetSelectedChangeItems(items, true);
    EXPECT_EQ(Numbers(items), (std::vector<unsigned int>{1, 2, 1006}));
}

TEST_F(ListCtrlTest, CheckedImagesComeInTickedAndEmptyPairs)
{
    wxImageList* images = m_pNodeFrame->GetImageList();
    wxImageList* checked = m_pNodeFrame->GetCheckedImageList();
    ASSERT_EQ(images->GetImageCount(), VWX::IMAGE_COUNT);
    // Image n has its ticked entry at 2n and its empty one at 2n + 1, hence twice the count.
    ASSERT_EQ(checked->GetImageCount(), 2 * VWX::IMAGE_COUNT);
    EXPECT_EQ(m_pNodeFrame->GetImageList(), images); // made once, kept
    // The left half differs between the ticked and the empty entry; the right half is the
    // node's own image.
    for (int id : {0, static_cast<int>(VWX::IMAGE_SERVER)})
    {
        const wxImage ticked = checked->GetBitmap(2 * id).ConvertToImage();
        const wxImage empty = checked->GetBitmap(2 * id + 1).ConvertToImage();
        ASSERT_EQ(ticked.GetWidth(), 2 * images->GetSize().x);
        int differ = 0;
        // Walks the left half only and compares just the red channel, counting one for each pixel
        // that differs.
        for (int x = 0; x < ticked.GetWidth() / 2; ++x)
            for (int y = 0; y < ticked.GetHeight(); ++y)
                differ += ticked.GetRed(x, y) != empty.GetRed(x, y);
        EXPECT_GT(differ, 3) << id;
    }
}

} // namespace
} // namespace TARNIX::TEST
