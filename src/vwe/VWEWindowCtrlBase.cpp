/*
 * Carries the properties common to window elements between the live toolkit window and a property
 * bag, and ties mouse presses to the canvas's selection. The window itself is the store: its style
 * word, label, colours and font are read from it and written back, while the field and the two
 * default-size flags are kept in the element. Derived classes come in through GetClassProperties
 * and UpdateClassProperties, which add their own choice and flags around the common steps. Their
 * constructors call BindSelection once the window exists.
 */
#include "vwe/VWEWindowCtrlBase.h"

#include "vwe/VWEDisplayPanel.h"

#include <wx/dc.h>
#include <wx/tooltip.h>
#include <wx/window.h>

namespace TARNIX::VWE
{

using VCM::CArray;
using VCM::CString;

namespace
{

// The three border arrays are read by the same index, so a new border needs an entry at the same
// place in each, and the count of 7 in s_oBorderChoice must follow.
const wchar_t* const s_aBorderLabels[] = {L"Default Border", L"No Border",     L"Static Border",
                                          L"Simple Border",  L"Raised Border", L"Sunken Border",
                                          L"Double Border"};
const int s_aBorderValues[] = {0, 0x200000, 0x1000000, 0x2000000, 0x4000000, 0x8000000, 0x10000000};
const wchar_t* const s_aBorderStyles[] = {
    L"wxBORDER_DEFAULT", L"wxNO_BORDER",     L"wxSTATIC_BORDER", L"wxSIMPLE_BORDER",
    L"wxRAISED_BORDER",  L"wxSUNKEN_BORDER", L"wxDOUBLE_BORDER"};

// Copies the table's parallel arrays into the bag's form and lets the current style word pick the
// entry shown as selected.
void AddChoice(CProperties& bag, const TChoiceTable& table, int style)
{
    CArray<CString> labels;
    CArray<CString> styles;
    wxArrayInt values;
    for (int i = 0; i < table.m_nCount; ++i)
    {
        labels.Add(table.m_pLabels[i]);
        values.Add(table.m_pValues[i]);
        styles.Add(table.m_pStyleNames[i]);
    }
    bag.AddStringArrayProperty(table.m_pCategory, table.m_pName, table.m_pHelp, labels,
                               CCtrlBase::GetComboStyleSelection(style, values), values, styles);
}

const TChoiceTable s_oBorderChoice = {
    L"Border",       L"Styles",      L"The style of boarder around the control", 7, s_aBorderLabels,
    s_aBorderValues, s_aBorderStyles};

} // namespace

CWindowCtrlBase::CWindowCtrlBase(CDisplayPanel* panel, CCtrlBase* parent, TCtrlType kind,
                                 TChildrenType rule)
    : CCtrlBase(panel, parent, kind, rule)
{
}

// Needs a live window, as GetWindow is used without a null check.
void CWindowCtrlBase::GetProperties(CProperties& bag)
{
    CCtrlBase::GetProperties(bag);
    wxWindow* window = GetWindow();
    const int style = static_cast<int>(window->GetWindowStyleFlag());

    CArray<CString> names;
    wxArrayInt ids;
    // The first entry is a blank with id -1, which stands for no field and is selected unless
    // GetFields changes the selection.
    names.Add(CString());
    ids.Add(-1);
    int selection = 0;
    if (m_pPanel)
        m_pPanel->GetFields(GetCtrlType(), m_strField, names, ids, selection);
    // More than one name means that the panel added fields to the blank; with the blank alone
    // there is nothing to choose and the property is left out.
    if (names.GetCount() > 1)
        bag.AddStringArrayProperty(L"Tarnix", L"Field", L"The Field this control is connected too",
                                   names, selection, ids, CArray<CString>());

    AddChoice(bag, s_oBorderChoice, style);
    bag.AddStringProperty(L"Styles", L"Label", L"The Label of the control", window->GetLabel());
    bag.AddStringProperty(L"Styles", L"ToolTip", L"The ToolTip of the control",
                          window->GetToolTipText());
    // A window without a colour of its own shows its parent's background. (The toolkit's own
    // answer, HasTransparentBackground, is true for some controls whatever their colour.)
    bag.AddBoolProperty(L"Styles", L"Background Transparent",
                        L"The background of the control is Transparent", CString(),
                        !window->UseBgCol());
    const wxColour background = window->GetBackgroundColour();
    bag.AddColourProperty(L"Styles", L"Background Colour", L"The background of the control",
                          &background);
    const wxColour foreground = window->GetForegroundColour();
    bag.AddColourProperty(L"Styles", L"Foreground Colour", L"The foreground of the control",
                          &foreground);
    const wxSize size = window->GetSize();
    // The bag holds -1 while the size is left to the toolkit, not the pixels the control has just
    // now. Otherwise a plain OK would turn a default size into a fixed one.
    bag.AddNumericProperty(L"Size", L"Width", L"The width of the control",
                           m_bDefaultWidth ? -1 : size.GetWidth());
    bag.AddNumericProperty(L"Size", L"Height", L"The Height of the control",
                           m_bDefaultHeight ? -1 : size.GetHeight());
    bag.AddFontProperty(L"Styles", L"Font", L"The Font used inside the control", window->GetFont());
    GetStylePropsFromTable(style, bag, atControlPropertyTable);
}

// Properties not found in the bag leave the window as it is. Style changes are gathered in work
// and reach the window in one call near the end.
void CWindowCtrlBase::UpdateFromProperties(CProperties& bag)
{
    wxWindow* window = GetWindow();
    int work = static_cast<int>(window->GetWindowStyleFlag());
    CPropertyNode* node = nullptr;
    if (bag.GetPropertyByName(L"Field", node, true))
        SetField(node->m_strValue);
    if (bag.GetPropertyByName(L"Border", node, true))
        SetComboStyleSelection(work, node, -1);
    if (bag.GetPropertyByName(L"Label", node, true))
        window->SetLabel(node->m_strValue);
    if (bag.GetPropertyByName(L"ToolTip", node, true))
    {
        if (node->m_strValue.IsEmpty())
            window->UnsetToolTip();
        else
            window->SetToolTip(node->m_strValue);
    }
    if (bag.GetPropertyByName(L"Background Transparent", node, true))
    {
        // The null colour takes the window's own colour away, which is what GetProperties reads
        // back as transparent. The stored background colour is looked at only when the flag is
        // off.
        if (node->m_bValue)
            window->SetBackgroundColour(wxNullColour);
        else if (bag.GetPropertyByName(L"Background Colour", node, true) && node->m_pColour)
            window->SetBackgroundColour(*node->m_pColour);
    }
    if (bag.GetPropertyByName(L"Foreground Colour", node, true) && node->m_pColour)
        window->SetForegroundColour(*node->m_pColour);
    if (bag.GetPropertyByName(L"Width", node, true))
    {
        const int w = node->m_nValue;
        m_bDefaultWidth = w == -1;
        // Size is applied only when both width and height are in the bag.
        if (bag.GetPropertyByName(L"Height", node, true))
        {
            const int h = node->m_nValue;
            m_bDefaultHeight = h == -1;
            // Values below -1 are treated as -1. Width 120 and height -1 give a minimum width of
            // 120 with the height left free, and wxSIZE_AUTO then fills in the best height. The
            // minimum size makes the sizer respect the values at the next layout; the two leading
            // -1 keep the position.
            const wxSize size(w < -1 ? -1 : w, h < -1 ? -1 : h);
            window->SetMinSize(size);
            window->SetSize(-1, -1, size.GetWidth(), size.GetHeight(), wxSIZE_AUTO);
        }
    }
    if (bag.GetPropertyByName(L"Font", node, true) && node->m_oFont.IsOk())
        window->SetFont(node->m_oFont);
    SetStylePropsFromTable(work, bag, atControlPropertyTable);
    window->SetWindowStyleFlag(work);
    CCtrlBase::UpdateFromProperties(bag);
}

void CWindowCtrlBase::GetClassProperties(CProperties& bag, const TChoiceTable* choice,
                                         const TPropertyTable* table, const wchar_t* deactivate)
{
    // The class name is spelled out because derived GetProperties overrides call this method: a
    // virtual call would come straight back to them and never end.
    CWindowCtrlBase::GetProperties(bag);
    const int style = static_cast<int>(GetWindow()->GetWindowStyleFlag());
    if (choice)
        AddChoice(bag, *choice, style);
    if (deactivate)
        bag.DeactivatePropertyByName(deactivate);
    if (table)
        GetStylePropsFromTable(style, bag, table);
}

void CWindowCtrlBase::UpdateClassProperties(CProperties& bag, const TChoiceTable* choice,
                                            const TPropertyTable* table)
{
    wxWindow* window = GetWindow();
    int work = static_cast<int>(window->GetWindowStyleFlag());
    CPropertyNode* node = nullptr;
    if (choice && bag.GetPropertyByName(choice->m_pName, node, true))
        SetComboStyleSelection(work, node, -1);
    if (table)
        SetStylePropsFromTable(work, bag, table);
    // The class's own bits must be in the window before the common update runs, since that reads
    // the style word afresh and adds the border and common flags to it. Written afterwards, work
    // would put the old border back.
    window->SetWindowStyleFlag(work);
    CWindowCtrlBase::UpdateFromProperties(bag);
}

void CWindowCtrlBase::PaintSelectionHandles(wxDC& dc)
{
    dc.SetPen(wxPen(*wxRED, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    if (!dc.IsOk() || !m_pPanel || !m_pPanel->GetSelection())
        return;
    wxWindow* selected = m_pPanel->GetSelection()->GetWindow();
    if (!selected)
        return;
    // The rectangle is in the coordinates of the selected window's parent, so dc must draw on that
    // parent. The frame lies 2 pixels outside: a control at 10,10 of 80 by 20 gets a rectangle at
    // 8,8 of 84 by 24.
    const wxRect rect = selected->GetRect();
    dc.DrawRectangle(rect.x - 2, rect.y - 2, rect.width + 4, rect.height + 4);
}

// To be called from the constructor of the derived class, after its toolkit window is made. Inner
// windows created later are not reached.
void CWindowCtrlBase::BindSelection()
{
    BindSelectionTo(GetWindow());
}

void CWindowCtrlBase::BindSelectionTo(wxWindow* window)
{
    window->Bind(wxEVT_LEFT_DOWN, &CWindowCtrlBase::OnLeftDown, this);
    // The inner windows of composed controls (the list's rows, the picker's parts).
    for (wxWindow* child : window->GetChildren())
        if (!dynamic_cast<CCtrlBase*>(child))
            BindSelectionTo(child);
}

void CWindowCtrlBase::OnLeftDown(wxMouseEvent&)
{
    // Not skipped: on the design canvas a press selects and never works the control.
    if (m_pPanel)
        m_pPanel->SetSelection(this, true);
}

} // namespace TARNIX::VWE
