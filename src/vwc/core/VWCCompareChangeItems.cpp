/*
 * Turns the callbacks of a tree comparison into a flat list of change items. Compare clears the
 * old result, lets a CDataManager walk both lists with this object as its output, then pairs the
 * moves. During the walk AddFolder and CloseFolder keep m_oFolder at the current path, and
 * AddFolder and AddFile pass each difference to Append. m_aItems and m_aHidden run in parallel by
 * index, so they must grow and empty together.
 */
#include "vwccore/VWCCompareChangeItems.h"

#include <unordered_map>

namespace TARNIX::VWC
{

namespace
{

bool IsFolderType(unsigned short type)
{
    return type == CCompareChangeItems::ITEM_FOLDER_ADD ||
           type == CCompareChangeItems::ITEM_FOLDER_DELETE;
}

unsigned int Position(int index)
{
    return index < 0 ? CCompareChangeItems::kAbsent : static_cast<unsigned int>(index);
}

} // namespace

CCompareChangeItems::CCompareChangeItems(const VCM::CString& changeID) : m_strChangeID(changeID) {}

void CCompareChangeItems::ResetItems()
{
    m_aItems.RemoveAll();
    m_aHidden.clear();
    m_oFolder = VCM::CFilePath();
    m_nCounter = 0;
}

void CCompareChangeItems::Compare(const VCM::CArray<VRO::TFileHashInfo>& source,
                                  const VCM::CArray<VRO::TFileHashInfo>& destination)
{
    // CreateTrees reports everything before it returns, so PairMoves sees the full list. Pairing
    // cannot happen while items arrive, because a delete may be reported before its add.
    ResetItems();
    CDataManager manager;
    manager.CreateTrees(source, destination, this);
    PairMoves();
}

void CCompareChangeItems::Append(unsigned short type, unsigned int fileID,
                                 const VCM::CFilePath& path, int leftIndex, int rightIndex,
                                 bool haveDestination, const unsigned int& rightRevision)
{
    VRO::TChangeItem item;
    item.m_strChangeID = m_strChangeID;
    item.m_nItemNo = static_cast<unsigned int>(m_nCounter++);
    item.m_nType = type;
    item.m_nFileID = fileID;
    item.m_oPath = path;
    item.m_nServerBaseRevision = Position(rightIndex);
    item.m_nLocalBaseRevision = Position(leftIndex);
    // A destination entry at revision 4 gives 5. For an add rightIndex is -1, so haveDestination
    // is false and the result is 1.
    item.m_nLocalNewRevision = haveDestination ? rightRevision + 1 : 1;
    m_aItems.Add(item);
    m_aHidden.push_back(false);
}

void CCompareChangeItems::AddFolder(int leftIndex, int rightIndex, const VCM::CString& name,
                                    TState state, const unsigned int& leftID,
                                    const unsigned int& rightID, const unsigned int&,
                                    const unsigned int& rightRevision)
{
    // The name joins the path for matching and modified folders too, though they yield no item:
    // their contents need it, and CloseFolder takes one name off for each folder.
    m_oFolder.Add(name);
    if (state == CMP_NEW_LEFT)
        Append(ITEM_FOLDER_ADD, leftID, m_oFolder, leftIndex, rightIndex, rightIndex >= 0,
               rightRevision);
    else if (state == CMP_NEW_RIGHT)
        Append(ITEM_FOLDER_DELETE, rightID, m_oFolder, leftIndex, rightIndex, rightIndex >= 0,
               rightRevision);
}

void CCompareChangeItems::AddFolder(int leftIndex, int rightIndex, const VCM::CString& name,
                                    TState state)
{
    AddFolder(leftIndex, rightIndex, name, state, 0, 0, 0, 0);
}

void CCompareChangeItems::CloseFolder(TState)
{
    if (m_oFolder.GetItemCount() > 0)
        m_oFolder.RemoveLastItem();
}

void CCompareChangeItems::AddFile(int leftIndex, int rightIndex, const VCM::CString& name,
                                  TState state, const unsigned int& leftID,
                                  const unsigned int& rightID, const unsigned int&,
                                  const unsigned int& rightRevision)
{
    unsigned short type = 0;
    unsigned int id = 0;
    switch (state)
    {
    case CMP_MODIFIED:
        type = ITEM_FILE_EDIT, id = rightID;
        break;
    case CMP_NEW_LEFT:
        type = ITEM_FILE_ADD, id = leftID;
        break;
    case CMP_NEW_RIGHT:
        type = ITEM_FILE_DELETE, id = rightID;
        break;
    // Matching files leave no item.
    default:
        return;
    }
    VCM::CFilePath path = m_oFolder;
    path.Add(name);
    Append(type, id, path, leftIndex, rightIndex, rightIndex >= 0, rightRevision);
}

void CCompareChangeItems::AddFile(int leftIndex, int rightIndex, const VCM::CString& name,
                                  TState state)
{
    AddFile(leftIndex, rightIndex, name, state, 0, 0, 0, 0);
}

void CCompareChangeItems::PairMoves()
{
    // The adds by kind and ID, in order; IDs of files and folders are numbered apart, so a file
    // and a folder of one ID are never taken for one entry.
    std::unordered_map<unsigned long long, std::vector<int>> adds;
    // The kind sits in bit 32, above the 32-bit ID: file 5 has key 5, folder 5 has key
    // 0x100000005.
    const auto key = [](bool folder, unsigned int id)
    { return (static_cast<unsigned long long>(folder) << 32) | id; };
    for (int i = 0; i < m_aItems.GetSize(); ++i)
    {
        const VRO::TChangeItem& item = m_aItems[i];
        if (item.m_nType == ITEM_FILE_ADD || item.m_nType == ITEM_FOLDER_ADD)
            adds[key(IsFolderType(item.m_nType), item.m_nFileID)].push_back(i);
    }
    std::unordered_map<unsigned long long, size_t> taken;
    for (int i = 0; i < m_aItems.GetSize(); ++i)
    {
        VRO::TChangeItem& item = m_aItems[i];
        if (item.m_nType != ITEM_FILE_DELETE && item.m_nType != ITEM_FOLDER_DELETE)
            continue;
        const unsigned long long k = key(IsFolderType(item.m_nType), item.m_nFileID);
        const auto found = adds.find(k);
        if (found == adds.end())
            continue;
        // Counts the adds already used for this key, so duplicates pair first with first and no
        // add serves two deletes. With two adds and three deletes of one ID, the third stays a
        // delete.
        size_t& next = taken[k];
        if (next >= found->second.size())
            continue;
        const int add = found->second[next++];
        item.m_nType = ITEM_FILE_EDIT;
        item.m_oRenamePath = m_aItems[add].m_oPath;
        // A delete at destination position 7 paired with an add at source position 3 ends with
        // server base 7 and local base 3, replacing kAbsent.
        item.m_nLocalBaseRevision = m_aItems[add].m_nLocalBaseRevision;
        // Hidden rather than removed, since removal would shift the positions stored in adds.
        m_aHidden[static_cast<size_t>(add)] = true;
    }
}

// Item numbers are kept as given, so hidden adds leave gaps: with item 1 of 0 to 3 hidden, the
// result is numbered 0, 2, 3.
std::vector<VRO::TChangeItem> CCompareChangeItems::GetShownItems() const
{
    std::vector<VRO::TChangeItem> shown;
    for (int i = 0; i < m_aItems.GetSize(); ++i)
        if (!m_aHidden[static_cast<size_t>(i)])
            shown.push_back(m_aItems[i]);
    return shown;
}

} // namespace TARNIX::VWC
