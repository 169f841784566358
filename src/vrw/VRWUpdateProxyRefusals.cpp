// The items of an update that the workspace leaves out (VRWRefusedItems.h): checked before
// anything of the item is applied (as it arrives, or once its content has come for another
// workspace's add or edit), so that a refused item changes nothing but its own change item
// record and the list of refused items.

#include "vrw/VRWUpdateProxy.h"
#include "vrw/VRWUpdateProxyProps.h"

#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWRefusedItems.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include "vcm/VCMUtf8.h"

#include <cwchar>
#include <string>

namespace TARNIX::VRW
{

using UPD::Dec;
using VCM::CString;

namespace
{

// Whether every item of the path decodes.
bool Decodes(const VCM::CFilePath& path)
{
    // Stored ASCII of exactly one zero byte per item, the zero that ends it, as nearly every
    // path is, decodes: each item is ASCII without NUL.
    const auto* bytes = static_cast<const unsigned char*>(path.GetBuffer());
    const size_t stored = path.GetBufferLength();
    if (stored != 0 && bytes != nullptr && bytes[stored - 1] == 0)
    {
        unsigned long zeros = 0;
        unsigned char high = 0;
        for (size_t i = 0; i < stored; ++i)
        {
            zeros += bytes[i] == 0;
            high |= bytes[i] & 0x80;
        }
        if (high == 0 && zeros == path.GetItemCount())
            return true;
    }
    try
    {
        for (unsigned long i = 0; i < path.GetItemCount(); ++i)
            path.GetItemText(i);
        return true;
    }
    catch (EBaseException&)
    {
        return false;
    }
}

// The path with each byte of a malformed sequence read as U+FFFD.
VCM::CFilePath Holdable(const VCM::CFilePath& path)
{
    const auto* bytes = static_cast<const unsigned char*>(path.GetBuffer());
    const size_t n = path.GetBufferLength();
    VCM::CFilePath out;
    try
    {
        std::wstring item;
        for (size_t i = 0; i < n;)
        {
            uint32_t c = 0;
            const size_t length = VCM::Utf8DecodeChar(bytes + i, n - i, c);
            if (length != 0 && c == 0)
            {
                out.AddItem(item.c_str());
                item.clear();
                ++i;
                continue;
            }
            item += length == 0 ? L'\uFFFD' : static_cast<wchar_t>(c);
            i += length == 0 ? 1 : length;
        }
    }
    catch (EBaseException&)
    {
        out = VCM::CFilePath();
        out.AddItem(L"\uFFFD");
    }
    return out;
}

} // namespace

void CUpdateProxy::KeepHoldablePaths()
{
    for (VCM::CFilePath* path : {&m_item.Path, &m_item.RenamePath})
        if (!Decodes(*path))
            *path = Holdable(*path);
}

bool CUpdateProxy::KnowsServerFile(unsigned int serverID)
{
    if (serverID == 0)
        return false;
    const auto found = m_files.find(serverID);
    if (found != m_files.end())
        return found->second.has_value();
    // Read as GetLocalFileID reads it and kept as it keeps it, so that the item's own look-up
    // that follows finds it there; above the bound nothing is stored.
    ReadFileServerBoundOnce();
    if (serverID > m_nFileServerBound)
        return false;
    bool stored = false;
    try
    {
        VDB::TFileRecord& file = m_files.try_emplace(serverID).first->second.emplace();
        file.ParentID = serverID;
        stored = m_fileByServerIt.GetGTE(&file) && file.ParentID == serverID;
    }
    catch (...)
    {
        m_files.erase(serverID);
        throw;
    }
    if (!stored)
    {
        m_files.erase(serverID);
        return false;
    }
    m_nFileJustRead = serverID;
    return true;
}

bool CUpdateProxy::LeaveOutItem(unsigned short type, unsigned int serverItemID, bool own)
{
    // A folder item without a folder, like every other item, applies nothing: nothing to refuse.
    if (type >= 2 && serverItemID == 0)
        return false;
    unsigned int message = 0;
    CString chars, bytes;
    const VCM::CFilePath* named = &m_item.Path;
    const auto check = [&](const VCM::CFilePath& path)
    {
        unsigned long at = 0;
        message = PathRefusal(path, &at);
        named = &path;
        if (message == MSG_REFUSED_TOO_LONG)
        {
            bytes = Dec(static_cast<unsigned int>(path.GetItemLength(at)));
            chars = Dec(static_cast<unsigned int>(std::wcslen(path.GetItemText(at))));
        }
    };
    // The path names the item on disk (and an empty one names nothing).
    check(m_item.Path);
    if (message == 0 && m_item.RenamePath.GetItemCount() > 0)
        check(m_item.RenamePath);
    // A change of a file the workspace has no record of: one it left out, or one the server
    // never gave it. A delete of one it left out ends that file's story quietly.
    bool quiet = false;
    bool forget = false;
    if (message == 0 && !own &&
        (type == CHANGE_ITEM_FILE_EDIT || type == CHANGE_ITEM_FILE_DELETE) &&
        !KnowsServerFile(serverItemID))
    {
        named = &m_item.Path;
        VDB::TReposConfigRecord config;
        const bool left =
            m_configIt.GetFirst(&config) && IsRefusedItem(ReadRefusedItems(config), serverItemID);
        message = left ? MSG_REFUSED_LATER : MSG_REFUSED_UNKNOWN;
        quiet = left && type == 3;
        forget = quiet;
    }
    if (message == 0)
        return false;
    RefuseCurrentItem(serverItemID, message, *named, quiet, forget, chars, bytes);
    return true;
}

bool CUpdateProxy::LeaveOutEditWithoutBase(unsigned int serverItemID, unsigned int baseRevision)
{
    RefuseCurrentItem(serverItemID, MSG_REFUSED_NO_BASE, m_item.Path, false, false,
                      Dec(baseRevision), CString());
    return true;
}

bool CUpdateProxy::LeaveOutCheckedItem(unsigned int message, const CString& argument)
{
    const unsigned int serverID = m_nRevisionServerID;
    VDB::TReposConfigRecord config;
    const bool left =
        m_configIt.GetFirst(&config) && IsRefusedItem(ReadRefusedItems(config), serverID);
    // A file left out before has records that stop short where it was left out: its later
    // changes are left out with it, and its delete ends its story quietly.
    const bool del = m_item.Type == CHANGE_ITEM_FILE_DELETE;
    if (left)
        RefuseCurrentItem(serverID, MSG_REFUSED_LATER, m_item.Path, del, del, CString(), CString());
    else if (message != 0)
        RefuseCurrentItem(serverID, message, m_item.Path, false, false, argument, CString());
    else
        RefuseCurrentItem(serverID, del ? MSG_REFUSED_DELETE : MSG_REFUSED_CONTENT, m_item.Path,
                          false, false, CString(), CString());
    return true;
}

void CUpdateProxy::RefuseCurrentItem(unsigned int serverItemID, unsigned int message,
                                     const VCM::CFilePath& named, bool quiet, bool forget,
                                     const CString& a2, const CString& a3)
{
    m_item.Props.SetProperty(CHANGE_ITEM_REFUSED, message);
    m_item.FileID = 0;
    bool report = !quiet;
    VDB::TReposConfigRecord config;
    if (m_configIt.GetFirst(&config, true))
    {
        TRefusedItem item;
        item.m_nServerID = serverItemID;
        item.m_nMessage = message;
        item.m_oPath = named;
        const bool changed =
            forget ? ForgetRefusedItem(config, serverItemID) : NoteRefusedItem(config, item);
        m_configIt.Update(&config);
        // Noted before: reported then.
        report = report && changed;
    }
    if (report)
        Report(message, ReportText(named), a2, a3);
}

} // namespace TARNIX::VRW
