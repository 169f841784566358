#include "vrw/VRWFolderTimes.h"

#include "vcm/VCMParallel.h"
#include "vcm/VCMUtf8.h"
#include "vdb/VDBWSFileTables.h"
#include "vrw/VRWRevisionHelpers.h"

#include <string>

namespace TARNIX::VRW
{

namespace
{

// Seconds after a change during which a disk time counts as a change whatever it is.
constexpr long long kRecordingWindow = 2;

// The disk times of listed entries, asked for a range of them at a time.
class CDiskTimes final : public VCM::IParallelWork
{
public:
    CDiskTimes(const CDiskFolder& disk, const VCM::CArray<VCM::CDirectoryData2::TRawItem>& items,
               const std::vector<CWorkspace::TListedChange>& changes, std::vector<long long>& times)
        : m_rDisk(disk), m_rItems(items), m_rChanges(changes), m_rTimes(times)
    {
    }
    void Run(size_t begin, size_t end) override
    {
        for (size_t i = begin; i < end; ++i)
        {
            const VCM::CDirectoryData2::TRawItem& item = m_rItems[static_cast<int>(i)];
            m_rTimes[i] = m_rDisk.ModTime(item.m_pName, item.m_nNameBytes, m_rChanges[i].m_strName);
        }
    }

private:
    const CDiskFolder& m_rDisk;                                  // the open folder
    const VCM::CArray<VCM::CDirectoryData2::TRawItem>& m_rItems; // the entries' names
    const std::vector<CWorkspace::TListedChange>& m_rChanges;    // the same as text
    std::vector<long long>& m_rTimes;                            // filled, one per entry
};

// The name of a raw item as text: ASCII taken byte by byte, anything else decoded.
void AssignName(const VCM::CDirectoryData2::TRawItem& item, std::wstring& wide, VCM::CString& name)
{
    wide.resize(item.m_nNameBytes);
    bool ascii = true;
    for (unsigned int k = 0; k < item.m_nNameBytes && ascii; ++k)
    {
        ascii = item.m_pName[k] < 0x80;
        wide[k] = static_cast<wchar_t>(item.m_pName[k]);
    }
    if (!ascii)
    {
        wide.clear();
        VCM::Utf8Decode(item.m_pName, item.m_nNameBytes, wide);
    }
    name.assign(wide.data(), wide.size());
}

} // namespace

TFileResult JudgeByTime(long long modTime, long recorded, long long now)
{
    if (modTime != 0 && modTime + kRecordingWindow > now)
        return tnxFileChanged;
    return static_cast<int>(modTime) == static_cast<int>(recorded) ? tnxFileUnchanged
                                                                   : tnxFileChanged;
}

void JudgeListedFiles(VDB::TUserFolderRecord& record, const CDiskFolder& disk, long long now,
                      std::vector<CWorkspace::TListedChange>& changes, bool parallel)
{
    // The listing read straight from its record when it is plain and in order, else item by
    // item.
    VCM::CArray<VCM::CDirectoryData2::TRawItem> raw;
    if (!record.Files.GetRawItems(raw))
    {
        changes.clear();
        CWorkspace::TListedChange change;
        unsigned int revision = 0;
        unsigned int syncLevel = 0;
        long recorded = 0;
        for (__POSITION* pos = record.Files.GetStartPosition(); pos;)
        {
            record.Files.GetNextItem(pos, change.m_strName, change.m_nFileID, revision, syncLevel,
                                     recorded);
            change.m_eResult = JudgeByTime(disk.ModTime(change.m_strName), recorded, now);
            changes.push_back(change);
        }
        return;
    }
    const size_t count = static_cast<size_t>(raw.GetCount());
    changes.resize(count);
    std::wstring wide;
    for (size_t i = 0; i < count; ++i)
    {
        const VCM::CDirectoryData2::TRawItem& item = raw[static_cast<int>(i)];
        AssignName(item, wide, changes[i].m_strName);
        changes[i].m_nFileID = item.m_nID;
    }
    std::vector<long long> times(count);
    CDiskTimes work(disk, raw, changes, times);
    if (parallel)
        // The system calls are most of the work.
        VCM::ParallelFor(count, 32, 128, work);
    else
        work.Run(0, count);
    for (size_t i = 0; i < count; ++i)
        changes[i].m_eResult = JudgeByTime(times[i], raw[static_cast<int>(i)].m_nModTime, now);
}

} // namespace TARNIX::VRW
