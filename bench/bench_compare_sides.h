#pragma once

// Two compare sides for the benchmarks: N files in N / 20 folders (two levels), the right side
// with one file in ten changed (half of those edited, a quarter renamed, a quarter moved to the
// other end of their folder).

#include "vwccore/VWCDataManager.h"

#include <string>

namespace TARNIX::BENCH
{

using TList = VCM::CArray<VRO::TFileHashInfo>;

inline VRO::TFileHashInfo Entry(bool folder, unsigned int id, unsigned int parent,
                                const std::wstring& name, unsigned char digest)
{
    VRO::TFileHashInfo info;
    info.m_bIsFolder = folder;
    info.m_nID = id;
    info.m_nParentID = parent;
    info.m_strName = name;
    info.m_aDigest[0] = digest;
    return info;
}

// Folders "d<i>" under the root, each holding "s<j>" sub-folders, each holding 20 files.
inline void MakeSides(int files, TList& left, TList& right)
{
    const int folders = files / 20;
    const int top = folders / 50 > 0 ? folders / 50 : 1;
    unsigned int id = 1;
    left.Add(Entry(true, id, 0, L"", 0));
    right.Add(Entry(true, id, 0, L"", 0));
    ++id;
    int made = 0;
    for (int t = 0; t < top; ++t)
    {
        const unsigned int topID = id++;
        left.Add(Entry(true, topID, 1, L"d" + std::to_wstring(t), 0));
        right.Add(Entry(true, topID, 1, L"d" + std::to_wstring(t), 0));
        for (int s = 0; s < folders / top; ++s, ++made)
        {
            const unsigned int subID = id++;
            left.Add(Entry(true, subID, topID, L"s" + std::to_wstring(s), 0));
            right.Add(Entry(true, subID, topID, L"s" + std::to_wstring(s), 0));
            VRO::TFileHashInfo moved;
            bool hasMoved = false;
            for (int f = 0; f < 20; ++f)
            {
                const unsigned int fileID = id++;
                const std::wstring name = L"file" + std::to_wstring(f) + L".cpp";
                left.Add(Entry(false, fileID, subID, name, 1));
                const int which = (made * 20 + f) % 40; // 4 of 40 differ: one in ten
                if (which == 0 || which == 1)
                    right.Add(Entry(false, fileID, subID, name, 2));
                else if (which == 2)
                    right.Add(Entry(false, fileID, subID, name + L".renamed", 1));
                else if (which == 3 && !hasMoved)
                {
                    moved = Entry(false, fileID, subID, name, 1);
                    hasMoved = true;
                }
                else
                    right.Add(Entry(false, fileID, subID, name, 1));
            }
            if (hasMoved)
                right.Add(moved);
        }
    }
}

} // namespace TARNIX::BENCH
