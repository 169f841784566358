// The Options pages laid out for what they hold: every number box of the Fetch Counts page
// shows its largest value whole (by the text's extent against the room the toolkit needs
// around text of that width), and the dialog lies whole on the screen even where its stored
// place reached past the bottom.

#include "vro/VROOptionsConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXOptionsPropSheet.h"

#include <wx/display.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::COptionsPropSheet;

// Fixture for checks made inside the running modal sheet: RunPropertySheet blocks until the dialog
// ends, so a test hands over its work as a callback instead of continuing after the call.
class OptionsLayoutTest : public CGuiTest
{
protected:
    // The hook has to be set before the sheet runs. Its lambda may hold references to the locals
    // and to the action because the blocking call returns before they go out of scope.
    static void Run(COptionsPropSheet& sheet, const std::function<void()>& action)
    {
        CModalHook hook;
        hook.m_fAction = [&](wxDialog*)
        {
            ASSERT_TRUE(PumpUntil([&]() { return sheet.IsShownOnScreen(); }));
            action();
            sheet.EndModal(wxID_CANCEL);
        };
        sheet.RunPropertySheet();
    }
};

TEST_F(OptionsLayoutTest, FetchCountBoxesShowTheirLargestValueWhole)
{
    COptionsPropSheet sheet(m_pFrame);
    Run(sheet,
        [&]()
        {
            wxTreebook* book = sheet.GetTreebook();
            int page = -1;
            for (size_t i = 0; i < book->GetPageCount(); ++i)
                if (book->GetPageText(i) == L"Fetch Counts")
                    page = static_cast<int>(i);
            // Stops here if no title matched, before the cast to size_t would turn -1 into a huge
            // page index.
            ASSERT_GE(page, 0);
            book->SetSelection(static_cast<size_t>(page));
            std::vector<wxTextCtrl*> boxes;
            // A std::function, because the lambda calls itself for nested panels and an auto
            // variable could not be named in its own initializer.
            std::function<void(wxWindow*)> walk = [&](wxWindow* parent)
            {
                for (wxWindow* child : parent->GetChildren())
                {
                    if (auto* text = dynamic_cast<wxTextCtrl*>(child))
                        boxes.push_back(text);
                    walk(child);
                }
            };
            walk(book->GetPage(static_cast<size_t>(page)));
            // Also keeps the loops below from passing without having checked a single box.
            ASSERT_EQ(boxes.size(), 5u);
            for (wxTextCtrl* box : boxes)
            {
                // A box may be disabled by its current setting. ChangeValue, unlike SetValue,
                // sends no text event, so no handler reacts to the sample number.
                box->Enable();
                box->ChangeValue(L"99999");
            }
            sheet.Layout();
            SettleScreen(300);
            Screenshot(&sheet, "options-fetch-counts");
            for (wxTextCtrl* box : boxes)
            {
                const wxSize extent = box->GetTextExtent(box->GetValue());
                // GetSizeFromTextSize gives the whole control's width for that text, borders
                // included. Comparing it with the client width, which is never larger than the
                // control, makes this the stricter check.
                EXPECT_GE(box->GetClientSize().x, box->GetSizeFromTextSize(extent.x).x)
                    << "a value of five digits is cut";
                EXPECT_EQ(CutShort(box), "");
            }
        });
}

// The count of a list that fetches everything is written as it stands: emptied, it stores 0.
TEST_F(OptionsLayoutTest, AnEmptiedCountOfAFetchAllListStoresZero)
{
    VRO::COptionsConfig().SetFetchAllChangesets(true);
    // Stored before the sheet is built, and not zero, so that the 0 read at the end can only come
    // from the emptied box.
    VRO::COptionsConfig().SetFetchChangesetCount(100);
    COptionsPropSheet sheet(m_pFrame);
    CModalHook hook;
    hook.m_fAction = [&](wxDialog*)
    {
        ASSERT_TRUE(PumpUntil([&]() { return sheet.IsShownOnScreen(); }));
        wxTreebook* book = sheet.GetTreebook();
        for (size_t i = 0; i < book->GetPageCount(); ++i)
            if (book->GetPageText(i) == L"Fetch Counts")
                book->SetSelection(i);
        wxTextCtrl* first = nullptr;
        std::function<void(wxWindow*)> walk = [&](wxWindow* parent)
        {
            for (wxWindow* child : parent->GetChildren())
            {
                // Keeps the first text control in depth-first child order; the walk still visits
                // the rest without replacing it.
                if (auto* text = dynamic_cast<wxTextCtrl*>(child); text && !first)
                    first = text;
                walk(child);
            }
        };
        walk(book->GetCurrentPage());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetValue(), L"100");
        first->ChangeValue(L"");
        const bool closed = sheet.DoOk();
        EXPECT_TRUE(closed);
        // A refused OK leaves the sheet modal; without this RunPropertySheet would not return and
        // the test would hang.
        if (!closed)
            sheet.EndModal(wxID_CANCEL);
    };
    sheet.RunPropertySheet();
    EXPECT_TRUE(VRO::COptionsConfig().IsFetchAllChangesets());
    EXPECT_EQ(VRO::COptionsConfig().FetchChangesetCount(), 0u);
}

TEST_F(OptionsLayoutTest, AStoredPlacePastTheBottomIsMovedOntoTheScreen)
{
    const wxRect area = wxDisplay(0u).GetClientArea();
    {
        VWX::CDlgConfig config(L"Options", 0, 0);
        config.Write(L"x", static_cast<long>(area.x + 10));
        // With a height of 600 this puts the lower half off the area: for a top of 0 and a height
        // of 1000, y is 699 and the last row 1298, 299 pixels too low.
        config.Write(L"y", static_cast<long>(area.GetBottom() - 300));
        config.Write(L"w", 700L);
        config.Write(L"h", 600L);
    }
    auto* window = new wxFrame(nullptr, wxID_ANY, L"placed");
    VWX::CDlgConfig(L"Options", 0, 0).Initialise(window, VWX::CDlgConfig::SIZE_LARGE);
    EXPECT_TRUE(area.Contains(window->GetRect())) << window->GetRect().y << " " << area.height;
    // The window must be moved, not shrunk to fit, which presumes a client area of at least 700 by
    // 600.
    EXPECT_EQ(window->GetSize(), wxSize(700, 600));
    window->Destroy();
}

} // namespace
} // namespace TARNIX::TEST
