#include "vwx/views/VWXFilterCommonObject.h"

#include "vwx/nodes/VWXNode.h"

#include <wx/menu.h>

namespace TARNIX::VWX
{

namespace
{

// Whether the pattern (lower case) covers the whole text (lower case): '*' any run, '?' one
// character, '\' makes the next character literal, every other character ('[' and '{' too)
// stands for itself. A text that starts with '.' never matches (hidden names stay out of a
// filtered list), and an empty text only an empty pattern. Backtracks to the last '*' only, so
// the cost stays linear in the product of the lengths.
bool MatchPattern(const std::wstring& pattern, const std::wstring& text)
{
    if (text.empty())
        return pattern.empty();
    if (text[0] == L'.')
        return false;
    size_t p = 0;
    size_t t = 0;
    size_t starP = std::wstring::npos; // pattern position after the last '*'
    size_t starT = 0;                  // text position that '*' was matched up to
    while (t < text.size())
    {
        if (p < pattern.size() && pattern[p] == L'*')
        {
            starP = ++p;
            starT = t;
            continue;
        }
        if (p < pattern.size())
        {
            wchar_t want = pattern[p];
            size_t next = p + 1;
            bool any = want == L'?';
            if (want == L'\\' && next < pattern.size())
            {
                want = pattern[next];
                ++next;
                any = false;
            }
            if (any || want == text[t])
            {
                p = next;
                ++t;
                continue;
            }
        }
        if (starP == std::wstring::npos)
            return false;
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

// A wildcard expression when the text holds '*', '?', '[' or '{' outside an escape; such a
// text is matched whole, any other anywhere.
bool IsPattern(const std::wstring& text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == L'\\')
            ++i;
        else if (text[i] == L'*' || text[i] == L'?' || text[i] == L'[' || text[i] == L'{')
            return true;
    }
    return false;
}

std::wstring Lower(const VCM::CString& text)
{
    return text.Lower().ToStdWstring();
}

// Every filter string gives one pattern: itself when it is one, else itself between stars.
// A backslash makes the next character literal in both.
std::wstring BuildPattern(const VCM::CString& filter)
{
    std::wstring pattern = Lower(filter);
    if (!IsPattern(pattern))
        pattern = L"*" + pattern + L"*";
    return pattern;
}

} // namespace

bool CFilterCommonObject::MatchFilter(const VCM::CString& filter, const VCM::CString& text)
{
    return MatchPattern(BuildPattern(filter), Lower(text));
}

void CFilterCommonObject::SetFilterString(const VCM::CString& text)
{
    CFilterObject::SetFilterString(text);
}

bool CFilterCommonObject::CompareToWildFilter(const VCM::CString& text)
{
    return MatchFilter(m_strFilter, text);
}

bool CFilterCommonObject::IncludeChild(CNodePtr child)
{
    if (!HasFilter())
        return true;
    CNodePtr node = m_oNode;
    if (!node.IsOk())
        return true; // the node is gone: nothing left to narrow
    if (m_nSelection == FILTER_ALL)
    {
        const int columns = node->GetListColCount();
        for (int i = 0; i < columns; ++i)
            if (CompareToWildFilter(node->GetChildListColTxt(child, i)))
                return true;
        return false;
    }
    return CompareToWildFilter(node->GetChildListColTxt(child, m_nSelection - 1));
}

void CFilterCommonObject::Initialise()
{
    m_strFilter.Empty();
    m_nSelection = FILTER_ALL;
    m_strDescription = L"Filter 'All'";
    m_nWindowID = 0;
}

wxMenu* CFilterCommonObject::ConstructMenu(int columns)
{
    wxMenu* menu = new wxMenu;
    if (!m_oNode.IsOk())
        return menu;
    for (int i = 0; i < columns && i < FILTER_LAST_COLUMN; ++i)
    {
        VCM::CString label = m_oNode->GetListColHeader(i);
        if (label.IsEmpty()) // a menu item needs a label
            label.Format(L"Column %d", i + 1);
        VCM::CString help;
        help.Format(L"Filter on the '%s' Column", label);
        menu->AppendRadioItem(i + 1, label, help);
    }
    menu->AppendRadioItem(FILTER_ALL, L"All", L"Search All Columns");
    return menu;
}

void CFilterCommonObject::CheckSelection(wxMenu* menu)
{
    if (wxMenuItem* item = menu->FindItem(m_nSelection))
        item->Check(true);
}

wxMenu* CFilterCommonObject::GetMenu()
{
    if (!m_oNode.IsOk())
        return nullptr;
    const int columns = m_oNode->GetListColCount();
    if (columns < 2)
        return nullptr;
    wxMenu* menu = ConstructMenu(columns);
    CheckSelection(menu);
    return menu;
}

} // namespace TARNIX::VWX
