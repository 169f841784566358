#pragma once

// The comparison of two file-hash lists. Each list holds one side of a compared tree in the
// server's order: its first entry is the compared folder itself, every folder is followed by
// its own entries (sub-folders with all their contents before the next entry of the folder).
// The manager walks both lists in step, one folder at a time, and reports every folder and
// file of their union, in depth-first order, with the state of the pair, to an output:
//
//   - entries of one folder pair when both sides hold an entry of the same kind and name
//     (exact, case-sensitive); where the kinds at the two cursors differ, the folder goes first;
//   - where the names differ, the side whose entry's counterpart lies further ahead on the other
//     side is reported alone first (a tie goes to the right side), so that the shorter run up to
//     the next common entry comes out one-sided;
//   - a file pair matches when the SHA-1 digests are equal (revisions are not compared); a folder
//     pair is modified when anything below it is not matching.
//
// The root pair has no AddFolder and no CloseFolder of its own; every other folder has one of
// each around its contents: AddFolder with the state known before the contents, CloseFolder with
// the final one. Looking ahead for a counterpart goes through an index of each side's entries by
// folder, kind and name, made once per comparison, so two lists that differ widely still cost
// about linear time.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vro/VROFileHashEnum.h"

#include <memory>

namespace TARNIX::VWC
{

// What receives a comparison. The manager calls only the eight-argument AddFolder and AddFile,
// CloseFolder, BeginDataAdd and EndDataAdd; by default the longer forms pass their first four
// arguments on. An index is the entry's position in its side's list, -1 for a side that lacks
// the entry; IDs and revisions of a lacking side are 0.
class CCompareOutputBase
{
public:
    enum TState : int
    {
        CMP_MATCHING = 0,  // on both sides and equal (a folder: nothing below differs)
        CMP_MODIFIED = 1,  // on both sides and different (a folder: something below differs)
        CMP_NEW_LEFT = 2,  // on the left side only
        CMP_NEW_RIGHT = 3, // on the right side only
    };

    virtual ~CCompareOutputBase() = default;

    virtual void AddFolder(int leftIndex, int rightIndex, const VCM::CString& name, TState state,
                           const unsigned int& leftID, const unsigned int& rightID,
                           const unsigned int& leftRevision, const unsigned int& rightRevision);
    virtual void AddFolder(int leftIndex, int rightIndex, const VCM::CString& name,
                           TState state) = 0;
    virtual void AddFolder(int index, const VCM::CString& name, TState state);
    // Closes the folder opened last.
    virtual void CloseFolder(TState state) = 0;
    virtual void AddFile(int leftIndex, int rightIndex, const VCM::CString& name, TState state,
                         const unsigned int& leftID, const unsigned int& rightID,
                         const unsigned int& leftRevision, const unsigned int& rightRevision);
    virtual void AddFile(int leftIndex, int rightIndex, const VCM::CString& name, TState state) = 0;
    virtual void AddFile(int index, const VCM::CString& name, TState state);
    virtual void BeginDataAdd() = 0;
    virtual void EndDataAdd() = 0;
};

// One comparison: made, CreateTrees once, destroyed.
class CDataManager
{
public:
    enum TSide : int
    {
        SIDE_LEFT = 0,
        SIDE_RIGHT = 1,
    };

    CDataManager();
    ~CDataManager();
    CDataManager(const CDataManager&) = delete;
    CDataManager& operator=(const CDataManager&) = delete;

    // Reports the whole comparison to output before it returns, on the calling thread; true.
    bool CreateTrees(const VCM::CArray<VRO::TFileHashInfo>& left,
                     const VCM::CArray<VRO::TFileHashInfo>& right, CCompareOutputBase* output);

private:
    class CIndex;
    struct TEntry;

    CCompareOutputBase::TState ProcessFolder(const TEntry& left, const TEntry& right, bool root);
    CCompareOutputBase::TState ProcessFile(const TEntry& left, const TEntry& right);
    int PickSide(const TEntry& left, const TEntry& right) const;
    TEntry Load(TSide side) const;
    void Advance(TSide side, const TEntry& entry);

    // The caller's lists, read while CreateTrees runs.
    const VCM::CArray<VRO::TFileHashInfo>* m_pLeft = nullptr;
    const VCM::CArray<VRO::TFileHashInfo>* m_pRight = nullptr;
    int m_nLeftCursor = 0;
    int m_nRightCursor = 0;
    CCompareOutputBase* m_pOutput = nullptr; // not owned
    std::unique_ptr<CIndex> m_pLeftIndex;
    std::unique_ptr<CIndex> m_pRightIndex;
};

} // namespace TARNIX::VWC
