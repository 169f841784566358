/*
 * Shows one workspace file by combining its database record with what is found on disk. Disk facts
 * are read lazily: two flags say whether the stored existence and the stored size and time are
 * current, and DoRefresh and UpdateFile clear both so that the next getter looks again. The size
 * and time step asks for existence first, and either check marks the node dirty when its result
 * has changed. Tree image, list colour and tool tip each start with that existence check, then
 * test the record's state bits in an order where the first match wins.
 */
#include "vwxworkspace/VWXMappingFileNode.h"

#include "vcm/VCMFileUtils.h"
#include "vrw/VRWWorkspace.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/filefn.h>

#include <sys/stat.h>

namespace TARNIX::VWX
{

CMappingFileNode::CMappingFileNode(CWorkspaceNodeFactory* factory, const VRO::TFile& file,
                                   unsigned int parentFolderID, const VCM::CFilePath& path)
    : CMappingFolderItemNode(NODE_MAPPING_FILE, factory, path, static_cast<EImageId>(13),
                             static_cast<EImageId>(13), 0xF),
      m_tFile(file), m_nParentFolderID(parentFolderID)
{
    SetDisplayWndIsPrimary(true);
}

void CMappingFileNode::UpdateFile(const VRO::TFile& file, const VCM::CFilePath& path)
{
    bool changed = false;
    if (path != GetFilePath())
    {
        SetFilePath(path);
        const VCM::CString disk = GetDiskPath();
        SetExistsOnClient(!disk.empty() && VCM::CheckFileExists(disk.wc_str()));
        changed = true;
    }
    // Must run before m_tFile is replaced below; afterwards the two types would always be equal
    // and the old binary answer would be kept.
    if (file.m_strMIMEType != m_tFile.m_strMIMEType)
        m_bIsBinaryChecked = false;
    if (file != m_tFile)
    {
        m_tFile = file;
        changed = true;
    }
    if (changed)
        SetDirty(false);
    // Cleared even when record and path are unchanged, because the disk file can change without
    // either of them.
    m_bSizeAndTimeChecked = false;
    m_bExistsChecked = false;
}

bool CMappingFileNode::ExistsOnClient() const
{
    if (m_bExistsChecked)
        return m_bExistsOnClient;
    const VCM::CString disk = GetDiskPath();
    const bool exists = !disk.empty() && (wxFileExists(disk) || VCM::IsSymbolicLink(disk));
    m_bExistsChecked = true;
    if (exists != m_bExistsOnClient)
    {
        const_cast<CMappingFileNode*>(this)->SetExistsOnClient(exists);
        const_cast<CMappingFileNode*>(this)->SetDirty(false);
    }
    return m_bExistsOnClient;
}

void CMappingFileNode::UpdateFileSizeAndModTime() const
{
    // A missing file is marked as checked too, so it is not looked up again until the flag is
    // cleared.
    if (m_bSizeAndTimeChecked || !ExistsOnClient())
    {
        m_bSizeAndTimeChecked = true;
        return;
    }
    // Set before the stat call, so a failure is not retried on every read; the earlier size and
    // time then stay.
    m_bSizeAndTimeChecked = true;
    const VCM::CTimestamp oldTime = m_tModTime;
    const uint64_t oldSize = m_nFileSize;
    struct stat info;
    const wxCharBuffer disk = GetDiskPath().fn_str();
    if (!disk.data() || ::stat(disk.data(), &info) != 0)
        return;
    // A modification time of zero or below falls back to the status change time.
    m_tModTime = static_cast<long>(info.st_mtime > 0 ? info.st_mtime : info.st_ctime);
    m_nFileSize = static_cast<uint64_t>(info.st_size);
    // A zero old time means nothing had been read yet, so the first successful read also marks the
    // node dirty.
    if (oldTime.IsZero() || !(oldTime == m_tModTime) || oldSize != m_nFileSize)
        const_cast<CMappingFileNode*>(this)->SetDirty(false);
}

uint64_t CMappingFileNode::GetFileSize() const
{
    UpdateFileSizeAndModTime();
    return m_nFileSize;
}

const VCM::CTimestamp& CMappingFileNode::GetFileModTime() const
{
    UpdateFileSizeAndModTime();
    return m_tModTime;
}

// Does no disk work itself and adds no children.
void CMappingFileNode::DoRefresh(VCM::CArray<CNodePtr>&)
{
    m_bSizeAndTimeChecked = false;
    m_bExistsChecked = false;
}

VCM::CString CMappingFileNode::GetFileDnDSource()
{
    return ExistsOnClient() ? GetDiskPath() : VCM::CString();
}

VCM::CString CMappingFileNode::GetRevisionColTxt()
{
    return VCM::CString().Format(L"%u/%u", m_tFile.m_nRevision, m_tFile.m_nHeadRevision);
}

VCM::CString CMappingFileNode::GetSizeColTxt()
{
    if (!ExistsOnClient())
        return VCM::CString();
    // Whole KiB, rounded down, except that a small non-empty file shows 1: 0 bytes gives 0 KB, 1
    // byte gives 1 KB, 2047 bytes gives 1 KB and 2048 bytes gives 2 KB.
    const uint64_t size = GetFileSize();
    uint64_t kib = size >> 10;
    if (kib == 0 && size != 0)
        kib = 1;
    return VCM::CString().Format(L"%llu KB", static_cast<unsigned long long>(kib));
}

VCM::CString CMappingFileNode::GetDateColTxt()
{
    if (!ExistsOnClient() || GetFileModTime().IsZero())
        return VCM::CString();
    // m_tModTime is current here because GetFileModTime in the condition above has just updated
    // it.
    return m_tModTime.Format(wxDateTime::Local);
}

namespace
{
// True only if all the given bits are set: state 0x0021 matches 0x0021 and 0x0020, but not 0x0061.
bool Has(unsigned short state, unsigned short bits)
{
    return (state & bits) == bits;
}
} // namespace

EImageId CMappingFileNode::GetTreeImage(bool)
{
    const unsigned short s = m_tFile.m_nState;
    auto image = [](int n) { return static_cast<EImageId>(n); };
    if (!ExistsOnClient())
        return image(8);
    if (Has(s, STATE_LOCKED_BY_OTHERS))
        return image(18);
    // Larger bit combinations must come before their subsets. State 0x0061 would also match the
    // checked-out test below and get 16 instead of 97.
    if (Has(s, STATE_BEING_CHANGED | STATE_CHECKED_OUT | STATE_LOCKED_BY_ME))
        return image(97);
    if (Has(s, STATE_BEING_CHANGED | STATE_CHECKED_OUT | STATE_CHANGED_ON_SERVER))
        return image(12);
    if (Has(s, STATE_BEING_CHANGED | STATE_CHECKED_OUT))
        return image(16);
    if (Has(s, STATE_BEING_CHANGED | STATE_LOCKED_BY_ME))
        return image(18);
    if (Has(s, STATE_BEING_CHANGED | STATE_CHANGED_ON_SERVER))
        return image(10);
    if (Has(s, STATE_BEING_CHANGED))
        return image(13);
    if (Has(s, STATE_CHANGED_ON_SERVER))
        return image(10);
    if (m_tFile.m_nHeadRevision == 0)
        return image(14);
    // Reached with no change or lock bit set, so the revisions decide: 5 of 5 gives 13, 3 of 5
    // gives 10.
    return m_tFile.m_nRevision == m_tFile.m_nHeadRevision ? image(13) : image(10);
}

int CMappingFileNode::GetListItemColourEnum()
{
    const unsigned short s = m_tFile.m_nState;
    if (!ExistsOnClient())
        return 0;
    // Tested ahead of the lock, so state 0x0102 gives 4, not 3.
    if (Has(s, STATE_MODIFIED))
        return 4;
    if (Has(s, STATE_LOCKED_BY_OTHERS))
        return 3;
    if (Has(s, STATE_BEING_CHANGED | STATE_CHANGED_ON_SERVER))
        return 4;
    if (Has(s, STATE_BEING_CHANGED))
        return 1;
    if (Has(s, STATE_CHANGED_ON_SERVER))
        return 5;
    // A locker's name still counts when none of the bits above is set.
    return m_tFile.m_strLockedBy.empty() ? 0 : 2;
}

VCM::CString CMappingFileNode::GetToolTip()
{
    const unsigned short s = m_tFile.m_nState;
    if (!ExistsOnClient())
        return L"Local file does not exist";
    if (Has(s, STATE_LOCKED_BY_OTHERS))
        return VCM::CString().Format(L"File is locked by %s", m_tFile.m_strLockedBy.wc_str());
    if (Has(s, STATE_BEING_CHANGED | STATE_LOCKED_BY_ME | STATE_CHECKED_OUT))
        return L"File is being changed by you and is checked out and locked";
    if (Has(s, STATE_BEING_CHANGED | STATE_LOCKED_BY_ME))
        return L"File is being changed by you and is checked in and locked";
    if (Has(s, STATE_BEING_CHANGED | STATE_CHECKED_OUT))
        return L"File is being changed by you and is checked out";
    if (Has(s, STATE_BEING_CHANGED))
        return L"File is being changed by you and is checked in";
    if (Has(s, STATE_MODIFIED))
        return L"File has been modified but has not been checked out";
    // Comes after the tests for the user's own change, so the name is shown only when
    // STATE_BEING_CHANGED is clear.
    if (!m_tFile.m_strLockedBy.empty())
        return VCM::CString().Format(L"File is being changed by %s",
                                     m_tFile.m_strLockedBy.wc_str());
    if (Has(s, STATE_CHANGED_ON_SERVER))
        return L"File has been changed on the server";
    return VCM::CString();
}

} // namespace TARNIX::VWX
