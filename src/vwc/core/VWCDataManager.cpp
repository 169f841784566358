#include "VWCDataManager.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace TARNIX::VWC
{

namespace
{

constexpr unsigned int kNoFolder = static_cast<unsigned int>(-2); // the folder ID of a lacking side

enum TPick : int
{
    PICK_LEFT = 0,
    PICK_RIGHT = 1,
    PICK_PAIR = 2,
};

bool SameEntry(const VRO::TFileHashInfo& a, const VRO::TFileHashInfo& b)
{
    return a.m_bIsFolder == b.m_bIsFolder && a.m_strName == b.m_strName;
}

} // namespace

void CCompareOutputBase::AddFolder(int leftIndex, int rightIndex, const VCM::CString& name,
                                   TState state, const unsigned int&, const unsigned int&,
                                   const unsigned int&, const unsigned int&)
{
    AddFolder(leftIndex, rightIndex, name, state);
}

void CCompareOutputBase::AddFolder(int index, const VCM::CString& name, TState state)
{
    AddFolder(index, -1, name, state);
}

void CCompareOutputBase::AddFile(int leftIndex, int rightIndex, const VCM::CString& name,
                                 TState state, const unsigned int&, const unsigned int&,
                                 const unsigned int&, const unsigned int&)
{
    AddFile(leftIndex, rightIndex, name, state);
}

void CCompareOutputBase::AddFile(int index, const VCM::CString& name, TState state)
{
    AddFile(index, -1, name, state);
}

// The positions of a list's entries by folder, kind and name, each in ascending order: the
// first of them at or after a cursor is what a scan from the cursor would meet first.
class CDataManager::CIndex
{
public:
    explicit CIndex(const VCM::CArray<VRO::TFileHashInfo>& list)
    {
        // One range of positions per key in one flat array: names are nearly always unique
        // within a folder, so a list per key would be one allocation per entry.
        const int count = list.GetCount();
        m_mRanges.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            ++m_mRanges[KeyOf(list[i])].m_nCount;
        int offset = 0;
        for (auto& entry : m_mRanges)
        {
            entry.second.m_nOffset = offset;
            offset += entry.second.m_nCount;
            entry.second.m_nCount = 0;
        }
        m_aPositions.resize(static_cast<size_t>(count));
        // Ascending within each range, as the positions come in order.
        for (int i = 0; i < count; ++i)
        {
            TRange& range = m_mRanges.find(KeyOf(list[i]))->second;
            m_aPositions[static_cast<size_t>(range.m_nOffset + range.m_nCount++)] = i;
        }
    }

    // The distance from cursor of the first entry at or after it in the folder parentID that
    // has the kind and name of entry; -1 when there is none.
    int Find(int cursor, unsigned int parentID, const VRO::TFileHashInfo& entry) const
    {
        const auto found = m_mRanges.find(TKey{parentID, entry.m_bIsFolder, NameOf(entry)});
        if (found == m_mRanges.end())
            return -1;
        const auto begin = m_aPositions.begin() + found->second.m_nOffset;
        const auto end = begin + found->second.m_nCount;
        const auto at = std::lower_bound(begin, end, cursor);
        return at == end ? -1 : *at - cursor;
    }

private:
    struct TKey
    {
        unsigned int m_nParent;
        bool m_bFolder;
        std::wstring_view m_strName; // into the list, which outlives the index

        bool operator==(const TKey& other) const
        {
            return m_nParent == other.m_nParent && m_bFolder == other.m_bFolder &&
                   m_strName == other.m_strName;
        }
    };
    struct THash
    {
        size_t operator()(const TKey& key) const
        {
            const size_t name = std::hash<std::wstring_view>()(key.m_strName);
            return name ^ (static_cast<size_t>(key.m_nParent) * 0x9E3779B97F4A7C15ULL) ^
                   (key.m_bFolder ? 0x5bd1e995U : 0U);
        }
    };

    struct TRange
    {
        int m_nOffset = 0;
        int m_nCount = 0;
    };

    static std::wstring_view NameOf(const VRO::TFileHashInfo& entry)
    {
        return std::wstring_view(entry.m_strName.wc_str(), entry.m_strName.length());
    }
    static TKey KeyOf(const VRO::TFileHashInfo& entry)
    {
        return TKey{entry.m_nParentID, entry.m_bIsFolder, NameOf(entry)};
    }

    std::unordered_map<TKey, TRange, THash> m_mRanges;
    std::vector<int> m_aPositions;
};

// An entry at a cursor, or a lacking side.
struct CDataManager::TEntry
{
    const VRO::TFileHashInfo* m_pInfo = nullptr; // null: absent
    int m_nIndex = -1;

    explicit operator bool() const { return m_pInfo != nullptr; }
};

CDataManager::CDataManager() = default;
CDataManager::~CDataManager() = default;

bool CDataManager::CreateTrees(const VCM::CArray<VRO::TFileHashInfo>& left,
                               const VCM::CArray<VRO::TFileHashInfo>& right,
                               CCompareOutputBase* output)
{
    // The lists are read in place: a copy of 100,000 names per side costs more than the
    // comparison itself.
    m_pLeft = &left;
    m_pRight = &right;
    m_nLeftCursor = 0;
    m_nRightCursor = 0;
    m_pOutput = output;
    m_pLeftIndex = std::make_unique<CIndex>(left);
    m_pRightIndex = std::make_unique<CIndex>(right);
    if (m_pOutput)
        m_pOutput->BeginDataAdd();
    ProcessFolder(Load(SIDE_LEFT), Load(SIDE_RIGHT), true);
    if (m_pOutput)
        m_pOutput->EndDataAdd();
    m_pLeftIndex.reset();
    m_pRightIndex.reset();
    m_pLeft = nullptr;
    m_pRight = nullptr;
    return true;
}

CDataManager::TEntry CDataManager::Load(TSide side) const
{
    const VCM::CArray<VRO::TFileHashInfo>& list = side == SIDE_LEFT ? *m_pLeft : *m_pRight;
    const int cursor = side == SIDE_LEFT ? m_nLeftCursor : m_nRightCursor;
    TEntry entry;
    if (cursor >= 0 && cursor < list.GetCount())
    {
        entry.m_pInfo = &list[cursor];
        entry.m_nIndex = cursor;
    }
    return entry;
}

void CDataManager::Advance(TSide side, const TEntry& entry)
{
    if (!entry)
        return;
    int& cursor = side == SIDE_LEFT ? m_nLeftCursor : m_nRightCursor;
    const int size = (side == SIDE_LEFT ? m_pLeft : m_pRight)->GetCount();
    if (cursor == -1)
        return;
    ++cursor;
    if (cursor > size)
        cursor = -1;
}

int CDataManager::PickSide(const TEntry& left, const TEntry& right) const
{
    if (!left || !right || SameEntry(*left.m_pInfo, *right.m_pInfo))
        return PICK_PAIR;
    if (left.m_pInfo->m_bIsFolder != right.m_pInfo->m_bIsFolder)
        return left.m_pInfo->m_bIsFolder ? PICK_LEFT : PICK_RIGHT;
    // Where does each side's entry come again on the other side, within the folder of the
    // other side's cursor?
    const int toLeft =
        m_pRightIndex->Find(m_nRightCursor, right.m_pInfo->m_nParentID, *left.m_pInfo);
    const int toRight =
        m_pLeftIndex->Find(m_nLeftCursor, left.m_pInfo->m_nParentID, *right.m_pInfo);
    if (toLeft >= 0 && toRight >= 0)
        return toLeft > toRight ? PICK_LEFT : PICK_RIGHT;
    return toLeft == -1 ? PICK_LEFT : PICK_RIGHT;
}

CCompareOutputBase::TState CDataManager::ProcessFile(const TEntry& left, const TEntry& right)
{
    CCompareOutputBase::TState state = CCompareOutputBase::CMP_MATCHING;
    if (left && right)
        state = std::equal(std::begin(left.m_pInfo->m_aDigest), std::end(left.m_pInfo->m_aDigest),
                           std::begin(right.m_pInfo->m_aDigest))
                    ? CCompareOutputBase::CMP_MATCHING
                    : CCompareOutputBase::CMP_MODIFIED;
    else
        state = left ? CCompareOutputBase::CMP_NEW_LEFT : CCompareOutputBase::CMP_NEW_RIGHT;
    const VRO::TFileHashInfo& named = left ? *left.m_pInfo : *right.m_pInfo;
    const unsigned int leftID = left ? left.m_pInfo->m_nID : 0;
    const unsigned int rightID = right ? right.m_pInfo->m_nID : 0;
    const unsigned int leftRevision = left ? left.m_pInfo->m_nThird : 0;
    const unsigned int rightRevision = right ? right.m_pInfo->m_nThird : 0;
    if (m_pOutput)
        m_pOutput->AddFile(left.m_nIndex, right.m_nIndex, named.m_strName, state, leftID, rightID,
                           leftRevision, rightRevision);
    return state;
}

CCompareOutputBase::TState CDataManager::ProcessFolder(const TEntry& leftFolder,
                                                       const TEntry& rightFolder, bool root)
{
    using TState = CCompareOutputBase::TState;
    // One frame per open folder, kept on the heap: a list nested thousands of levels deep
    // must not exhaust the stack.
    struct TFrame
    {
        bool m_bLeft;
        bool m_bRight;
        unsigned int m_nLeftFolder;
        unsigned int m_nRightFolder;
        TState m_eState;
        bool m_bRoot;
    };
    std::vector<TFrame> frames;
    auto open = [&](const TEntry& left, const TEntry& right, bool isRoot)
    {
        TState state = CCompareOutputBase::CMP_MATCHING;
        if (!left && right)
            state = CCompareOutputBase::CMP_NEW_RIGHT;
        else if (left && !right)
            state = CCompareOutputBase::CMP_NEW_LEFT;
        if (!isRoot && m_pOutput)
        {
            const VRO::TFileHashInfo& named = left ? *left.m_pInfo : *right.m_pInfo;
            const unsigned int leftID = left ? left.m_pInfo->m_nID : 0;
            const unsigned int rightID = right ? right.m_pInfo->m_nID : 0;
            const unsigned int leftRevision = left ? left.m_pInfo->m_nThird : 0;
            const unsigned int rightRevision = right ? right.m_pInfo->m_nThird : 0;
            m_pOutput->AddFolder(left.m_nIndex, right.m_nIndex, named.m_strName, state, leftID,
                                 rightID, leftRevision, rightRevision);
        }
        frames.push_back(TFrame{static_cast<bool>(left), static_cast<bool>(right),
                                left ? left.m_pInfo->m_nID : kNoFolder,
                                right ? right.m_pInfo->m_nID : kNoFolder, state, isRoot});
        Advance(SIDE_LEFT, left);
        Advance(SIDE_RIGHT, right);
    };
    auto merge = [&](TState result)
    {
        TFrame& frame = frames.back();
        if (frame.m_eState == CCompareOutputBase::CMP_MATCHING &&
            result != CCompareOutputBase::CMP_MATCHING)
            frame.m_eState = CCompareOutputBase::CMP_MODIFIED;
    };
    open(leftFolder, rightFolder, root);
    TState last = CCompareOutputBase::CMP_MATCHING;
    while (!frames.empty())
    {
        TFrame& frame = frames.back();
        TEntry left = frame.m_bLeft ? Load(SIDE_LEFT) : TEntry();
        TEntry right = frame.m_bRight ? Load(SIDE_RIGHT) : TEntry();
        const bool leftIn = left && left.m_pInfo->m_nParentID == frame.m_nLeftFolder;
        const bool rightIn = right && right.m_pInfo->m_nParentID == frame.m_nRightFolder;
        if (!leftIn && !rightIn)
        {
            const TFrame done = frame;
            frames.pop_back();
            if (!done.m_bRoot && m_pOutput)
                m_pOutput->CloseFolder(done.m_eState);
            last = done.m_eState;
            if (!frames.empty())
                merge(done.m_eState);
            continue;
        }
        // A side whose next entry lies in another folder is done with this one.
        if (!leftIn)
        {
            frame.m_bLeft = false;
            left = TEntry();
        }
        if (!rightIn)
        {
            frame.m_bRight = false;
            right = TEntry();
        }
        const int pick = PickSide(left, right);
        if (pick == PICK_LEFT)
            right = TEntry();
        else if (pick == PICK_RIGHT)
            left = TEntry();
        // Kinds differ only when one side was picked: the folder's; both present: the same kind.
        const VRO::TFileHashInfo& chosen = left ? *left.m_pInfo : *right.m_pInfo;
        if (chosen.m_bIsFolder)
        {
            open(left, right, false); // the frame reference is stale from here
            continue;
        }
        const TState state = ProcessFile(left, right);
        Advance(SIDE_LEFT, left);
        Advance(SIDE_RIGHT, right);
        merge(state);
    }
    return last;
}

} // namespace TARNIX::VWC
