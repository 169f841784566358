#include "vwe/VWECtrlBase.h"

#include <wx/sizer.h>

namespace TARNIX::VWE
{

using VCM::CArray;
using VCM::CString;

const TPropertyTable atControlBaseFlagTable[] = {
    {0x40, L"Layout", L"Border Top", L"Sets whether the control has a border at the top", L"wxTOP"},
    {0x80, L"Layout", L"Border Bottom", L"Sets whether the control has a border at the bottom",
     L"wxBOTTOM"},
    {0x10, L"Layout", L"Border Left", L"Sets whether the control has a border at the left",
     L"wxLEFT"},
    {0x20, L"Layout", L"Border Right", L"Sets whether the control has a border at the right",
     L"wxRIGHT"},
    {0x4000, L"Layout", L"Shaped", L"The control will expand while keeping its ratio", L"wxSHAPED"},
    {0x8000, L"Layout", L"Fixed Min Size", L"Whether the minimum size will adjust",
     L"wxFIXED_MINSIZE"},
    {-1, L"end", L"end", L"", L""},
};

const TPropertyTable atControlPropertyTable[] = {
    {0x40000, L"Styles", L"Wants Characters",
     L"Indicates that the control wants char/key events for buttons such as tab and enter",
     L"wxWANTS_CHARS"},
    {static_cast<int>(0x80000000u), L"Styles", L"Vertical Scrollbar",
     L"Gives the control a vertical scrollbar", L"wxVSCROLL"},
    {0x40000000, L"Styles", L"Horizontal Scrollbar", L"Gives the control a horizontal scrollbar",
     L"wxHSCROLL"},
    {-1, L"end", L"end", L"", L""},
};

int CCtrlBase::s_nNextCtrlBaseId = 0;

CCtrlBase::CCtrlBase(CDisplayPanel* panel, CCtrlBase* parent, TCtrlType kind, TChildrenType rule)
    : m_pPanel(panel), m_pParent(parent), m_eType(kind), m_eChildren(rule),
      m_nId(s_nNextCtrlBaseId++)
{
    m_bNotebookItem = parent && (parent->GetCtrlType() == NOTEBOOK || parent->IsNotebookItem());
}

CCtrlBase::~CCtrlBase() = default;

int CCtrlBase::AddChild(CCtrlBase* child, CCtrlBase* after)
{
    if (!after)
    {
        m_aChildren.InsertAt(0, child);
        return 0;
    }
    const int p = GetChildPosition(after);
    if (p < 0 || p + 1 >= m_aChildren.GetCount())
    {
        m_aChildren.Add(child);
        return -1;
    }
    m_aChildren.InsertAt(p + 1, child);
    return p + 1;
}

int CCtrlBase::GetChildPosition(const CCtrlBase* child) const
{
    if (!child)
        return -1;
    for (int i = 0; i < m_aChildren.GetCount(); ++i)
        if (m_aChildren[i] == child)
            return i;
    return -1;
}

void CCtrlBase::DeleteChild(int position)
{
    if (position >= 0 && position < m_aChildren.GetCount())
        m_aChildren.RemoveAt(position);
}

CCtrlBase* CCtrlBase::GetFirstChild(int& cursor) const
{
    cursor = 0;
    return m_aChildren.GetCount() > 0 ? m_aChildren[0] : nullptr;
}

CCtrlBase* CCtrlBase::GetNextChild(int& cursor) const
{
    if (cursor + 1 >= m_aChildren.GetCount())
        return nullptr;
    return m_aChildren[++cursor];
}

CCtrlBase* CCtrlBase::GetLastChild(int& cursor) const
{
    cursor = m_aChildren.GetCount() - 1;
    return cursor >= 0 ? m_aChildren[cursor] : nullptr;
}

CCtrlBase* CCtrlBase::GetPreviousChild(int& cursor) const
{
    if (cursor <= 0 || cursor > m_aChildren.GetCount())
        return nullptr;
    return m_aChildren[--cursor];
}

CCtrlBase* CCtrlBase::GetLastChild() const
{
    int cursor = 0;
    return GetLastChild(cursor);
}

CCtrlBase* CCtrlBase::GetPreviousSibling() const
{
    if (!m_pParent)
        return nullptr;
    const int p = m_pParent->GetChildPosition(this);
    return p > 0 ? m_pParent->m_aChildren[p - 1] : nullptr;
}

CCtrlBase* CCtrlBase::GetNextSibling() const
{
    if (!m_pParent)
        return nullptr;
    const int p = m_pParent->GetChildPosition(this);
    return p >= 0 && p + 1 < m_pParent->m_aChildren.GetCount() ? m_pParent->m_aChildren[p + 1]
                                                               : nullptr;
}

void CCtrlBase::DetachFromParent()
{
    if (m_pParent)
        m_pParent->DeleteChild(m_pParent->GetChildPosition(this));
}

bool CCtrlBase::CanBeChild(TCtrlType kind) const
{
    switch (m_eChildren)
    {
    case CHILDREN_ONE_SIZER:
        return IsSizerKind(kind) && CanIAddSizer();
    case CHILDREN_NOTEBOOK_PAGES:
        return kind == PANEL;
    case CHILDREN_WINDOWS_AND_SIZERS:
        return !IsSizerKind(kind) || CanIAddSizer();
    case CHILDREN_NONE:
    default:
        return false;
    }
}

bool CCtrlBase::CanIAddSizer() const
{
    if (IsSizer())
        return true;
    for (int i = 0; i < m_aChildren.GetCount(); ++i)
        if (m_aChildren[i]->IsSizer())
            return false;
    return true;
}

bool CCtrlBase::CanBeUsedToAdd(TCtrlType kind) const
{
    if (CanBeChild(kind))
        return true;
    return m_pParent && m_pParent->CanBeChild(kind);
}

CString CCtrlBase::GetMenuLabel(TCtrlType kind, const CString& label) const
{
    return CanBeChild(kind) ? CString(label + L"(child)") : label;
}

bool CCtrlBase::IsSizerItem() const
{
    return m_pParent && m_pParent->IsSizer();
}

wxSizerItem* CCtrlBase::GetOurSizerItem() const
{
    if (!IsSizerItem())
        return nullptr;
    return static_cast<CSizerCtrlBase*>(m_pParent)->GetSizerItem(this);
}

int CCtrlBase::GetBorder() const
{
    wxSizerItem* item = GetOurSizerItem();
    return item ? item->GetBorder() : 0;
}

int CCtrlBase::GetStretchFactor() const
{
    wxSizerItem* item = GetOurSizerItem();
    return item ? item->GetProportion() : 0;
}

int CCtrlBase::GetFlag() const
{
    wxSizerItem* item = GetOurSizerItem();
    return item ? item->GetFlag() : 0;
}

void CCtrlBase::SetBorder(int border)
{
    if (wxSizerItem* item = GetOurSizerItem())
        item->SetBorder(border);
}

void CCtrlBase::SetStretchFactor(int factor)
{
    if (wxSizerItem* item = GetOurSizerItem())
        item->SetProportion(factor);
}

void CCtrlBase::SetFlag(int flag)
{
    if (wxSizerItem* item = GetOurSizerItem())
        item->SetFlag(flag);
}

namespace
{

void AddAlignment(CProperties& bag, const wchar_t* name, const wchar_t* help,
                  const wchar_t* const labels[4], const int values[4],
                  const wchar_t* const styles[4], int flags)
{
    CArray<CString> labelList;
    CArray<CString> styleList;
    wxArrayInt valueList;
    for (int i = 0; i < 4; ++i)
    {
        labelList.Add(labels[i]);
        styleList.Add(styles[i]);
        valueList.Add(values[i]);
    }
    bag.AddStringArrayProperty(L"Layout", name, help, labelList,
                               CCtrlBase::GetComboStyleSelection(flags, valueList), valueList,
                               styleList);
}

const wchar_t* const s_aAlignHLabels[4] = {L"Align Left", L"Align Right", L"Alight Centre",
                                           L"Expand"};
const int s_aAlignHValues[4] = {0, 0x200, 0x100, 0x2000};
const wchar_t* const s_aAlignHStyles[4] = {L"wxALIGN_LEFT", L"wxALIGN_RIGHT",
                                           L"wxALIGN_CENTER_HORIZONTAL", L"wxEXPAND"};
const wchar_t* const s_aAlignVLabels[4] = {L"Align Top", L"Align Bottom", L"Alight Centre",
                                           L"Expand"};
const int s_aAlignVValues[4] = {0, 0x400, 0x800, 0x2000};
const wchar_t* const s_aAlignVStyles[4] = {L"wxALIGN_TOP", L"wxALIGN_BOTTOM",
                                           L"wxALIGN_CENTER_VERTICAL", L"wxEXPAND"};

} // namespace

void CCtrlBase::GetProperties(CProperties& bag)
{
    if (!IsSizerItem())
        return;
    bag.StartSizerItem();
    bag.AddNumericProperty(L"Layout", L"Border Width", L"The size of the controls border",
                           GetBorder());
    bag.AddNumericProperty(L"Layout", L"Stretch Factor",
                           L"The ammount the control will stretch compared to other controls",
                           GetStretchFactor());
    const int flags = GetFlag();
    const int alignment = m_pParent->GetChildAlignment();
    if (alignment == 0 || alignment == 2)
        AddAlignment(bag, L"Align H", L"The horizontal alignment of the control", s_aAlignHLabels,
                     s_aAlignHValues, s_aAlignHStyles, flags);
    if (alignment == 1 || alignment == 2)
        AddAlignment(bag, L"Align V", L"The vertical alignment of the control", s_aAlignVLabels,
                     s_aAlignVValues, s_aAlignVStyles, flags);
    GetStylePropsFromTable(flags, bag, atControlBaseFlagTable);
    bag.EndSizerItem();
}

void CCtrlBase::UpdateFromProperties(CProperties& bag)
{
    if (!IsSizerItem())
        return;
    CPropertyNode* node = nullptr;
    if (bag.GetPropertyByName(L"Border Width", node, true))
        SetBorder(node->m_nValue);
    if (bag.GetPropertyByName(L"Stretch Factor", node, true))
        SetStretchFactor(node->m_nValue);
    int work = GetFlag();
    SetStylePropsFromTable(work, bag, atControlBaseFlagTable);
    int keep = -1;
    const int alignment = m_pParent->GetChildAlignment();
    if (alignment == 0 || alignment == 2)
    {
        if (bag.GetPropertyByName(L"Align H", node, true))
            SetComboStyleSelection(work, node, -1);
        if (node && node->m_nValue >= 0 && node->m_nValue < node->m_aStyleNames.GetCount() &&
            node->m_aStyleNames[node->m_nValue] == L"wxEXPAND")
            keep = node->m_nValue;
    }
    if (alignment == 1 || alignment == 2)
    {
        if (bag.GetPropertyByName(L"Align V", node, true))
            SetComboStyleSelection(work, node, keep);
    }
    SetFlag(work);
}

void CCtrlBase::SetName(CString name)
{
    if (name.IsEmpty())
        name.Format(L"%s %d", GetTitle(), GetNextId());
    else if (name.Find(GetTitle().wc_str()) >= 0)
    {
        const int blank = name.Find(L' ');
        const size_t last = name.find_last_of(L' ');
        if (blank >= 0 && last != wxString::npos)
        {
            const CString tail = name.Mid(last + 1);
            long n = 0;
            if (!tail.IsEmpty() && tail.IsNumber(false) && tail.ToLong(&n) && n > GetIdCount())
                SetIdCount(static_cast<int>(n));
        }
    }
    m_strName = name;
}

CString CCtrlBase::PreProcessName(const CString& name)
{
    const int colon = name.Find(L':');
    return colon < 0 ? name : CString(name.Mid(static_cast<size_t>(colon) + 1));
}

void CCtrlBase::GetStylePropsFromTable(int style, CProperties& bag, const TPropertyTable* table)
{
    for (const TPropertyTable* row = table; wcscmp(row->m_pCategory, L"end") != 0; ++row)
        bag.AddBoolProperty(row->m_pCategory, row->m_pCaption, row->m_pHelp, row->m_pStyleName,
                            (style & row->m_nValue) != 0);
}

void CCtrlBase::SetStylePropsFromTable(int& style, CProperties& bag, const TPropertyTable* table)
{
    for (const TPropertyTable* row = table; wcscmp(row->m_pCategory, L"end") != 0; ++row)
    {
        CPropertyNode* node = nullptr;
        if (!bag.GetPropertyByName(row->m_pCaption, node, true))
            continue;
        if (node->m_bValue)
            style |= row->m_nValue;
        else
            style &= ~row->m_nValue;
    }
}

int CCtrlBase::GetComboStyleSelection(int style, const wxArrayInt& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        if ((style & values[i]) != 0)
            return static_cast<int>(i);
    return 0;
}

void CCtrlBase::SetComboStyleSelection(int& style, const CPropertyNode* choice, int keep)
{
    if (!choice || !choice->m_bActive)
        return;
    for (size_t i = 0; i < choice->m_aValues.size(); ++i)
        if (static_cast<int>(i) != keep)
            style &= ~choice->m_aValues[i];
    if (choice->m_nValue >= 0 && choice->m_nValue < static_cast<int>(choice->m_aValues.size()))
        style |= choice->m_aValues[static_cast<size_t>(choice->m_nValue)];
}

CCtrlBase* CCtrlBase::GetNotebook(int& page)
{
    page = -1;
    CCtrlBase* passed = this;
    for (CCtrlBase* up = m_pParent; up; up = up->m_pParent)
    {
        if (up->GetCtrlType() == NOTEBOOK)
        {
            page = up->GetChildPosition(passed);
            return up;
        }
        passed = up;
    }
    return nullptr;
}

bool CCtrlBase::MakeVisable()
{
    if (!m_bNotebookItem)
        return false;
    int page = -1;
    CCtrlBase* notebook = GetNotebook(page);
    if (notebook)
    {
        if (page >= 0)
            notebook->SelectPage(page);
        notebook->MakeVisable();
    }
    return true;
}

CSizerCtrlBase::CSizerCtrlBase(CDisplayPanel* panel, CCtrlBase* parent, TCtrlType kind)
    : CCtrlBase(panel, parent, kind, CHILDREN_WINDOWS_AND_SIZERS)
{
}

wxWindow* CSizerCtrlBase::GetWindow()
{
    return m_pParent ? m_pParent->GetWindow() : nullptr;
}

wxSizerItem* CSizerCtrlBase::GetSizerItem(const CCtrlBase* child)
{
    const int p = GetChildPosition(child);
    if (p < 0)
        return nullptr;
    wxSizer* sizer = GetSizer();
    return sizer && static_cast<size_t>(p) < sizer->GetItemCount()
               ? sizer->GetItem(static_cast<size_t>(p))
               : nullptr;
}

} // namespace TARNIX::VWE
