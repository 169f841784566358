#include "vro/VROJournalConfig.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/stdpaths.h>

namespace TARNIX::VRO
{

namespace
{

// The file's bytes, or nothing when it does not exist or can't be read; the toolkit resolves
// a relative name against the user's configuration folder, and so does this.
wxMemoryBuffer ReadImage(const wxString& localFile)
{
    wxFileName name(localFile);
    name.MakeAbsolute(wxStandardPaths::Get().GetUserConfigDir());
    wxMemoryBuffer bytes;
    const wxString path = name.GetFullPath();
    if (!wxFileName::FileExists(path))
        return bytes;
    wxLogNull quiet;
    wxFile file;
    if (!file.Open(path, wxFile::read))
        return bytes;
    const wxFileOffset length = file.Length();
    if (length <= 0)
        return bytes;
    void* data = bytes.GetWriteBuf(static_cast<size_t>(length));
    const ssize_t got = file.Read(data, static_cast<size_t>(length));
    bytes.UngetWriteBuf(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

} // namespace

TConfigImageSource::TConfigImageSource(const wxString& localFile)
    : m_tBytes(ReadImage(localFile)), m_tStream(m_tBytes.GetData(), m_tBytes.GetDataLen())
{
}

CJournalFileConfig::CJournalFileConfig(const wxString& localFile, long style)
    : TConfigImageSource(localFile), wxFileConfig(m_tStream, wxConvAuto()),
      m_strLocalFile(localFile), m_nStyle(style)
{
}

CJournalFileConfig::~CJournalFileConfig() = default;

wxString CJournalFileConfig::AbsoluteKey(const wxString& key) const
{
    wxConfigPathChanger changer(this, key);
    const wxString& path = GetPath();
    return path + wxCONFIG_PATH_SEPARATOR + changer.Name();
}

bool CJournalFileConfig::DoWriteString(const wxString& key, const wxString& value)
{
    if (!wxFileConfig::DoWriteString(key, value))
        return false;
    m_aChanges.push_back({kWrite, AbsoluteKey(key), value, wxString(), false});
    return true;
}

bool CJournalFileConfig::DeleteEntry(const wxString& key, bool groupIfEmptyAlso)
{
    const wxString absolute = AbsoluteKey(key);
    if (!wxFileConfig::DeleteEntry(key, groupIfEmptyAlso))
        return false;
    m_aChanges.push_back({kDeleteEntry, absolute, wxString(), wxString(), groupIfEmptyAlso});
    return true;
}

bool CJournalFileConfig::DeleteGroup(const wxString& key)
{
    const wxString absolute = AbsoluteKey(key);
    if (!wxFileConfig::DeleteGroup(key))
        return false;
    m_aChanges.push_back({kDeleteGroup, absolute, wxString(), wxString(), false});
    return true;
}

bool CJournalFileConfig::RenameEntry(const wxString& oldName, const wxString& newName)
{
    if (!wxFileConfig::RenameEntry(oldName, newName))
        return false;
    m_aChanges.push_back({kRenameEntry, GetPath(), oldName, newName, false});
    return true;
}

bool CJournalFileConfig::RenameGroup(const wxString& oldName, const wxString& newName)
{
    if (!wxFileConfig::RenameGroup(oldName, newName))
        return false;
    m_aChanges.push_back({kRenameGroup, GetPath(), oldName, newName, false});
    return true;
}

bool CJournalFileConfig::DeleteAll()
{
    // The image has no file of its own, so the base class only forgets the content; the file
    // is emptied at write-back.
    if (!wxFileConfig::DeleteAll())
        return false;
    m_aChanges.clear();
    m_aChanges.push_back({kDeleteAll, wxString(), wxString(), wxString(), false});
    return true;
}

bool CJournalFileConfig::Apply(wxFileConfig& target, const TChange& change)
{
    switch (change.m_eKind)
    {
    case kWrite:
        return target.Write(change.m_strKey, change.m_strValue);
    case kDeleteEntry:
        // Already gone from the file is as good as deleted.
        return !target.HasEntry(change.m_strKey) ||
               target.DeleteEntry(change.m_strKey, change.m_bFlag);
    case kDeleteGroup:
        return !target.HasGroup(change.m_strKey) || target.DeleteGroup(change.m_strKey);
    case kRenameEntry:
    case kRenameGroup:
    {
        const wxString saved = target.GetPath();
        target.SetPath(change.m_strKey);
        const bool done = change.m_eKind == kRenameEntry
                              ? target.RenameEntry(change.m_strValue, change.m_strNewName)
                              : target.RenameGroup(change.m_strValue, change.m_strNewName);
        target.SetPath(saved);
        return done;
    }
    case kDeleteAll:
        return target.DeleteAll();
    }
    return false;
}

bool CJournalFileConfig::WriteBack()
{
    if (m_aChanges.empty())
        return true;
    wxFileConfig target(wxEmptyString, wxEmptyString, m_strLocalFile, wxEmptyString, m_nStyle,
                        wxConvAuto());
    bool applied = true;
    for (const TChange& change : m_aChanges)
    {
        if (!Apply(target, change))
        {
            wxLogError(L"Could not store the setting '%s' in '%s'.", change.m_strKey,
                       m_strLocalFile);
            applied = false;
        }
    }
    const bool flushed = target.Flush();
    if (flushed)
        m_aChanges.clear();
    return applied && flushed;
}

} // namespace TARNIX::VRO
