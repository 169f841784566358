#pragma once

// What keeps a menu's items from being taken by their letters: an item without a letter, or a
// letter an earlier item of the same menu already has (the letter then only moves between
// them). Each submenu is a menu of its own.

#include "vwx/controls/VWXMenuMnemonics.h"

#include <wx/menu.h>

#include <map>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

inline std::vector<std::string> MnemonicFaults(wxMenu* menu, const std::string& where = "")
{
    std::vector<std::string> faults;
    if (!menu)
        return faults;
    std::map<wxUniChar, std::string> letters;
    for (wxMenuItem* item : menu->GetMenuItems())
    {
        if (item->IsSeparator())
            continue;
        const std::string label = item->GetItemLabel().BeforeFirst(L'\t').utf8_string();
        if (item->IsSubMenu())
        {
            const std::vector<std::string> inner =
                MnemonicFaults(item->GetSubMenu(), where + label + " > ");
            faults.insert(faults.end(), inner.begin(), inner.end());
        }
        const wxUniChar letter = VWX::MnemonicOf(item->GetItemLabel());
        if (letter == 0)
            faults.push_back(where + "\"" + label + "\" has no letter");
        else if (!letters.emplace(letter, label).second)
            faults.push_back(where + "\"" + label + "\" shares its letter with \"" +
                             letters[letter] + "\"");
    }
    return faults;
}

} // namespace TARNIX::TEST
