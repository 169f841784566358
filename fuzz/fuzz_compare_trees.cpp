// Any two file-hash lists, as a broken or hostile server might send them (entries out of their
// folders, cycles of parent IDs, duplicate names and IDs, a file as the first entry): the
// comparison ends, every AddFolder has its CloseFolder, every index names an entry of its side
// or is -1, no entry of a side is reported twice, and a pair's entries have one name.
//
// Input: the first byte splits the rest into the left and the right list; every entry takes
// four bytes: kind (low bit), ID and parent ID (each below 16), and the name (one of eight)
// with the digest's first byte in its high bits.

#include "vwccore/VWCDataManager.h"

#include "fuzz_file_hash_lists.h"

#include <cstdint>
#include <cstdlib>
#include <set>

namespace
{

using namespace TARNIX;
using TList = FUZZ::TFileHashList;

class CChecker : public VWC::CCompareOutputBase
{
public:
    CChecker(const TList& left, const TList& right) : m_rLeft(left), m_rRight(right) {}
    using VWC::CCompareOutputBase::AddFile;
    using VWC::CCompareOutputBase::AddFolder;
    void AddFolder(int l, int r, const VCM::CString& name, TState state) override
    {
        Check(l, r, name, state);
        ++m_nOpen;
    }
    void CloseFolder(TState state) override
    {
        if (m_nOpen-- <= 0 || state < CMP_MATCHING || state > CMP_NEW_RIGHT)
            std::abort();
    }
    void AddFile(int l, int r, const VCM::CString& name, TState state) override
    {
        Check(l, r, name, state);
    }
    void BeginDataAdd() override {}
    void EndDataAdd() override
    {
        if (m_nOpen != 0)
            std::abort();
    }

private:
    void Check(int l, int r, const VCM::CString& name, TState state)
    {
        if (state < CMP_MATCHING || state > CMP_NEW_RIGHT || (l < 0 && r < 0))
            std::abort();
        if (l < -1 || l >= m_rLeft.GetCount() || r < -1 || r >= m_rRight.GetCount())
            std::abort();
        if ((l >= 0 && !m_aLeftSeen.insert(l).second) || (r >= 0 && !m_aRightSeen.insert(r).second))
            std::abort();
        const VCM::CString& own = l >= 0 ? m_rLeft[l].m_strName : m_rRight[r].m_strName;
        if (own != name || (l >= 0 && r >= 0 && m_rLeft[l].m_strName != m_rRight[r].m_strName))
            std::abort();
    }

    const TList& m_rLeft;
    const TList& m_rRight;
    int m_nOpen = 0;
    std::set<int> m_aLeftSeen, m_aRightSeen;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto [left, right] = FUZZ::ReadFileHashLists(data, size);
    CChecker checker(left, right);
    VWC::CDataManager().CreateTrees(left, right, &checker);
    return 0;
}
