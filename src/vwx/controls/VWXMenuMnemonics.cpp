/*
 * Gives the items of a menu distinct keyboard letters by moving or adding the '&' in their labels.
 * GiveMnemonics makes two passes over a menu: the first collects the letters that stay and the
 * items left without one, the second picks a free letter for each of those. Submenus are handled
 * by recursion with a set of their own.
 */
#include "vwx/controls/VWXMenuMnemonics.h"

#include <wx/menu.h>

#include <set>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// The place of the mnemonic's '&' in the text; npos without one.
size_t MnemonicPlace(const wxString& text)
{
    // Stops before the last character, so an '&' that ends the text is no mnemonic and the caller
    // can read the character after the place returned.
    for (size_t i = 0; i + 1 < text.length(); ++i)
    {
        if (text[i] != L'&')
            continue;
        if (text[i + 1] == L'&')
        {
            ++i;
            continue;
        }
        return i;
    }
    return wxString::npos;
}

bool IsKey(wxUniChar c)
{
    return wxIsalnum(c);
}

// Where a free letter of the text stands: first one that starts a word, else any; npos for
// none. The text holds no mnemonic; its "&&" pairs are passed over.
size_t FreePlace(const wxString& text, const std::set<wxUniChar>& taken)
{
    size_t any = wxString::npos;
    bool wordStart = true;
    for (size_t i = 0; i < text.length(); ++i)
    {
        const wxUniChar c = text[i];
        if (c == L'&')
        {
            ++i;
            wordStart = true;
            continue;
        }
        if (!IsKey(c))
        {
            wordStart = true;
            continue;
        }
        const bool free = taken.count(static_cast<wxUniChar>(wxTolower(c))) == 0;
        if (free && wordStart)
            return i;
        if (free && any == wxString::npos)
            any = i;
        wordStart = false;
    }
    return any;
}

} // namespace

wxUniChar MnemonicOf(const wxString& label)
{
    // Whatever follows the Tab is the shortcut text, where an '&' does not count.
    const wxString text = label.BeforeFirst(L'\t');
    const size_t at = MnemonicPlace(text);
    if (at == wxString::npos || !IsKey(text[at + 1]))
        return 0;
    return static_cast<wxUniChar>(wxTolower(text[at + 1]));
}

void GiveMnemonics(wxMenu* menu)
{
    if (!menu)
        return;
    std::set<wxUniChar> taken;
    std::vector<wxMenuItem*> without;
    for (wxMenuItem* item : menu->GetMenuItems())
    {
        if (item->IsSeparator())
            continue;
        if (item->IsSubMenu())
            GiveMnemonics(item->GetSubMenu());
        const wxUniChar letter = MnemonicOf(item->GetItemLabel());
        if (letter == 0 || !taken.insert(letter).second)
            without.push_back(item);
    }
    // Runs only once all kept letters are known, so a new letter cannot take one from a later
    // item. With "&Close" before "&Copy", c is taken and the second becomes "C&opy" if o is free.
    for (wxMenuItem* item : without)
    {
        const wxString label = item->GetItemLabel();
        wxString text = label.BeforeFirst(L'\t');
        const wxString keys =
            label.Find(L'\t') == wxNOT_FOUND ? wxString() : L"\t" + label.AfterFirst(L'\t');
        const size_t own = MnemonicPlace(text);
        if (own != wxString::npos)
            text.erase(own, 1);
        const size_t at = FreePlace(text, taken);
        if (at == wxString::npos)
        {
            // The '&' is already out of the text, so the label is written back without the letter
            // it shared.
            if (own != wxString::npos)
                item->SetItemLabel(text + keys);
            continue;
        }
        taken.insert(static_cast<wxUniChar>(wxTolower(text[at])));
        text.insert(at, L"&");
        item->SetItemLabel(text + keys);
    }
}

} // namespace TARNIX::VWX
