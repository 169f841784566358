#pragma once

// The changeset that would make one compare side (the destination, right) equal to the other
// (the source, left): the comparison's differences as change items, paths relative to the
// compared folders. Folders and files only on the source side are adds, only on the
// destination side deletes, files on both with other digests edits; a delete and an add of
// the same ID and kind are one move, listed as an edit of the old path with the new path as
// rename path.
//
// Item fields: the change ID text given; numbers from 0 in comparison order; type 0 file add,
// 1 file edit (and a moved folder), 2 folder add, 3 file delete, 4 folder delete; the file ID
// of the source entry for adds, of the destination entry otherwise; the position in the
// destination list in the server base revision and the position in the source list in the local
// base revision (0xFFFFFFFF, i.e. -1, for a side that lacks the entry), and the destination's
// revision + 1 (1 without one) in the local new revision.

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vro/VROChangeEnum.h"
#include "vwccore/VWCDataManager.h"

#include <vector>

namespace TARNIX::VWC
{

class CCompareChangeItems : public CCompareOutputBase
{
public:
    // Item types.
    enum TItemType : unsigned short
    {
        ITEM_FILE_ADD = 0,
        ITEM_FILE_EDIT = 1,
        ITEM_FOLDER_ADD = 2,
        ITEM_FILE_DELETE = 3,
        ITEM_FOLDER_DELETE = 4,
    };
    static constexpr unsigned int kAbsent = static_cast<unsigned int>(-1);

    explicit CCompareChangeItems(const VCM::CString& changeID = VCM::CString());

    using CCompareOutputBase::AddFile;
    using CCompareOutputBase::AddFolder;
    void AddFolder(int leftIndex, int rightIndex, const VCM::CString& name, TState state,
                   const unsigned int& leftID, const unsigned int& rightID,
                   const unsigned int& leftRevision, const unsigned int& rightRevision) override;
    void AddFolder(int leftIndex, int rightIndex, const VCM::CString& name, TState state) override;
    void CloseFolder(TState state) override;
    void AddFile(int leftIndex, int rightIndex, const VCM::CString& name, TState state,
                 const unsigned int& leftID, const unsigned int& rightID,
                 const unsigned int& leftRevision, const unsigned int& rightRevision) override;
    void AddFile(int leftIndex, int rightIndex, const VCM::CString& name, TState state) override;
    void BeginDataAdd() override {}
    void EndDataAdd() override {}

    // Empties the items and the folder position; numbering starts again at 0.
    void ResetItems();
    // Compares the lists (source left, destination right) into new items, moves paired.
    void Compare(const VCM::CArray<VRO::TFileHashInfo>& source,
                 const VCM::CArray<VRO::TFileHashInfo>& destination);
    // Turns each delete with an add of the same ID and kind into a move; the add is hidden.
    // Linear in the item count.
    void PairMoves();
    // The items not hidden, in order.
    std::vector<VRO::TChangeItem> GetShownItems() const;
    const VCM::CArray<VRO::TChangeItem>& GetAllItems() const { return m_aItems; }
    bool IsHidden(int index) const { return m_aHidden[static_cast<size_t>(index)]; }

private:
    void Append(unsigned short type, unsigned int fileID, const VCM::CFilePath& path, int leftIndex,
                int rightIndex, bool haveDestination, const unsigned int& rightRevision);

    VCM::CString m_strChangeID;
    VCM::CArray<VRO::TChangeItem> m_aItems;
    std::vector<bool> m_aHidden;
    VCM::CFilePath m_oFolder; // the folder the comparison stands in
    int m_nCounter = 0;
};

} // namespace TARNIX::VWC
