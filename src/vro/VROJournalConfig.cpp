#include "vro/VROJournalConfig.h"

#include "vcm/VCMReport.h"

#include <wx/convauto.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/stdpaths.h>
#include <wx/strconv.h>

#include <memory>
#include <string>

namespace TARNIX::VRO
{

namespace
{

// The file's full path: the toolkit resolves a relative name against the user's
// configuration folder, and so does this.
wxString LocalPath(const wxString& localFile)
{
    wxFileName name(localFile);
    name.MakeAbsolute(wxStandardPaths::Get().GetUserConfigDir());
    return name.GetFullPath();
}

// The file's bytes, or nothing when it does not exist or can't be read.
wxMemoryBuffer ReadImage(const wxString& localFile)
{
    wxMemoryBuffer bytes;
    const wxString path = LocalPath(localFile);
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

// How a configuration file is encoded: the byte-order mark it begins with and the converter of
// the encoding the mark names. A file without a mark reads as the toolkit reads it (UTF-8, else
// its fall-back encoding) and is written as UTF-8, the form the toolkit writes.
struct TFileEncoding
{
    wxBOM m_eBOM = wxBOM_None;
    std::unique_ptr<wxMBConv> m_pConv;
    size_t m_nBOMLength = 0;
};

TFileEncoding EncodingOf(const wxMemoryBuffer& bytes)
{
    TFileEncoding encoding;
    encoding.m_eBOM =
        wxConvAuto::DetectBOM(static_cast<const char*>(bytes.GetData()), bytes.GetDataLen());
    switch (encoding.m_eBOM)
    {
    case wxBOM_UTF32BE:
        encoding.m_pConv = std::make_unique<wxMBConvUTF32BE>();
        break;
    case wxBOM_UTF32LE:
        encoding.m_pConv = std::make_unique<wxMBConvUTF32LE>();
        break;
    case wxBOM_UTF16BE:
        encoding.m_pConv = std::make_unique<wxMBConvUTF16BE>();
        break;
    case wxBOM_UTF16LE:
        encoding.m_pConv = std::make_unique<wxMBConvUTF16LE>();
        break;
    case wxBOM_UTF8:
        encoding.m_pConv = std::make_unique<wxMBConvUTF8>();
        break;
    default:
        encoding.m_eBOM = wxBOM_None;
        encoding.m_pConv = std::make_unique<wxMBConvUTF8>();
        break;
    }
    if (encoding.m_eBOM != wxBOM_None)
        wxConvAuto::GetBOMChars(encoding.m_eBOM, &encoding.m_nBOMLength);
    return encoding;
}

// The text of a file's bytes, decoded as the toolkit decodes a configuration file; false when
// they do not decode.
bool DecodeImage(const wxMemoryBuffer& bytes, const TFileEncoding& encoding, wxString& text)
{
    const char* const data = static_cast<const char*>(bytes.GetData());
    const size_t length = bytes.GetDataLen();
    text.clear();
    if (length == encoding.m_nBOMLength)
        return true;
    if (encoding.m_eBOM == wxBOM_None)
    {
        const wxConvAuto automatic;
        text = wxString(data, automatic, length);
    }
    else
        text = wxString(data + encoding.m_nBOMLength, *encoding.m_pConv,
                        length - encoding.m_nBOMLength);
    return !text.empty();
}

// The bytes of a configuration in the file's encoding, its byte-order mark first; false when
// the text has characters the encoding cannot hold. The toolkit saves UTF-8 whole (its saving
// in other encodings stops at the first zero byte), so the saved text is converted here.
bool EncodeImage(wxFileConfig& config, const TFileEncoding& encoding, std::string& bytes)
{
    wxMemoryOutputStream image;
    if (!config.Save(image, wxConvUTF8))
        return false;
    std::string utf8(image.GetSize(), '\0');
    image.CopyTo(utf8.data(), utf8.size());
    const wxString text = wxString::FromUTF8(utf8.data(), utf8.size());
    size_t length = 0;
    const wxCharBuffer converted = encoding.m_pConv->cWC2MB(text.wc_str(), text.length(), &length);
    if (length == wxCONV_FAILED || (length == 0 && !text.empty()))
        return false;
    bytes.clear();
    if (encoding.m_nBOMLength > 0)
    {
        size_t markLength = 0;
        const char* const mark = wxConvAuto::GetBOMChars(encoding.m_eBOM, &markLength);
        bytes.assign(mark, markLength);
    }
    bytes.append(converted.data(), length);
    return true;
}

// The file's text in UTF-8, decoded by its byte-order mark or as the toolkit reads a file
// without one: the toolkit's reading of a stream stops at the first zero byte of a 16- or 32-bit
// encoding. Nothing when there is no file or it does not decode.
wxMemoryBuffer ReadImageText(const wxString& localFile)
{
    const wxMemoryBuffer bytes = ReadImage(localFile);
    wxString text;
    wxMemoryBuffer utf8;
    if (!DecodeImage(bytes, EncodingOf(bytes), text))
        return utf8;
    const wxScopedCharBuffer encoded = text.utf8_str();
    utf8.AppendData(encoded.data(), encoded.length());
    return utf8;
}

} // namespace

TConfigImageSource::TConfigImageSource(const wxString& localFile)
    : m_tBytes(ReadImageText(localFile)), m_tStream(m_tBytes.GetData(), m_tBytes.GetDataLen())
{
}

CJournalFileConfig::CJournalFileConfig(const wxString& localFile, long style)
    : TConfigImageSource(localFile), wxFileConfig(m_tStream, wxConvUTF8), m_strLocalFile(localFile),
      m_nStyle(style)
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
    // The changes go onto the file as it is now, in the encoding it has, with its byte-order
    // mark: the toolkit's own writer drops the mark, and the next read of a 16- or 32-bit file
    // would fail and lose every setting.
    const wxString path = LocalPath(m_strLocalFile);
    const wxMemoryBuffer now = ReadImage(m_strLocalFile);
    const TFileEncoding encoding = EncodingOf(now);
    wxString text;
    if (!DecodeImage(now, encoding, text))
    {
        VCM::ReportError(L"The settings file '%s' could not be read; the changed settings were not "
                         L"stored in it.",
                         path);
        return false;
    }
    wxStringInputStream in(text);
    wxFileConfig target(in, wxConvUTF8);
    target.SetStyle(m_nStyle);
    bool applied = true;
    for (const TChange& change : m_aChanges)
    {
        if (!Apply(target, change))
        {
            VCM::ReportError(L"Could not store the setting '%s' in '%s'.", change.m_strKey,
                             m_strLocalFile);
            applied = false;
        }
    }
    std::string bytes;
    if (!EncodeImage(target, encoding, bytes))
    {
        VCM::ReportError(L"The settings could not be written in the encoding of '%s'.", path);
        return false;
    }
    const wxFileName name(path);
    if (!name.DirExists() && !wxFileName::Mkdir(name.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
    {
        VCM::ReportError(L"Could not create the folder of the settings file '%s'.", path);
        return false;
    }
    // A temporary beside the file takes its place whole, so that a failed write leaves the
    // file as it was.
    wxTempFile file;
    const bool written = file.Open(path) && file.Write(bytes.data(), bytes.size()) && file.Commit();
    if (!written)
    {
        VCM::ReportError(L"Could not write the settings file '%s'.", path);
        return false;
    }
    m_aChanges.clear();
    return applied;
}

} // namespace TARNIX::VRO
