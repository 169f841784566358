#pragma once

#include <wx/fileconf.h>
#include <wx/mstream.h>

#include <vector>

namespace TARNIX::VRO
{

// The bytes a configuration image is parsed from; a base of the image so that it exists
// before the toolkit's configuration reads it.
struct TConfigImageSource
{
    explicit TConfigImageSource(const wxString& localFile);

    wxMemoryBuffer m_tBytes;       // the file's text in UTF-8; empty when there is none
    wxMemoryInputStream m_tStream; // reads m_tBytes
};

// A configuration image that never writes itself: it is read from a file once, takes writes
// in memory and records each change with its absolute key. WriteBack rereads the file and
// replays the recorded changes onto what is there now, so changes made meanwhile by anyone
// else survive and only the keys this image changed take its values.
class CJournalFileConfig : private TConfigImageSource, public wxFileConfig
{
public:
    // Reads the image from the file (an empty image when there is none). The file name and
    // style are those the toolkit's file configuration is later opened with for writing.
    CJournalFileConfig(const wxString& localFile, long style);
    ~CJournalFileConfig() override;

    bool HasChanges() const { return !m_aChanges.empty(); }
    // Replays every recorded change onto a fresh file configuration and flushes it; true when
    // there was nothing to write or the file was written. Failures go to the toolkit's log.
    bool WriteBack();

    bool RenameEntry(const wxString& oldName, const wxString& newName) override;
    bool RenameGroup(const wxString& oldName, const wxString& newName) override;
    bool DeleteEntry(const wxString& key, bool groupIfEmptyAlso = true) override;
    bool DeleteGroup(const wxString& key) override;
    bool DeleteAll() override;

protected:
    bool DoWriteString(const wxString& key, const wxString& value) override;

private:
    enum EChange
    {
        kWrite,       // m_strKey = m_strValue
        kDeleteEntry, // m_strKey removed (m_bFlag: its group too when left empty)
        kDeleteGroup, // group m_strKey removed
        kRenameEntry, // in group m_strKey, entry m_strValue renamed to m_strNewName
        kRenameGroup, // in group m_strKey, subgroup m_strValue renamed to m_strNewName
        kDeleteAll,   // everything removed
    };
    struct TChange
    {
        EChange m_eKind;       // what happened
        wxString m_strKey;     // absolute key or group path
        wxString m_strValue;   // written value, or the old name of a rename
        wxString m_strNewName; // new name of a rename
        bool m_bFlag = false;  // groupIfEmptyAlso of a deleted entry
    };

    // The absolute form of a key given relative to the current path.
    wxString AbsoluteKey(const wxString& key) const;
    static bool Apply(wxFileConfig& target, const TChange& change);

    wxString m_strLocalFile;         // file name as given to the toolkit
    long m_nStyle;                   // the toolkit's style bits for the write-back
    std::vector<TChange> m_aChanges; // changes in the order they were made
};

} // namespace TARNIX::VRO
