// The form elements and their property bags on a real design canvas: what a new element of
// each kind offers, flags and choices set and cleared, alignments per parent kind, growable
// lists, names, placement labels and the selection frame.

#include "VWETestSupport.h"
#include "vwx/VWXTestSupport.h"

#include <gtest/gtest.h>

#include "vwe/VWEPropertiesDlg.h"

#include <wx/propgrid/propgrid.h>

#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using VCM::CString;
using VWE::CCtrlBase;
using VWE::CProperties;
using VWE::CPropertyNode;

// "name=value" of a bag's active properties, in bag order; inactive ones as "(name)".
std::string Describe(const CProperties& bag)
{
    // The cursor is the walk's only state and lives with the caller, so both bag calls must be
    // given the same variable. The walk ends at the first null node, and an empty bag gives an
    // empty text.
    std::string text;
    int cursor = 0;
    for (CPropertyNode* node = bag.GetFirstProperty(cursor); node;
         node = bag.GetNextProperty(cursor))
    {
        std::string value;
        switch (node->m_nType)
        {
        case CPropertyNode::TYPE_BOOL:
            value = node->m_bValue ? "1" : "0";
            break;
        case CPropertyNode::TYPE_NUMERIC:
            value = std::to_string(node->m_nValue);
            break;
        // A font is written only as a word. Two descriptions that compare equal therefore say that
        // both bags hold a font property, not that the fonts are the same.
        case CPropertyNode::TYPE_FONT:
            value = "font";
            break;
        default:
            value = Utf8(node->m_strValue);
        }
        const std::string name = Utf8(node->m_strName);
        // An inactive bool row that is off comes out as "(Vertical Scrollbar)=0;". A changed
        // active state therefore makes two descriptions differ even when the values agree.
        text += (node->m_bActive ? name : "(" + name + ")") + "=" + value + ";";
    }
    return text;
}

// Looks a row up without marking it as processed, so the same name can be found again and again,
// inactive rows included. The result is null when the bag lacks the name. Otherwise it points into
// the bag: a write through it changes what a later UpdateFromProperties applies, and the bag must
// outlive the pointer.
CPropertyNode* Find(CProperties& bag, const wchar_t* name)
{
    CPropertyNode* node = nullptr;
    bag.GetPropertyByName(name, node, false);
    return node;
}

// Gives each test a fresh editor whose canvas holds one vertical box sizer at the top. That sizer
// is the default parent for Add, and the root accepts neither a second sizer nor a plain control
// beside it, so tests build everything below it.
class VWEElementsTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pFrame = MakeEditor();
        m_pCanvas = m_pFrame->GetDisplayPanel();
        // A null parent places the element at the top of the form. This has to come before any Add
        // without a parent, because Add falls back to m_pSizer.
        m_pSizer = m_pCanvas->AppendCtrl(nullptr, CCtrlBase::VERTICAL_BOX_SIZER);
        ASSERT_NE(m_pSizer, nullptr);
        m_pCanvas->RefitPanel(nullptr);
    }

    CCtrlBase* Add(CCtrlBase::TCtrlType kind, CCtrlBase* parent = nullptr)
    {
        CCtrlBase* element = m_pCanvas->AppendCtrl(parent ? parent : m_pSizer, kind);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns one. A failed append is recorded here and the null still
        // goes back to the caller, which needs its own ASSERT if it must stop.
        EXPECT_NE(element, nullptr) << kind;
        m_pCanvas->RefitPanel(nullptr);
        return element;
    }

    // The fixture holds plain pointers and deletes none of them.
    CFieldFrame* m_pFrame = nullptr;
    VWE::CDisplayPanel* m_pCanvas = nullptr;
    CCtrlBase* m_pSizer = nullptr;
};

TEST_F(VWEElementsTest, EachKindShowsItselfAndOffersItsOwnProperties)
{
    struct TCase
    {
        CCtrlBase::TCtrlType m_eKind;
        // Differs from the requested kind in three rows: a multiline edit control reports
        // TEXT_CTRL, and the files and history controls both report FOREIGN_CTRL. For those the
        // type alone does not tell which kind was asked for; the tree text or a property such as
        // Multiline does.
        CCtrlBase::TCtrlType m_eReported;
        const char* m_pTreeText;
        int m_nImage;
        const char* m_pTitle;
        // A property and its value in the bag of a new element.
        const wchar_t* m_pProperty;
        // Held as text whatever the property's type: a bool is "0" or "1" and a number is its
        // decimal form, so a width of -1 is written "-1".
        const char* m_pValue;
        const char* m_pXrc; // how the writer stores it
    };
    const TCase cases[] = {
        {CCtrlBase::STATIC_TEXT, CCtrlBase::STATIC_TEXT, "Static Text - '[Enter a label]'", 89,
         "Static Text", L"Alignment", "Align Left", "wxStaticText"},
        {CCtrlBase::TEXT_CTRL, CCtrlBase::TEXT_CTRL, "Edit Control", 88, "Text",
         L"Horizontal Scrollbar", "0", "wxTextCtrl"},
        {CCtrlBase::MULTILINE_TEXT_CTRL, CCtrlBase::TEXT_CTRL, "Edit Control", 88, "Text",
         L"Multiline", "1", "wxTextCtrl"},
        {CCtrlBase::PANEL, CCtrlBase::PANEL, "Panel", 87, "Panel", L"Background Transparent", "1",
         "wxPanel"},
        {CCtrlBase::NOTEBOOK, CCtrlBase::NOTEBOOK, "Notebook", 90, "Notebook", L"Tab Position",
         "Top", "wxNotebook"},
        {CCtrlBase::CHECK_BOX, CCtrlBase::CHECK_BOX, "CheckBox", 91, "CheckBox", L"Label",
         "[Enter a label]", "wxCheckBox"},
        {CCtrlBase::FOREIGN_CTRL, CCtrlBase::FOREIGN_CTRL, "Foreign Control", 87, "Unknown",
         L"Background Transparent", "0", "unknown"},
        {CCtrlBase::FOREIGN_FILES, CCtrlBase::FOREIGN_CTRL, "Files", 87, "Unknown", L"Width", "-1",
         "unknown"},
        {CCtrlBase::FOREIGN_HISTORY, CCtrlBase::FOREIGN_CTRL, "History", 87, "Unknown", L"Height",
         "-1", "unknown"},
        {CCtrlBase::COMBO_BOX, CCtrlBase::COMBO_BOX, "Combo Box", 92, "ComboBox", L"Style",
         "Readonly", "wxComboBox"},
        {CCtrlBase::LIST_CTRL, CCtrlBase::LIST_CTRL, "List Control", 94, "ListCtrl", L"Columns",
         "Single Column", "wxListCtrl"},
        {CCtrlBase::DATE_PICKER, CCtrlBase::DATE_PICKER, "Date Picker", 95, "DatePicker", L"Style",
         "Spin", "wxDatePickerCtrl"},
        {CCtrlBase::BUTTON, CCtrlBase::BUTTON, "Button", 87, "Button", L"Label", "", "wxButton"},
        {CCtrlBase::RICH_TEXT_CTRL, CCtrlBase::RICH_TEXT_CTRL, "Rich Text Control", 88, "Rich Text",
         L"Label", "", "wxRichTextCtrl"},
        {CCtrlBase::HYPERLINK, CCtrlBase::HYPERLINK, "Hyperlink", 87, "Hyperlink", L"Label", "",
         "wxHyperlinkCtrl"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pTreeText);
        // Elements are not removed between rows, so the canvas grows through the loop and the XRC
        // generated for a row also holds the elements of the rows before it.
        CCtrlBase* element = Add(c.m_eKind);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetCtrlType(), c.m_eReported);
        EXPECT_EQ(Utf8(element->GetTreeText()), c.m_pTreeText);
        EXPECT_EQ(element->GetTreeImage(), c.m_nImage);
        EXPECT_EQ(Utf8(element->GetTitle()), c.m_pTitle);
        CProperties bag;
        element->GetProperties(bag);
        CPropertyNode* node = Find(bag, c.m_pProperty);
        ASSERT_NE(node, nullptr) << Describe(bag);
        const std::string value =
            node->m_nType == CPropertyNode::TYPE_BOOL      ? (node->m_bValue ? "1" : "0")
            : node->m_nType == CPropertyNode::TYPE_NUMERIC ? std::to_string(node->m_nValue)
                                                           : Utf8(node->m_strValue);
        EXPECT_EQ(value, c.m_pValue);
        // The common layout properties of an element in a vertical box sizer.
        EXPECT_NE(Find(bag, L"Align H"), nullptr);
        // A vertical box sizer stacks its items along the vertical axis, which leaves only the
        // horizontal alignment to choose. Find returning null here means the row is absent, not
        // merely inactive.
        EXPECT_EQ(Find(bag, L"Align V"), nullptr);
        EXPECT_NE(Utf8(m_pCanvas->GenerateXRC()).find(std::string("class=\"") + c.m_pXrc + "\""),
                  std::string::npos);
    }
}

TEST_F(VWEElementsTest, TheBagOfANewEditControlHoldsTheSpelledProperties)
{
    CCtrlBase* text = Add(CCtrlBase::TEXT_CTRL);
    CProperties bag;
    text->GetProperties(bag);
    // Searching for "Border=" does not stop at "Border Width=" or "Border Top=", since a space and
    // not an equals sign follows the word there. The compared part therefore runs up to the row
    // named exactly "Border", and rows after it may change without touching that check.
    const std::string description = Describe(bag);
    // Sizer item first, then the common ones, the class's own flags last; the table's
    // "Horizontal Scrollbar" keeps the common row's place.
    EXPECT_EQ(description.substr(0, description.find("Border=")),
              "Border Width=5;Stretch Factor=0;Align H=Align Left;Border Top=1;Border Bottom=1;"
              "Border Left=1;Border Right=1;Shaped=0;Fixed Min Size=0;");
    // The parentheses matter: an edit control has the Vertical Scrollbar row, but inactive. The
    // other rows are active and off.
    EXPECT_NE(description.find("(Vertical Scrollbar)=0;Horizontal Scrollbar=0;Process Enter=0;"
                               "Process Tab=0;Multiline=0;Password Field=0;Readonly=0;"),
              std::string::npos)
        << description;
    EXPECT_EQ(Utf8(Find(bag, L"Stretch Factor")->m_strHelp),
              "The ammount the control will stretch compared to other controls");
    EXPECT_EQ(Utf8(Find(bag, L"Border")->m_strHelp), "The style of boarder around the control");
    EXPECT_EQ(Utf8(Find(bag, L"Horizontal Scrollbar")->m_strCategory), "Options");
    EXPECT_EQ(Utf8(Find(bag, L"Align H")->m_aLabels[2]), "Alight Centre");
    // This editor has been given no fields. The dialog test further down calls AddUsualFields
    // first and can then set a "Field" row.
    EXPECT_EQ(Find(bag, L"Field"), nullptr) << "no field suits without fields";

    // Panels and notebooks offer no label; a panel only on a notebook page a tab label.
    CCtrlBase* notebook = Add(CCtrlBase::NOTEBOOK);
    // The same kind is added twice, once in the notebook and once in the sizer, so the differences
    // checked below come from the parent alone: the page has a tab label and no border width, the
    // free panel has no tab label.
    CCtrlBase* page = Add(CCtrlBase::PANEL, notebook);
    CCtrlBase* panel = Add(CCtrlBase::PANEL);
    CProperties nb, pg, pn;
    notebook->GetProperties(nb);
    page->GetProperties(pg);
    panel->GetProperties(pn);
    EXPECT_FALSE(Find(nb, L"Label")->m_bActive);
    EXPECT_FALSE(Find(pg, L"Label")->m_bActive);
    EXPECT_EQ(Utf8(Find(pg, L"Tab Label")->m_strValue), "Tab");
    EXPECT_EQ(Find(pn, L"Tab Label"), nullptr);
    EXPECT_EQ(Find(pg, L"Border Width"), nullptr) << "a page is no sizer item";
    // The value is written into the bag through the pointer and reaches the element only with
    // UpdateFromProperties. The tree text then uses it, reading "Page - General" where a free
    // panel shows "Panel".
    Find(pg, L"Tab Label")->m_strValue = L"General";
    page->UpdateFromProperties(pg);
    m_pCanvas->RefitPanel(nullptr);
    EXPECT_EQ(Utf8(page->GetTreeText()), "Page - General");
}

TEST_F(VWEElementsTest, ReadingApplyingAndReadingAgainGivesTheSameBag)
{
    // Walks the enumeration by number, last value included, so every number in this range must be
    // a kind that can be appended to a vertical box sizer. A new kind inside the range is covered
    // without an entry here.
    for (int kind = CCtrlBase::STATIC_TEXT; kind <= CCtrlBase::LAST_CTRL_TYPE; ++kind)
    {
        SCOPED_TRACE(kind);
        CCtrlBase* element = Add(static_cast<CCtrlBase::TCtrlType>(kind));
        CProperties first;
        element->GetProperties(first);
        element->UpdateFromProperties(first);
        CProperties second;
        element->GetProperties(second);
        std::string a = Describe(first);
        std::string b = Describe(second);
        // A date picker and a notebook take the first choice's bit on the first apply.
        EXPECT_EQ(a, b);
    }
}

TEST_F(VWEElementsTest, FlagsAndChoicesSetAndClearTheirBits)
{
    struct TCase
    {
        CCtrlBase::TCtrlType m_eKind;
        const wchar_t* m_pProperty;
        const wchar_t* m_pChoice; // null: a bool property switched on
        long m_nSet;              // bits the change sets
        long m_nCleared;          // bits it clears
    };
    // For a choice, the cleared mask holds the bits of its rival choices. "Editable" has no bit of
    // its own, so it sets 0 and needs 0x4, 0x20 and 0x10 all gone; "Drop Down" sets 0x20 and needs
    // the other two gone. For "Align Right" the term 0x900 & ~0x200 is still 0x900, as 0x900 is
    // 0x800 plus 0x100 and does not contain 0x200.
    const TCase cases[] = {
        {CCtrlBase::COMBO_BOX, L"Style", L"Editable", 0, 0x4 | 0x20 | 0x10},
        {CCtrlBase::COMBO_BOX, L"Style", L"Drop Down", 0x20, 0x4 | 0x10},
        {CCtrlBase::COMBO_BOX, L"Sorted", nullptr, 0x8, 0},
        {CCtrlBase::DATE_PICKER, L"Style", L"Spin", 0x1, 0x2},
        {CCtrlBase::DATE_PICKER, L"Show Century", nullptr, 0x4, 0},
        {CCtrlBase::NOTEBOOK, L"Tab Position", L"Top", 0x10, 0x40 | 0x80 | 0x20},
        {CCtrlBase::NOTEBOOK, L"Tab Position", L"Bottom", 0x20, 0x10 | 0x40 | 0x80},
        {CCtrlBase::NOTEBOOK, L"Multiline Tabs", nullptr, 0x200, 0},
        {CCtrlBase::LIST_CTRL, L"Single Selection", nullptr, 0x2000, 0},
        {CCtrlBase::LIST_CTRL, L"No Header", nullptr, 0x800, 0},
        {CCtrlBase::STATIC_TEXT, L"Alignment", L"Align Centre", 0x900, 0x200},
        {CCtrlBase::STATIC_TEXT, L"Alignment", L"Align Right", 0x200, 0x900 & ~0x200},
        {CCtrlBase::STATIC_TEXT, L"No Auto Resize", nullptr, 0x1, 0},
        {CCtrlBase::TEXT_CTRL, L"Readonly", nullptr, 0x10, 0},
        {CCtrlBase::CHECK_BOX, L"Wants Characters", nullptr, 0x40000, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(Utf8(c.m_pProperty) + " " + (c.m_pChoice ? Utf8(c.m_pChoice) : "on"));
        CCtrlBase* element = Add(c.m_eKind);
        wxWindow* window = element->GetWindow();
        CProperties bag;
        element->GetProperties(bag);
        CPropertyNode* node = Find(bag, c.m_pProperty);
        ASSERT_NE(node, nullptr);
        if (c.m_pChoice)
            ASSERT_TRUE(node->SetChoice(c.m_pChoice));
        else
            node->m_bValue = true;
        element->UpdateFromProperties(bag);
        const long style = window->GetWindowStyleFlag();
        // Compares against the full mask, so "Align Centre" needs both bits of 0x900. Where the
        // mask is 0, as for "Editable", this holds for any style and the next check does the work.
        EXPECT_EQ(style & c.m_nSet, c.m_nSet);
        EXPECT_EQ(style & c.m_nCleared, 0);
        CProperties back;
        element->GetProperties(back);
        CPropertyNode* again = Find(back, c.m_pProperty);
        if (c.m_pChoice)
            EXPECT_EQ(Utf8(again->m_strValue), Utf8(c.m_pChoice));
        else
        {
            EXPECT_TRUE(again->m_bValue);
            // Switching off starts from the bag just read back, which proves that applying a bag
            // clears a bit as well as sets it. Choices have no such second half, since choosing
            // another entry is their only way off.
            again->m_bValue = false;
            element->UpdateFromProperties(back);
            EXPECT_EQ(window->GetWindowStyleFlag() & c.m_nSet, 0);
        }
    }
    // A static text whose style holds only the centring bit shows "Align Centre".
    CCtrlBase* text = Add(CCtrlBase::STATIC_TEXT);
    // Applying "Align Centre" sets 0x900, but reading has to accept 0x100 alone. A reader that
    // demanded the whole mask would miss this style.
    text->GetWindow()->SetWindowStyleFlag(0x100);
    CProperties bag;
    text->GetProperties(bag);
    EXPECT_EQ(Utf8(Find(bag, L"Alignment")->m_strValue), "Align Centre");
    // An edit control's wxVSCROLL bit is never changed through its properties.
    CCtrlBase* edit = Add(CCtrlBase::TEXT_CTRL);
    // Masked, so the value is either 0 or wxVSCROLL. The row is then set to the opposite,
    // whichever that is on the platform, so an update that did touch the bit would show in the
    // comparison.
    const long before = edit->GetWindow()->GetWindowStyleFlag() & wxVSCROLL;
    CProperties editBag;
    edit->GetProperties(editBag);
    Find(editBag, L"Vertical Scrollbar")->m_bValue = !before;
    edit->UpdateFromProperties(editBag);
    EXPECT_EQ(edit->GetWindow()->GetWindowStyleFlag() & wxVSCROLL, before);
}

TEST_F(VWEElementsTest, AlignmentsFollowTheParentKindAndExpandSurvivesAlignV)
{
    CCtrlBase* horizontal = Add(CCtrlBase::HORIZONTAL_BOX_SIZER);
    CCtrlBase* grid = Add(CCtrlBase::FLEX_GRID_SIZER);
    CCtrlBase* inVertical = Add(CCtrlBase::CHECK_BOX);
    CCtrlBase* inHorizontal = Add(CCtrlBase::CHECK_BOX, horizontal);
    CCtrlBase* inGrid = Add(CCtrlBase::CHECK_BOX, grid);
    CCtrlBase* notebook = Add(CCtrlBase::NOTEBOOK);
    CCtrlBase* page = Add(CCtrlBase::PANEL, notebook);
    struct TCase
    {
        CCtrlBase* m_pElement;
        bool m_bH, m_bV, m_bLayout;
    };
    // Each entry names TCase because the loop has to deduce the type of the braced list. The
    // expected flags follow the parent, not the element: the three check boxes differ only in
    // their sizer. The page sits in a notebook and m_pSizer at the top, so neither is a sizer item
    // and neither gets layout rows, while the grid is itself an item of the vertical sizer and
    // gets Align H.
    for (const TCase& c :
         {TCase{inVertical, true, false, true}, TCase{inHorizontal, false, true, true},
          TCase{inGrid, true, true, true}, TCase{page, false, false, false},
          TCase{m_pSizer, false, false, false}, TCase{grid, true, false, true}})
    {
        CProperties bag;
        c.m_pElement->GetProperties(bag);
        EXPECT_EQ(Find(bag, L"Align H") != nullptr, c.m_bH) << c.m_pElement->GetId();
        EXPECT_EQ(Find(bag, L"Align V") != nullptr, c.m_bV) << c.m_pElement->GetId();
        EXPECT_EQ(Find(bag, L"Border Width") != nullptr, c.m_bLayout) << c.m_pElement->GetId();
    }
    // Expand for the horizontal alignment, Align Top for the vertical: wxEXPAND stays.
    CProperties bag;
    inGrid->GetProperties(bag);
    // Both alignment rows write to one flag word, and wxEXPAND comes from the Align H choices.
    // When the Align V row clears its own alternatives it has to leave that bit alone, or choosing
    // Align Top would undo Expand.
    Find(bag, L"Align H")->SetChoice(L"Expand");
    Find(bag, L"Align V")->SetChoice(L"Align Top");
    inGrid->UpdateFromProperties(bag);
    EXPECT_TRUE(inGrid->GetFlag() & wxEXPAND);
    // Both right and expand: the first matching choice.
    inVertical->SetFlag(wxALIGN_RIGHT | wxEXPAND);
    CProperties right;
    inVertical->GetProperties(right);
    EXPECT_EQ(Utf8(Find(right, L"Align H")->m_strValue), "Align Right");
    // Texts of the sizer item: four borders and Align Left.
    inVertical->SetFlag(wxALL);
    CProperties left;
    inVertical->GetProperties(left);
    // wxALIGN_LEFT has the value 0 in wxWidgets, so its name cannot come from a set bit. It
    // appears because Align Left is the choice read when no other alignment is set. The four
    // separate border rows are folded back into wxALL.
    EXPECT_EQ(Utf8(left.GetSizerItemFlags()), "wxALIGN_LEFT|wxALL");
    // Without a separator the text is either empty or a single style name.
    EXPECT_EQ(Utf8(left.GetStyleFlags()).find('|'), std::string::npos);
    EXPECT_TRUE(CheckInStep(m_pFrame).empty()) << CheckInStep(m_pFrame);
}

TEST_F(VWEElementsTest, GrowableListsReadAsTheyAreTyped)
{
    struct TCase
    {
        const wchar_t* m_pText;
        const char* m_pList;
    };
    // Blanks around a number are ignored. An empty piece before a comma counts as 0, so "1,,3"
    // gives 1,0,3 and ",2" gives 0,2, while nothing after the last comma adds nothing. Pieces that
    // are not unsigned numbers are dropped without a 0 in their place: "1,a,2" gives 1,2 and
    // "-1,2" gives 2.
    const TCase cases[] = {{L" 1 , 3 ", "1,3"}, {L"1,,3", "1,0,3"}, {L"1,3,", "1,3"},
                           {L"a", ""},          {L"", ""},          {L"1,a,2", "1,2"},
                           {L",2", "0,2"},      {L"-1,2", "2"}};
    for (const TCase& c : cases)
    {
        VCM::CArray<unsigned int> list;
        VWE::CFlexGridSizer::FillArrayFromString(list, c.m_pText);
        EXPECT_EQ(Utf8(VWE::CFlexGridSizer::CreateStringFromArray(list)), c.m_pList)
            << Utf8(c.m_pText);
    }
    auto* grid = static_cast<VWE::CFlexGridSizer*>(Add(CCtrlBase::FLEX_GRID_SIZER));
    CProperties bag;
    grid->GetProperties(bag);
    // Two columns and 0 rows is the starting shape. With 0 rows a wxFlexGridSizer works out the
    // number of rows from its children.
    EXPECT_EQ(Find(bag, L"Columns")->m_nValue, 2);
    EXPECT_EQ(Find(bag, L"Rows")->m_nValue, 0);
    Find(bag, L"Columns")->m_nValue = 4;
    Find(bag, L"Growable Cols")->m_strValue = L"1";
    Find(bag, L"Column Spacing")->m_nValue = 8;
    grid->UpdateFromProperties(bag);
    EXPECT_TRUE(grid->IsColGrowable(1));
    EXPECT_EQ(grid->GetVGap(), 8);
    EXPECT_EQ(grid->GetHGap(), 0);
    CProperties change;
    grid->GetProperties(change);
    // Replacing "1" by "2" must take the growable mark from column 1 as well as give it to column
    // 2. An update that only added the columns of the new list would leave both growable.
    Find(change, L"Growable Cols")->m_strValue = L"2";
    grid->UpdateFromProperties(change);
    EXPECT_FALSE(grid->IsColGrowable(1));
    EXPECT_TRUE(grid->IsColGrowable(2));
    // An index beyond the columns is kept in the list but never handed to the toolkit.
    CProperties wide;
    grid->GetProperties(wide);
    // The grid has 4 columns by now, with indexes 0 to 3, so 9 is out of range. It has to survive
    // in the list, which is what the property shows, while the sizer itself does not report it as
    // growable.
    Find(wide, L"Growable Cols")->m_strValue = L"2,9";
    grid->UpdateFromProperties(wide);
    EXPECT_EQ(Utf8(VWE::CFlexGridSizer::CreateStringFromArray(grid->GrowableCols())), "2,9");
    EXPECT_FALSE(grid->IsColGrowable(9));
}

TEST_F(VWEElementsTest, NamesCountPerKindAcrossFormsAndFieldsNameBoundElements)
{
    CCtrlBase* a = Add(CCtrlBase::STATIC_TEXT);
    a->SetName(CString());
    CCtrlBase* b = Add(CCtrlBase::STATIC_TEXT);
    b->SetName(CString());
    // The counter is static and shared by all forms in the process, so its value here depends on
    // what ran before. All expected names are therefore relative to it. It is read after both
    // elements were named, which makes b the current number and a the one before.
    const int first = VWE::CStaticText::s_nCount;
    EXPECT_EQ(Utf8(b->GetName()), "Static Text " + std::to_string(first));
    EXPECT_EQ(Utf8(a->GetName()), "Static Text " + std::to_string(first - 1));
    // A given name that ends in a higher number moves the counter up to it: after first + 7 the
    // next generated name is first + 8, so generated names do not collide with given ones.
    b->SetName(CString().Format(L"Static Text %d", first + 7));
    CCtrlBase* c = Add(CCtrlBase::STATIC_TEXT);
    c->SetName(CString());
    EXPECT_EQ(Utf8(c->GetName()), "Static Text " + std::to_string(first + 8));
    // A lower number and a non-number leave the counter alone.
    c->SetName(L"Static Text 1");
    c->SetName(L"Static Text x9");
    EXPECT_EQ(VWE::CStaticText::s_nCount, first + 8);
    // Another form of the run goes on counting.
    CFieldFrame* other = MakeEditor(8, L"Task");
    CCtrlBase* sizer = other->GetDisplayPanel()->AppendCtrl(nullptr, CCtrlBase::VERTICAL_BOX_SIZER);
    CCtrlBase* d = other->GetDisplayPanel()->AppendCtrl(sizer, CCtrlBase::STATIC_TEXT);
    d->SetName(CString());
    EXPECT_EQ(Utf8(d->GetName()), "Static Text " + std::to_string(first + 9));

    EXPECT_EQ(Utf8(CCtrlBase::PreProcessName(L"btn:Owner")), "Owner");
    // Only the part up to the first colon is removed, so later colons stay in the name. A name
    // without a colon comes back unchanged.
    EXPECT_EQ(Utf8(CCtrlBase::PreProcessName(L"a:b:c")), "b:c");
    EXPECT_EQ(Utf8(CCtrlBase::PreProcessName(L"Owner")), "Owner");
    d->SetField(L"Title");
    EXPECT_EQ(Utf8(d->GetName()), "Title");
    // Clearing the field brings back the number the element had before it was bound, first + 9 and
    // not first + 10, so binding and unbinding uses up no number.
    d->SetField(CString());
    EXPECT_EQ(Utf8(d->GetName()), "Static Text " + std::to_string(first + 9));
}

TEST_F(VWEElementsTest, MenuLabelsAndPlacementFollowTheChildrenRules)
{
    CCtrlBase* root = m_pCanvas->GetTopLevelPanel();
    EXPECT_FALSE(root->CanBeChild(CCtrlBase::VERTICAL_BOX_SIZER)) << "the root holds a sizer";
    EXPECT_FALSE(root->CanBeChild(CCtrlBase::STATIC_TEXT));
    // The label gets "(child)" only where the new element would go inside the one asked. The root
    // already holds its sizer and cannot take another, so its label stays plain, while the sizer
    // can take a panel.
    EXPECT_EQ(Utf8(root->GetMenuLabel(CCtrlBase::VERTICAL_BOX_SIZER, L"Vertical Sizer")),
              "Vertical Sizer");
    EXPECT_EQ(Utf8(m_pSizer->GetMenuLabel(CCtrlBase::PANEL, L"Panel")), "Panel(child)");
    CCtrlBase* notebook = Add(CCtrlBase::NOTEBOOK);
    EXPECT_TRUE(notebook->CanBeChild(CCtrlBase::PANEL));
    EXPECT_FALSE(notebook->CanBeChild(CCtrlBase::STATIC_TEXT));
    EXPECT_FALSE(notebook->CanBeChild(CCtrlBase::VERTICAL_BOX_SIZER));
    CCtrlBase* panel = Add(CCtrlBase::PANEL);
    // A panel takes one sizer. It accepts any sizer while empty and refuses the next after the
    // horizontal one is added, yet it can still be used to add, because the new element can become
    // its neighbour in the sizer around it.
    EXPECT_TRUE(panel->CanBeChild(CCtrlBase::FLEX_GRID_SIZER));
    Add(CCtrlBase::HORIZONTAL_BOX_SIZER, panel);
    EXPECT_FALSE(panel->CanBeChild(CCtrlBase::FLEX_GRID_SIZER));
    EXPECT_TRUE(panel->CanBeUsedToAdd(CCtrlBase::FLEX_GRID_SIZER)) << "after it, in the sizer";
    // Placement: panels and sizers stretch, the rest keeps its size; all have 5 pixels.
    CCtrlBase* text = Add(CCtrlBase::STATIC_TEXT);
    EXPECT_EQ(panel->GetStretchFactor(), 1);
    EXPECT_TRUE(panel->GetFlag() & wxEXPAND);
    EXPECT_EQ(text->GetStretchFactor(), 0);
    EXPECT_EQ(text->GetBorder(), 5);
    EXPECT_EQ((text->GetFlag() & wxALL), wxALL);
    // AddChild: null puts first, the last child appends and answers -1.
    EXPECT_EQ(m_pSizer->GetChildPosition(notebook), 0);
    // The order in the sizer is notebook 0, panel 1, text 2. The horizontal sizer added in between
    // belongs to the panel and takes no position here.
    EXPECT_EQ(m_pSizer->GetChildPosition(text), 2);
    EXPECT_EQ(static_cast<VWE::CSizerCtrlBase*>(m_pSizer)->GetSizerItem(text),
              static_cast<VWE::CBoxSizer*>(m_pSizer)->GetItem(static_cast<size_t>(2)));
    EXPECT_EQ(static_cast<VWE::CSizerCtrlBase*>(m_pSizer)->GetSizerItem(root), nullptr);
    EXPECT_TRUE(CheckInStep(m_pFrame).empty()) << CheckInStep(m_pFrame);
}

TEST_F(VWEElementsTest, BagsAddReplaceMarkSortAndBuildTheirGrid)
{
    CProperties bag;
    bag.AddNumericProperty(L"Size", L"Width", L"w", 1);
    bag.AddStringProperty(L"Layout", L"Label", L"l", L"x");
    bag.AddNumericProperty(L"Size", L"Width", L"w", 2);
    // Adding "Width" a second time replaces its value and keeps its place, so three calls leave
    // two rows and Width still comes first.
    EXPECT_EQ(Describe(bag), "Width=2;Label=x;");
    CPropertyNode* node = nullptr;
    // With true as the last argument a found row is marked as processed, and the next such lookup
    // of the same name fails until ResetProcessing. A deactivated row is not found this way at
    // all, unlike in Find, which passes false.
    EXPECT_TRUE(bag.GetPropertyByName(L"Width", node, true));
    EXPECT_FALSE(bag.GetPropertyByName(L"Width", node, true));
    bag.ResetProcessing();
    EXPECT_TRUE(bag.GetPropertyByName(L"Width", node, true));
    bag.DeactivatePropertyByName(L"Label");
    EXPECT_FALSE(bag.GetPropertyByName(L"Label", node, true));
    EXPECT_FALSE(bag.GetPropertyByName(L"Label", node, true));
    EXPECT_FALSE(bag.GetPropertyByName(L"Nothing", node, false));
    EXPECT_EQ(node, nullptr);
    const wxColour colour(255, 0, 16);
    bag.AddColourProperty(L"Styles", L"Background Colour", L"c", &colour);
    // Each channel becomes two upper-case hex digits: 255 is FF, 0 is 00 and 16 is 10.
    EXPECT_EQ(Utf8(Find(bag, L"Background Colour")->m_strValue), "#FF0010");
    bag.SortByCategory();
    int cursor = 0;
    std::string order;
    bool newCategory = false;
    for (CPropertyNode* n = bag.GetFirstProperty(cursor); n;
         n = bag.GetNextProperty(cursor, newCategory))
        order += (newCategory ? "|" : "") + Utf8(n->m_strCategory);
    // The rows were added as Size, Layout, Styles, and the sorted result is neither that order nor
    // an ascending one: these three come out in descending order. The flag starts false and is set
    // by the step to the next row, so there is no bar before the first category.
    EXPECT_EQ(order, "Styles|Size|Layout");

    // The flag texts: wxALL and wxGROW expand in the caller's text; empty pieces name nothing.
    CCtrlBase* text = Add(CCtrlBase::STATIC_TEXT);
    CProperties flags;
    text->GetProperties(flags);
    flags.TurnOffAllFlags();
    EXPECT_TRUE(Find(flags, L"Background Transparent")->m_bValue);
    // TurnOffAllFlags leaves this row on, as the line above checks. It is switched off by hand so
    // that the check after the text with an empty piece can show that neither call switched it on.
    Find(flags, L"Background Transparent")->m_bValue = false;
    // The call rewrites the text it is given, so it needs a named variable. The blanks around the
    // bar are kept in the result but do not stop wxGROW from being recognised.
    CString spelled = L"wxALL | wxGROW";
    flags.TurnOnPropWithWXId(spelled);
    EXPECT_EQ(Utf8(spelled), "wxTOP|wxBOTTOM|wxRIGHT|wxLEFT | wxEXPAND");
    EXPECT_TRUE(Find(flags, L"Border Left")->m_bValue);
    EXPECT_EQ(Utf8(Find(flags, L"Align H")->m_strValue), "Expand");
    CString empty = L"wxTOP||wxLEFT";
    flags.TurnOnPropWithWXId(empty);
    EXPECT_FALSE(Find(flags, L"Background Transparent")->m_bValue)
        << "an empty piece names nothing";
    // The second call named only the top and left borders, yet all four and Expand are still set:
    // the call switches properties on and clears none that earlier text set.
    EXPECT_EQ(Utf8(flags.GetSizerItemFlags()), "wxGROW|wxALL");

    // The grid: an empty bag gets its one category, a bag its properties with check boxes.
    auto* dialog = new wxDialog(m_pFrame, wxID_ANY, L"grid");
    CProperties none;
    auto* emptyGrid = static_cast<wxPropertyGrid*>(none.GetPropertyGrid(dialog));
    ASSERT_NE(emptyGrid->wxPropertyGridInterface::GetFirst(wxPG_ITERATE_ALL), nullptr);
    EXPECT_EQ(Utf8(emptyGrid->wxPropertyGridInterface::GetFirst(wxPG_ITERATE_ALL)->GetLabel()),
              "There are no properties for this control");
    auto* grid = static_cast<wxPropertyGrid*>(flags.GetPropertyGrid(dialog));
    grid->SetPropertyValue(L"Border Width", 9);
    grid->SetPropertyValue(L"Align H", 0x200);
    // Copies the grid's values into the bag and returns the bag as it was before, so the border
    // width reads 9 in flags and 5 in the result. The number 0x200 given for Align H is turned
    // back into its label, "Align Right".
    const CProperties before = flags.UpdateFromGrid(grid);
    EXPECT_EQ(Find(flags, L"Border Width")->m_nValue, 9);
    EXPECT_EQ(Utf8(Find(flags, L"Align H")->m_strValue), "Align Right");
    // The cast is there only because Find takes a bag that is not const; the returned bag is read
    // and not changed.
    EXPECT_EQ(Find(const_cast<CProperties&>(before), L"Border Width")->m_nValue, 5);
    dialog->Destroy();
}

TEST_F(VWEElementsTest, OnlyThePanelHoldingTheSelectionDrawsTheFrame)
{
    CCtrlBase* panel = Add(CCtrlBase::PANEL);
    CCtrlBase* inner = Add(CCtrlBase::VERTICAL_BOX_SIZER, panel);
    CCtrlBase* check = Add(CCtrlBase::CHECK_BOX, inner);
    CCtrlBase* outer = Add(CCtrlBase::CHECK_BOX);
    m_pCanvas->RefitPanel(nullptr);
    m_pFrame->GetDisplayTree()->Populate();
    m_pCanvas->SetSelection(check, true);
    Pump();
    wxImage shot = Screenshot(m_pFrame->GetParent(), "vwe-selection-frame");
    auto red = [](unsigned char r, unsigned char g, unsigned char b)
    { return r > 200 && g < 60 && b < 60; };
    // GetRect is relative to the parent window, here the panel, because the sizer between them has
    // no window. The panel's offset within the photographed frame is added to get image
    // coordinates.
    const wxRect inPanel = check->GetWindow()->GetRect();
    const wxPoint origin =
        panel->GetWindow()->GetScreenPosition() - m_pFrame->GetParent()->GetScreenPosition();
    // Widens the rectangle by 3 pixels on every side, since the frame is drawn around the control:
    // a control 80 wide at x 20 is searched from x 17 over a width of 86. It is then clipped to
    // the image so that no pixel outside it is read.
    wxRect frameRect(origin + inPanel.GetPosition() - wxPoint(3, 3),
                     inPanel.GetSize() + wxSize(6, 6));
    frameRect.Intersect(wxRect(shot.GetSize()));
    EXPECT_GT(CountPixels(shot, frameRect, red), 20);
    // The check box outside the panel is not framed while the inner one is selected.
    const wxRect outerRect(outer->GetWindow()->GetScreenPosition() -
                               m_pFrame->GetParent()->GetScreenPosition() - wxPoint(3, 3),
                           outer->GetWindow()->GetSize() + wxSize(6, 6));
    // outerRect is const, so this Intersect returns a clipped copy, while the call on frameRect
    // above changes the rectangle itself.
    EXPECT_EQ(CountPixels(shot, outerRect.Intersect(wxRect(shot.GetSize())), red), 0);
    // A press on an element's window selects it on the canvas and in the tree.
    ASSERT_TRUE(
        ClickAndWait(outer->GetWindow(), [&] { return m_pCanvas->GetSelection() == outer; }));
    EXPECT_EQ(m_pFrame->GetDisplayTree()->GetSelection(), outer->GetTreeItemId());
    // The press must select the check box without reaching its own click handling, or its value
    // would have changed.
    EXPECT_FALSE(static_cast<wxCheckBox*>(outer->GetWindow())->GetValue()) << "never operated";
}

TEST_F(VWEElementsTest, ThePropertiesDialogRefusesAFieldAnotherControlShows)
{
    AddUsualFields(m_pFrame);
    CCtrlBase* first = Add(CCtrlBase::TEXT_CTRL);
    CCtrlBase* second = Add(CCtrlBase::TEXT_CTRL);
    CCtrlBase* button = Add(CCtrlBase::BUTTON);
    first->SetField(L"title");
    CModalHook hook;
    std::vector<std::string> told;
    int oks = 0;
    // Answering wxID_NONE lets the dialog really open, as the wxWidgets modal hook defines it; any
    // other answer is returned from ShowModal at once without showing anything. The properties
    // dialog therefore runs, while other dialogs, such as the refusal message, are answered with
    // OK and their titles recorded.
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        if (dynamic_cast<VWE::CPropertiesDlg*>(dialog))
            return static_cast<int>(wxID_NONE);
        told.push_back(Utf8(dialog->GetTitle()));
        return static_cast<int>(wxID_OK);
    };
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* props = dynamic_cast<VWE::CPropertiesDlg*>(dialog);
        if (!props)
            return;
        // Sends the button event straight to the dialog's handler, with no mouse involved. The id
        // 5100 is also the value ShowModal returns once the dialog accepts. The counter counts
        // presses, refused ones included, which is why it ends at 2.
        auto press = [&]
        {
            wxCommandEvent ok(wxEVT_BUTTON, 5100);
            ok.SetEventObject(dialog);
            dialog->GetEventHandler()->ProcessEvent(ok);
            ++oks;
        };
        // The field of id 1, "Title", is taken (as "title"): refused, the dialog stays.
        props->GetGrid()->SetPropertyValue(L"Field", 1);
        // Changed together with the refused field to show that an OK is applied as a whole or not
        // at all: the border stays 5 after the first press. The 7 remains in the grid and is
        // applied by the second press, along with the accepted field.
        props->GetGrid()->SetPropertyValue(L"Border Width", 7);
        press();
        EXPECT_TRUE(dialog->IsModal());
        EXPECT_EQ(second->GetBorder(), 5) << "a refused OK changes nothing";
        // The field of id 2, "Description": accepted.
        props->GetGrid()->SetPropertyValue(L"Field", 2);
        press();
    };
    m_pCanvas->SetSelection(second, true);
    {
        VWE::CPropertiesDlg dialog(m_pFrame, second);
        EXPECT_EQ(dialog.ShowModal(), 5100);
    }
    EXPECT_EQ(oks, 2);
    // One message for two presses: only the refused one reports anything.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(Utf8(second->GetField()), "Description");
    EXPECT_EQ(second->GetBorder(), 7);
    // A button may show a field another control shows.
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* props = dynamic_cast<VWE::CPropertiesDlg*>(dialog);
        if (!props)
            return;
        props->GetGrid()->SetPropertyValue(L"Field", 7); // the id of Owner, a users field
        wxCommandEvent ok(wxEVT_BUTTON, 5100);
        ok.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(ok);
    };
    // Binds the edit control to the field the button is about to choose. The number of messages
    // staying at 1 afterwards shows that the button's OK was accepted without a complaint.
    second->SetField(L"Owner");
    {
        VWE::CPropertiesDlg dialog(m_pFrame, button);
        EXPECT_EQ(dialog.ShowModal(), 5100);
    }
    EXPECT_EQ(Utf8(button->GetField()), "Owner");
    EXPECT_EQ(told.size(), 1u);
    // One undo takes the button's binding back.
    ASSERT_TRUE(m_pCanvas->Undo());
    // Read through the same pointer as before the undo, so the undo has to restore the existing
    // element in place.
    EXPECT_EQ(Utf8(button->GetField()), "");
}

} // namespace
} // namespace TARNIX::TEST
