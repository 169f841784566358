// Any text saved as a list of recent find texts or file patterns: it parses, keeps at most 20
// entries, none empty and none holding the separator, and saves back to a text that parses to
// the same list; adding any text keeps those rules.
//
// Input: bytes as characters (0x60 the separator); a byte 0xFF ends the saved text, and the
// rest is one more text to add.

#include "vwxstreams/VWXStreamSearch.h"

#include <cstdint>
#include <cstdlib>

namespace
{

using TARNIX::VWX::CStreamSearchSavedParameters;

void Check(const CStreamSearchSavedParameters& list)
{
    const auto& entries = list.GetEntries();
    if (entries.GetCount() > CStreamSearchSavedParameters::kMaxEntries)
        std::abort();
    for (int i = 0; i < entries.GetCount(); ++i)
        if (entries[i].IsEmpty() || entries[i].Find(L'`') != wxNOT_FOUND)
            std::abort();
    CStreamSearchSavedParameters again;
    if (!again.Parse(list.GetString()) || again.GetEntries().GetCount() != entries.GetCount())
        std::abort();
    for (int i = 0; i < entries.GetCount(); ++i)
        if (again.GetEntries()[i] != entries[i])
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TARNIX::VCM::CString saved, added;
    bool second = false;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0xFF && !second)
        {
            second = true;
            continue;
        }
        (second ? added : saved) += static_cast<wchar_t>(data[i] == 0 ? 1 : data[i]);
    }
    CStreamSearchSavedParameters list;
    if (!list.Parse(saved))
        std::abort();
    Check(list);
    list.Add(added);
    Check(list);
    if (!added.IsEmpty() && added.Find(L'`') == wxNOT_FOUND && list.GetEntries()[0] != added)
        std::abort();
    return 0;
}
