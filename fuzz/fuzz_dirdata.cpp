// Folder listing blobs as they come from storage or messages.
//
// Input: one control byte (bit 0: the wider listing with revision, sync level and time), then
// the blob. A blob either decodes or is refused with the listing's own errors; a decoded blob
// must find every item it lists and survive a save and reload unchanged in content. Item
// changes that the narrow listing makes in its blob must leave the bytes, answers and errors
// of the listing that makes them all through its item array.
#include "../tests/vcm/VCMDirectoryDataReference.h"

#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMDirectoryData2.h"
#include "vcm/VCMFilePath.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

using namespace TARNIX::VCM;

namespace
{

struct TEntry
{
    CString m_strName;
    unsigned int m_nID, m_nRevision, m_nSync;
    long m_nTime;
    bool operator==(const TEntry& o) const
    {
        return m_strName == o.m_strName && m_nID == o.m_nID && m_nRevision == o.m_nRevision &&
               m_nSync == o.m_nSync && m_nTime == o.m_nTime;
    }
    bool operator<(const TEntry& o) const
    {
        const int c = std::wcscmp(m_strName.wc_str(), o.m_strName.wc_str());
        if (c != 0)
            return c < 0;
        return std::tie(m_nID, m_nRevision, m_nSync, m_nTime) <
               std::tie(o.m_nID, o.m_nRevision, o.m_nSync, o.m_nTime);
    }
};

std::vector<TEntry> Walk(CDirectoryData& listing)
{
    std::vector<TEntry> out;
    for (TARNIX::__POSITION* pos = listing.GetStartPosition(); pos;)
    {
        TEntry e{};
        listing.GetNextItem(pos, e.m_strName, e.m_nID);
        out.push_back(e);
    }
    return out;
}

std::vector<TEntry> Walk(CDirectoryData2& listing)
{
    std::vector<TEntry> out;
    for (TARNIX::__POSITION* pos = listing.GetStartPosition(); pos;)
    {
        TEntry e{};
        listing.GetNextItem(pos, e.m_strName, e.m_nID, e.m_nRevision, e.m_nSync, e.m_nTime);
        out.push_back(e);
    }
    return out;
}

// A lookup by name: false with the values untouched when absent.
template <typename TListing>
bool Find(TListing& listing, const CString& name, TEntry& e)
{
    if constexpr (std::is_same_v<TListing, CDirectoryData>)
        return listing.FindItem(name, e.m_nID);
    else
        return listing.FindItem(name, e.m_nID, e.m_nRevision, e.m_nSync, e.m_nTime);
}

// A listing not loaded yet answers a lookup from its blob; it must answer as the loaded one,
// and fail where the load fails.
template <typename TListing>
void CheckFreshLookup(const uint8_t* data, size_t size, const CString& name, bool damaged,
                      TListing* loaded)
{
    TListing fresh;
    fresh.SetData(data, static_cast<unsigned long>(size));
    TEntry got{CString(), 7, 7, 7, 7};
    bool found = false;
    try
    {
        found = Find(fresh, name, got);
    }
    catch (const EDirectoryDataError&)
    {
        if (!damaged)
            std::abort();
        return;
    }
    if (damaged)
        std::abort();
    TEntry want{CString(), 7, 7, 7, 7};
    if (found != Find(*loaded, name, want) || !(got == want))
        std::abort();
}

template <typename TListing>
void Check(const uint8_t* data, size_t size)
{
    TListing listing;
    listing.SetData(data, static_cast<unsigned long>(size));
    std::vector<TEntry> items;
    try
    {
        items = Walk(listing);
    }
    catch (const EDirectoryDataError&)
    {
        CheckFreshLookup<TListing>(data, size, CString(L"a"), true, nullptr);
        return; // the one error of a damaged blob, whatever the damage
    }
    for (const auto& e : items)
        CheckFreshLookup(data, size, e.m_strName, false, &listing);
    CheckFreshLookup(data, size, CString(L"a"), false, &listing);
    // Untouched, the blob passes through byte for byte.
    if (listing.GetSize() != size || (size && std::memcmp(listing.GetData(), data, size) != 0))
        std::abort();
    // Walking is in name order and every listed name is found.
    for (size_t i = 1; i < items.size(); ++i)
        if (std::wcscmp(items[i - 1].m_strName.wc_str(), items[i].m_strName.wc_str()) > 0)
            std::abort();
    for (const auto& e : items)
    {
        TEntry found{};
        if (!Find(listing, e.m_strName, found))
            std::abort();
    }
    // A rebuilt blob reads back the same items.
    listing.RemoveAll();
    for (const auto& e : items)
    {
        if constexpr (std::is_same_v<TListing, CDirectoryData>)
            listing.AddItem(e.m_strName, e.m_nID);
        else
            listing.AddItem(e.m_strName, e.m_nID, e.m_nRevision, e.m_nSync, e.m_nTime);
    }
    TListing back;
    back.SetData(listing.GetData(), listing.GetSize());
    // Items of equal names may come out in either order: compare as multisets.
    std::vector<TEntry> again = Walk(back);
    std::sort(items.begin(), items.end());
    std::sort(again.begin(), again.end());
    if (again != items)
        std::abort();
}

// An outcome of one change: its value, or the kind of error it raised.
template <typename F>
long long Outcome(F&& f)
{
    try
    {
        return f();
    }
    catch (const EDirectoryDataError&)
    {
        return -1;
    }
    catch (const EFilePathEncodingError&)
    {
        return -2;
    }
}

// Changes chosen by the input's own bytes, on the blob as read and on the listing that makes
// every change through its item array.
void CheckEdits(const uint8_t* data, size_t size)
{
    CDirectoryData listing;
    TARNIX::TEST::CReferenceListing reference;
    listing.SetData(data, static_cast<unsigned long>(size));
    reference.SetData(data, static_cast<unsigned long>(size));
    std::vector<CString> names = {CString(L"a"), CString(L"zz"), CString(L"\u00e9"), CString(),
                                  CString(L'q', 256)};
    try
    {
        CDirectoryData walked;
        walked.SetData(data, static_cast<unsigned long>(size));
        for (const TEntry& e : Walk(walked))
            names.push_back(e.m_strName);
    }
    catch (const EDirectoryDataError&)
    {
    }
    uint32_t state = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        state = (state ^ data[i]) * 16777619u;
    auto next = [&]() { return state = state * 1103515245u + 12345u, state >> 8; };
    auto bytesOf = [](const CDirectoryDataCmn& l)
    { return std::string(reinterpret_cast<const char*>(l.GetData()), l.GetSize()); };
    for (int step = 0; step < 64; ++step)
    {
        const CString& name = names[next() % names.size()];
        const unsigned int id = 1 + next() % 8;
        unsigned int a = 0, b = 0;
        bool same = true;
        switch (next() % 8)
        {
        case 0:
        case 1:
            same = Outcome([&] { return listing.AddItem(name, id), 0LL; }) ==
                   Outcome([&] { return reference.AddItem(name, id), 0LL; });
            break;
        case 2:
            same = Outcome([&] { return static_cast<long long>(listing.RemoveItem(name)); }) ==
                   Outcome([&] { return static_cast<long long>(reference.RemoveItem(name)); });
            break;
        case 3:
            same = Outcome([&] { return listing.RemoveItem(id), 0LL; }) ==
                   Outcome([&] { return reference.RemoveItem(id), 0LL; });
            break;
        case 4:
            same = Outcome([&] { return listing.FindItem(name, a) ? 1LL : 0LL; }) ==
                       Outcome([&] { return reference.FindItem(name, b) ? 1LL : 0LL; }) &&
                   a == b;
            break;
        case 5:
            same = Outcome([&] { return static_cast<long long>(listing.GetItemCount()); }) ==
                   Outcome([&] { return static_cast<long long>(reference.GetItemCount()); });
            break;
        case 6:
        {
            const CDirectoryData copy(listing);
            const TARNIX::TEST::CReferenceListing referenceCopy(reference);
            listing = copy;
            reference = referenceCopy;
            same = bytesOf(listing) == bytesOf(reference);
            break;
        }
        default:
            same = bytesOf(listing) == bytesOf(reference);
            break;
        }
        if (!same)
            std::abort();
    }
    if (bytesOf(listing) != bytesOf(reference))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        Check<CDirectoryData2>(data + 1, size - 1);
    else
    {
        Check<CDirectoryData>(data + 1, size - 1);
        CheckEdits(data + 1, size - 1);
    }
    return 0;
}
