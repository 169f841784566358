/*
 * Builds the form's window elements, each of them a live toolkit control and a node of the form's
 * tree at once. Most classes contribute mainly data: a table of style flags and at times a choice
 * table, which their GetProperties and UpdateFromProperties hand to the shared steps of
 * CWindowCtrlBase. Constructors end with BindSelection, when the toolkit window exists. Panels
 * also draw the selection frame around a selected direct child, and several controls raise their
 * best size so that they stay visible and usable while empty.
 */
#include "vwe/VWEWindowCtrls.h"

#include "vwe/VWEDisplayPanel.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

namespace TARNIX::VWE
{

using VCM::CString;

// Closes a property table. The tables are handed on as bare pointers without a count, so each
// needs this row at its end.
#define VWE_TABLE_END                                                                              \
    {                                                                                              \
        -1, L"end", L"end", L"", L""                                                               \
    }

// The first column holds the toolkit's style bits, the last their XRC names. Bits are reused
// between control classes: 0x8 is wxCB_SORT here but wxDP_ALLOWNONE for the date picker. A table
// is therefore valid only for its own class.
const TPropertyTable atComboBoxPropertyTable[] = {
    {0x8, L"Options", L"Sorted", L"The List is always sorted", L"wxCB_SORT"},
    VWE_TABLE_END,
};
const TPropertyTable atNotebookPropertyTable[] = {
    {0x100, L"Options", L"Fixed Width Tabs", L"Makes all the tabs the same width",
     L"wxNB_FIXEDWIDTH"},
    {0x200, L"Options", L"Multiline Tabs", L"Makes the tabs display on multiple lines",
     L"wxNB_MULTILINE"},
    VWE_TABLE_END,
};
const TPropertyTable atStaticTextPropertyTable[] = {
    {0x1, L"Styles", L"No Auto Resize", L"Stops the control resizing to fix the label length",
     L"wxST_NO_AUTORESIZE"},
    VWE_TABLE_END,
};
// The "Multiline" row reports how the control was made; CTextCtrl::UpdateFromProperties overrules
// any edit of it.
const TPropertyTable atTextCtrlPropertyTable[] = {
    {0x400, L"Options", L"Process Enter",
     L"Whether an enter press will cause a new line or leave the control", L"wxTE_PROCESS_ENTER"},
    {0x40, L"Options", L"Process Tab", L"Whether a tab press will cause a tab or leave the control",
     L"wxTE_PROCESS_TAB"},
    {0x20, L"Options", L"Multiline", L"Whether the text control has multiple lines",
     L"wxTE_MULTILINE"},
    {0x800, L"Options", L"Password Field", L"Whether the text control contains a password",
     L"wxTE_PASSWORD"},
    {0x10, L"Options", L"Readonly", L"Whether the text control is readonly", L"wxTE_READONLY"},
    {0x40000000, L"Options", L"Horizontal Scrollbar",
     L"Whether the text control wraps text or creates a scroll bar", L"wxHSCROLL"},
    VWE_TABLE_END,
};
const TPropertyTable atDatePickerCtrlPropertyTable[] = {
    {0x8, L"Options", L"Allow None", L"Allow the user to not enter a valid date",
     L"wxDP_ALLOWNONE"},
    {0x4, L"Options", L"Show Century", L"Force display of the century", L"wxDP_SHOWCENTURY"},
    VWE_TABLE_END,
};
const TPropertyTable atListCtrlPropertyTable[] = {
    {0x2000, L"Options", L"Single Selection", L"Only one item can be selected", L"wxLC_SINGLE_SEL"},
    {0x800, L"Options", L"No Header", L"The header will not appear", L"wxLC_NO_HEADER"},
    VWE_TABLE_END,
};
// The next four classes have no style flags of their own. Their tables hold just the end row, so
// they can go through the same calls as the others.
const TPropertyTable atPanelPropertyTable[] = {VWE_TABLE_END};
const TPropertyTable atForeignCtrlPropertyTable[] = {VWE_TABLE_END};
const TPropertyTable atButtonPropertyTable[] = {VWE_TABLE_END};
const TPropertyTable atRichTextCtrlPropertyTable[] = {VWE_TABLE_END};

// A class that uses VWE_NAME_COUNTER needs its counter defined once, as here. GetNextId adds one
// before it returns, so the first number handed out is 1. Being static, a counter is shared by all
// elements of the class in the process, whichever canvas they are on.
int CPanel::s_nCount = 0;
int CNotebook::s_nCount = 0;
int CForeignCtrl::s_nCount = 0;
int CStaticText::s_nCount = 0;
int CTextCtrl::s_nCount = 0;
int CRichTextCtrl::s_nCount = 0;
int CCheckBox::s_nCount = 0;
int CComboBox::s_nCount = 0;
int CListCtrl::s_nCount = 0;
int CDatePickerCtrl::s_nCount = 0;
int CButton::s_nCount = 0;
int CHyperLink::s_nCount = 0;

namespace
{

// Labels, values and style names go by the same index in these arrays and in those of the choices
// below; the count in each choice table must match them. "Editable" is the value 0 and sets no
// bit, hence its empty style name.
const wchar_t* const s_aComboLabels[] = {L"Editable", L"Simple", L"Drop Down", L"Readonly"};
const int s_aComboValues[] = {0, 0x4, 0x20, 0x10};
const wchar_t* const s_aComboStyles[] = {L"", L"wxCB_SIMPLE", L"wxCB_DROPDOWN", L"wxCB_READONLY"};
const TChoiceTable s_oComboChoice = {
    L"Style",       L"Options",    L"The Style of the combo box", 4, s_aComboLabels,
    s_aComboValues, s_aComboStyles};

const wchar_t* const s_aTabLabels[] = {L"Top", L"Left", L"Right", L"Bottom"};
// Given in the order of the labels, not of the numbers: "Bottom" comes last although its 0x20 is
// smaller than the values of "Left" and "Right".
const int s_aTabValues[] = {0x10, 0x40, 0x80, 0x20};
const wchar_t* const s_aTabStyles[] = {L"wxNB_TOP", L"wxNB_LEFT", L"wxNB_RIGHT", L"wxNB_BOTTOM"};
const TChoiceTable s_oTabChoice = {
    L"Tab Position", L"Options",  L"The position of the tabs around the notebook", 4, s_aTabLabels,
    s_aTabValues,    s_aTabStyles};

const wchar_t* const s_aAlignLabels[] = {L"Align Left", L"Align Right", L"Align Centre"};
// Centre is two bits together, 0x100 for horizontal and 0x800 for vertical, so it has to be set
// and compared as a whole value.
const int s_aAlignValues[] = {0, 0x200, 0x900};
const wchar_t* const s_aAlignStyles[] = {L"wxALIGN_LEFT", L"wxALIGN_RIGHT", L"wxALIGN_CENTRE"};
const TChoiceTable s_oAlignChoice = {
    L"Alignment",   L"Styles",     L"The Alignment of the control", 3, s_aAlignLabels,
    s_aAlignValues, s_aAlignStyles};

const wchar_t* const s_aDateLabels[] = {L"Spin", L"Drop-Down"};
// These bits do not overlap with 0x4 and 0x8 in the date picker's flag table, so choice and flags
// can share one style word.
const int s_aDateValues[] = {0x1, 0x2};
const wchar_t* const s_aDateStyles[] = {L"wxDP_SPIN", L"wxDP_DROPDOWN"};
const TChoiceTable s_oDateChoice = {
    L"Style", L"Options", L"Style of date picker", 2, s_aDateLabels, s_aDateValues, s_aDateStyles};

const wchar_t* const s_aListLabels[] = {L"Single Column", L"Multi Column"};
const int s_aListValues[] = {0x20, 0x10};
const wchar_t* const s_aListStyles[] = {L"wxLC_REPORT", L"wxLC_LIST"};
const TChoiceTable s_oListChoice = {
    L"Columns",    L"Options",   L"Single or multiple columns", 2, s_aListLabels,
    s_aListValues, s_aListStyles};

// A panel without a parent element is the top of the form and sits directly on the display panel.
// The other controls here call parent->GetWindow() themselves, so their parent must not be null.
wxWindow* ParentWindow(CDisplayPanel* panel, CCtrlBase* parent)
{
    if (parent)
        return parent->GetWindow();
    return panel;
}

} // namespace

// ---- panel ----

CPanel::CPanel(CDisplayPanel* panel, CCtrlBase* parent)
    : wxPanel(ParentWindow(panel, parent), wxID_ANY, wxDefaultPosition, wxDefaultSize,
              parent ? wxTAB_TRAVERSAL : wxTAB_TRAVERSAL | wxRAISED_BORDER, L"panel"),
      CWindowCtrlBase(panel, parent, PANEL, CHILDREN_ONE_SIZER)
{
    // A nested panel gets no colour of its own and so lets its parent's background show, which the
    // properties report as transparent. The top panel, which also has the raised border, takes the
    // system's button face.
    if (parent)
        SetBackgroundColour(wxNullColour);
    else
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    Bind(wxEVT_PAINT, &CPanel::OnPaint, this);
    BindSelection();
}

CString CPanel::GetTreeText()
{
    if (!IsNotebookPage())
        return L"Panel";
    auto* notebook = dynamic_cast<wxNotebook*>(m_pParent->GetWindow());
    // The panel's place among the notebook element's children serves as the page index, so
    // children and pages must be kept in the same order. A place with no page yet gives an empty
    // text, and the tree shows "Page - ".
    const int page = m_pParent->GetChildPosition(this);
    CString text;
    if (notebook && page >= 0 && static_cast<size_t>(page) < notebook->GetPageCount())
        text = notebook->GetPageText(static_cast<size_t>(page));
    return CString().Format(L"Page - %s", text);
}

void CPanel::GetProperties(CProperties& bag)
{
    // "Label" is switched off for panels; a notebook page offers "Tab Label" instead. Choice and
    // table are passed as null, and the panel's own table is added last, after the tab label.
    GetClassProperties(bag, nullptr, nullptr, L"Label");
    if (IsNotebookPage())
    {
        auto* notebook = dynamic_cast<wxNotebook*>(m_pParent->GetWindow());
        const int page = m_pParent->GetChildPosition(this);
        CString text;
        if (notebook && page >= 0 && static_cast<size_t>(page) < notebook->GetPageCount())
            text = notebook->GetPageText(static_cast<size_t>(page));
        bag.AddStringProperty(L"NotebookPage", L"Tab Label", L"The Label of the Tab", text);
    }
    GetStylePropsFromTable(static_cast<int>(GetWindowStyleFlag()), bag, atPanelPropertyTable);
}

void CPanel::UpdateFromProperties(CProperties& bag)
{
    if (IsNotebookPage())
    {
        CPropertyNode* node = nullptr;
        // The tab's text belongs to the notebook, so the change goes through the parent element,
        // which checks the position itself.
        if (bag.GetPropertyByName(L"Tab Label", node, true))
            m_pParent->SetPageLabel(m_pParent->GetChildPosition(this), node->m_strValue);
    }
    UpdateClassProperties(bag, nullptr, atPanelPropertyTable);
}

// Lets the normal painting happen first and then draws the frame over it. ProcessEvent sends the
// same event through the handlers again; that inner call finds m_bPainting set and skips, so the
// toolkit's own painting runs, after which the outer call goes on. Without the flag the handler
// would call itself without end.
void CPanel::OnPaint(wxPaintEvent& event)
{
    if (m_bPainting)
    {
        event.Skip();
        return;
    }
    m_bPainting = true;
    ProcessEvent(event);
    m_bPainting = false;
    CCtrlBase* selected = m_pPanel ? m_pPanel->GetSelection() : nullptr;
    // A sizer has no window to draw a frame around.
    if (!selected || selected->IsSizer())
        return;
    wxWindow* window = selected->GetWindow();
    // Only a direct child is framed, because its rectangle is in this panel's coordinates. A
    // control deeper down is left to the panel that holds it.
    if (window && window->GetParent() == this)
    {
        wxPaintDC dc(this);
        PaintSelectionHandles(dc);
    }
}

// ---- notebook ----

CNotebook::CNotebook(CDisplayPanel* panel, CCtrlBase* parent)
    : wxNotebook(parent->GetWindow(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                 L"notebook"),
      CWindowCtrlBase(panel, parent, NOTEBOOK, CHILDREN_NOTEBOOK_PAGES)
{
    BindSelection();
}

namespace
{

// Empty, the toolkit's lists, rich texts and tab strips ask for less room than their scroll
// bars and tabs need to draw in.
// A tab's room around its label: the toolkit's padding, border and gap.
constexpr int kTabPadding = 32;

// Width and height are raised separately: a best size of 20 by 100 becomes 80 by 100.
wxSize AtLeast(const wxSize& best)
{
    return wxSize(std::max(best.GetWidth(), 80), std::max(best.GetHeight(), 48));
}

} // namespace

wxSize CNotebook::DoGetBestSize() const
{
    // The toolkit's own answer leaves the tab strip out: a strip wider than the notebook makes
    // the toolkit hand its tabs a negative room.
    wxSize best = AtLeast(wxNotebook::DoGetBestSize());
    int tabs = 0;
    // Two labels 40 and 60 wide give 40 + 32 + 60 + 32 = 164, and one more padding below makes
    // 196. The wider of that and the notebook's own best width is used; the height is not changed.
    // The sum is the same wherever the tabs are placed.
    for (size_t i = 0; i < GetPageCount(); ++i)
        tabs += GetTextExtent(GetPageText(i)).GetWidth() + kTabPadding;
    best.SetWidth(std::max(best.GetWidth(), tabs + kTabPadding));
    return best;
}

wxSize CForeignCtrl::DoGetBestSize() const
{
    // A placeholder holds nothing of its own: it still shows where the issue form's list goes.
    return AtLeast(wxWindow::DoGetBestSize());
}

wxSize CRichTextCtrl::DoGetBestSize() const
{
    return AtLeast(wxRichTextCtrl::DoGetBestSize());
}

wxSize CTextCtrl::DoGetBestSize() const
{
    // A field of one line keeps the toolkit's height; the minimum would make it 48 high. Only the
    // multi-line kind needs room for scroll bars.
    const wxSize best = wxTextCtrl::DoGetBestSize();
    return IsMultiLine() ? AtLeast(best) : best;
}

wxSize CListCtrl::DoGetBestSize() const
{
    return AtLeast(wxListCtrl::DoGetBestSize());
}

void CNotebook::GetProperties(CProperties& bag)
{
    GetClassProperties(bag, &s_oTabChoice, atNotebookPropertyTable, L"Label");
}

void CNotebook::UpdateFromProperties(CProperties& bag)
{
    UpdateClassProperties(bag, &s_oTabChoice, atNotebookPropertyTable);
}

// A position outside the pages is ignored. SetSelection sends the page-changing events, unlike
// ChangeSelection.
void CNotebook::SelectPage(int position)
{
    if (position >= 0 && static_cast<size_t>(position) < GetPageCount())
        SetSelection(static_cast<size_t>(position));
}

// Called by CPanel::UpdateFromProperties with the page's place in the tree; a place without a
// page, such as a negative one, changes nothing.
void CNotebook::SetPageLabel(int position, const CString& label)
{
    if (position >= 0 && static_cast<size_t>(position) < GetPageCount())
    {
        SetPageText(static_cast<size_t>(position), label);
        // The tab strip's room follows its labels.
        InvalidateBestSize();
    }
}

// ---- foreign control ----

CForeignCtrl::CForeignCtrl(CDisplayPanel* panel, CCtrlBase* parent, CString name)
    : wxWindow(parent->GetWindow(), wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxPanelNameStr),
      CWindowCtrlBase(panel, parent, FOREIGN_CTRL, CHILDREN_NONE)
{
    // The placeholder has no content to draw, so a plain colour marks its area on the canvas.
    SetBackgroundColour(*wxBLUE);
    // Qualified because wxWindow has a SetName too; this one sets the element's name, which
    // GetTreeText tests. An empty name leaves the one the base class holds.
    if (!name.IsEmpty())
        CCtrlBase::SetName(name);
    BindSelection();
}

CString CForeignCtrl::GetTreeText()
{
    // The element's name decides the text, compared exactly and with case. A placeholder with any
    // other name is shown as "Foreign Control".
    const CString name = CCtrlBase::GetName();
    if (name == L"ID_FOREIGN_HISTORY")
        return L"History";
    if (name == L"ID_FOREIGN_FILES")
        return L"Files";
    return L"Foreign Control";
}

void CForeignCtrl::GetProperties(CProperties& bag)
{
    GetClassProperties(bag, nullptr, atForeignCtrlPropertyTable, nullptr);
}

void CForeignCtrl::UpdateFromProperties(CProperties& bag)
{
    UpdateClassProperties(bag, nullptr, atForeignCtrlPropertyTable);
}

// ---- static text ----

CStaticText::CStaticText(CDisplayPanel* panel, CCtrlBase* parent, const CString& label)
    : wxStaticText(parent->GetWindow(), wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0,
                   wxStaticTextNameStr),
      CWindowCtrlBase(panel, parent, STATIC_TEXT, CHILDREN_NONE)
{
    BindSelection();
}

CString CStaticText::GetTreeText()
{
    return CString().Format(L"Static Text - '%s'", GetLabel());
}

void CStaticText::GetProperties(CProperties& bag)
{
    // Alignment is one choice out of three, while "No Auto Resize" is a separate flag; both end up
    // in the same style word.
    GetClassProperties(bag, &s_oAlignChoice, atStaticTextPropertyTable, nullptr);
}

void CStaticText::UpdateFromProperties(CProperties& bag)
{
    UpdateClassProperties(bag, &s_oAlignChoice, atStaticTextPropertyTable);
}

// ---- edit controls ----

CTextCtrl::CTextCtrl(CDisplayPanel* panel, CCtrlBase* parent, bool multiLine)
    : wxTextCtrl(parent->GetWindow(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 multiLine ? wxTE_MULTILINE : 0, wxDefaultValidator, wxTextCtrlNameStr),
      CWindowCtrlBase(panel, parent, TEXT_CTRL, CHILDREN_NONE)
{
    // The multiLine argument of this constructor settles the kind for the life of the control; the
    // properties cannot change it later.
    BindSelection();
}

void CTextCtrl::GetProperties(CProperties& bag)
{
    // The inherited "Vertical Scrollbar" is switched off for this class, as it is for the rich
    // text.
    GetClassProperties(bag, nullptr, atTextCtrlPropertyTable, L"Vertical Scrollbar");
}

void CTextCtrl::UpdateFromProperties(CProperties& bag)
{
    // One line or several is settled when the toolkit makes the control: a live control
    // whose style bit says otherwise is driven as the other kind and breaks.
    CPropertyNode* multiLine = nullptr;
    // The node in the bag is overwritten, not just passed over. If the user ticks "Multiline" on a
    // one-line field, IsMultiLine() gives false, the node goes back to false and bit 0x20 stays
    // out of the style. The properties dialog copies the bag afterwards, so its history holds the
    // corrected value as well.
    if (bag.GetPropertyByName(L"Multiline", multiLine, false))
        multiLine->m_bValue = IsMultiLine();
    UpdateClassProperties(bag, nullptr, atTextCtrlPropertyTable);
}

CRichTextCtrl::CRichTextCtrl(CDisplayPanel* panel, CCtrlBase* parent)
    : wxRichTextCtrl(parent->GetWindow(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                     wxRE_MULTILINE, wxDefaultValidator, wxTextCtrlNameStr),
      CWindowCtrlBase(panel, parent, RICH_TEXT_CTRL, CHILDREN_NONE)
{
    SetLabel(wxEmptyString);
    BindSelection();
}

void CRichTextCtrl::GetProperties(CProperties& bag)
{
    GetClassProperties(bag, nullptr, atRichTextCtrlPropertyTable, L"Vertical Scrollbar");
}

void CRichTextCtrl::UpdateFromProperties(CProperties& bag)
{
    UpdateClassProperties(bag, nullptr, atRichTextCtrlPropertyTable);
}

// ---- the other controls ----

CCheckBox::CCheckBox(CDisplayPanel* panel, CCtrlBase* parent, const CString& label)
    : wxCheckBox(parent->GetWindow(), wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0,
                 wxDefaultValidator, wxCheckBoxNameStr),
      CWindowCtrlBase(panel, parent, CHECK_BOX, CHILDREN_NONE)
{
    BindSelection();
}

CComboBox::CComboBox(CDisplayPanel* panel, CCtrlBase* parent)
    : wxComboBox(parent->GetWindow(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                 nullptr, wxCB_READONLY, wxDefaultValidator, wxComboBoxNameStr),
      CWindowCtrlBase(panel, parent, COMBO_BOX, CHILDREN_NONE)
{
    // The control is made with wxCB_READONLY, the "Readonly" entry of s_oComboChoice, and with an
    // empty list.
    BindSelection();
}

void CComboBox::GetProperties(CProperties& bag)
{
    // The choice takes the bits 0x4, 0x10 and 0x20, and sorting has 0x8 to itself, so changing one
    // does not disturb the other.
    GetClassProperties(bag, &s_oComboChoice, atComboBoxPropertyTable, nullptr);
}

void CComboBox::UpdateFromProperties(CProperties& bag)
{
    UpdateClassProperties(bag, &s_oComboChoice, atComboBoxPropertyTable);
}

CListCtrl::CListCtrl(CDisplayPanel* panel, CCtrlBase* parent)
    : wxListCtrl(parent->GetWindow(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_NO_HEADER, wxDefaultValidator, wxListCtrlNameStr),
      CWindowCtrlBase(panel, parent, LIST_CTRL, CHILDREN_NONE)
{
    // A new list starts in report mode without a header, which corresponds to "Single Column" with
    // "No Header" ticked.
    BindSelection();
}

void CListCtrl::GetProperties(CProperties& bag)
{
    GetClassProperties(bag, &s_oListChoice, atListCtrlPropertyTable, nullptr);
}

void CListCtrl::UpdateFromProperties(CProperties& bag)
{
    UpdateClassProperties(bag, &s_oListChoice, atListCtrlPropertyTable);
}

CDatePickerCtrl::CDatePickerCtrl(CDisplayPanel* panel, CCtrlBase* parent)
    : wxDatePickerCtrl(parent->GetWindow(), wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                       wxDefaultSize, 0, wxDefaultValidator, L"datectrl"),
      CWindowCtrlBase(panel, parent, DATE_PICKER, CHILDREN_NONE)
{
    // Made with style 0, so neither "Spin" nor "Drop-Down" is asked for and the toolkit uses the
    // kind that suits the platform.
    BindSelection();
}

void CDatePickerCtrl::GetProperties(CProperties& bag)
{
    GetClassProperties(bag, &s_oDateChoice, atDatePickerCtrlPropertyTable, nullptr);
}

void CDatePickerCtrl::UpdateFromProperties(CProperties& bag)
{
    UpdateClassProperties(bag, &s_oDateChoice, atDatePickerCtrlPropertyTable);
}

CButton::CButton(CDisplayPanel* panel, CCtrlBase* parent)
    : wxButton(parent->GetWindow(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
               wxDefaultValidator, wxButtonNameStr),
      CWindowCtrlBase(panel, parent, BUTTON, CHILDREN_NONE)
{
    // The button starts without text; its caption comes through the common "Label" property.
    BindSelection();
}

void CButton::GetProperties(CProperties& bag)
{
    GetClassProperties(bag, nullptr, atButtonPropertyTable, nullptr);
}

void CButton::UpdateFromProperties(CProperties& bag)
{
    UpdateClassProperties(bag, nullptr, atButtonPropertyTable);
}

CHyperLink::CHyperLink(CDisplayPanel* panel, CCtrlBase* parent)
    // The toolkit refuses a link with neither label nor address; the address is never stored.
    : wxHyperlinkCtrl(parent->GetWindow(), wxID_ANY, wxEmptyString, L"about:blank",
                      wxDefaultPosition, wxDefaultSize,
                      wxNO_BORDER | wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT, wxHyperlinkCtrlNameStr),
      CWindowCtrlBase(panel, parent, HYPERLINK, CHILDREN_NONE)
{
    // The toolkit shows the address of a link without a label: a new link has neither.
    SetLabel(wxEmptyString);
    // Comes after the label is cleared, like the other constructors' last step, so the press
    // handler is bound to a finished control.
    BindSelection();
}

} // namespace TARNIX::VWE
