/*
 * Answers questions about a file type by searching its strings: flags and encodings are letters in
 * Flags, and the filters are one comma-separated text. TMimeRecordHelper turns that text into a
 * list of extensions and a list of path patterns, which the first IsValidFilter builds and later
 * calls reuse. GetFilterPrecedence reads the pattern list without building it, so
 * InitializeFilters has to run before types are ordered by it. Lists once built do not follow
 * later edits of Filters; assigning a plain record drops them, and InitializeFilters rebuilds
 * them.
 */
#include "vdb/VDBMIMETable.h"

#include <wx/filename.h>

#include "vcm/VCMFileUtils.h"
#include "vdb/VDBFieldList.h"

namespace TARNIX::VDB
{

namespace
{

// Letters of the text encodings; SetEncodingType leaves at most one of them.
const char s_szEncodingLetters[] = "uUibA";

} // namespace

// "MIME": one row per file type the server defines; the workspace core replaces the rows
// whenever it loads the server's list.
const TFileDef* CMIMETable::GetFileDef() const
{
    static const TFileDef def = {L"MIME", false};
    return &def;
}

const TIndexDef* CMIMETable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr}, // 0: by Type
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

// With "A" a new record gives ENC_DETECT for both the working file and the storage encoding until
// the letter changes.
TMIMERecord::TMIMERecord() : Flags(L"A") {}

#define TARNIX_MIME_FIELDS(X)                                                                      \
    X(Type, String1, 0)          /* "major/sub", e.g. "text/plain"; unique */                      \
    X(Description, String2, 0)   /* free text shown in the file-type lists */                      \
    X(Filters, String2, 0)       /* comma-separated "*.ext" filters and path patterns */           \
    X(Flags, String1, 0)         /* flag letters, listed in VDBMIMETable.h */                      \
    X(Properties, Properties, 0) /* 0: 32-bit syntax-highlighting mode (absent: 1) */
TARNIX_VDB_DEFINE_FIELDS(TMIMERecord, CMIMETable, TARNIX_MIME_FIELDS)
#undef TARNIX_MIME_FIELDS

bool TMIMERecord::HasFlag(char letter) const
{
    return Flags.Find(static_cast<wchar_t>(letter)) >= 0;
}

void TMIMERecord::SetFlag(char letter, bool on)
{
    const wchar_t ch = static_cast<wchar_t>(letter);
    if (on)
    {
        if (!HasFlag(letter))
            Flags += ch;
        return;
    }
    Flags.Replace(wxString(ch), wxString(), true);
}

VFH::TEncoding TMIMERecord::GetEncodingType() const
{
    if (HasFlag('u'))
        return VFH::ENC_UTF8;
    if (HasFlag('A'))
        return VFH::ENC_DETECT;
    if (HasFlag('i'))
        return VFH::ENC_ISO8859;
    if (HasFlag('U'))
        return VFH::ENC_UTF16;
    if (HasFlag('b'))
        return VFH::ENC_BINARY;
    return VFH::ENC_SYSTEM;
}

VFH::TEncoding TMIMERecord::GetStorageEncoding() const
{
    // Here b is tested before A, the reverse of GetEncodingType: Flags "Ab" gives ENC_BINARY here
    // but ENC_DETECT there, and then IsBinary is false.
    if (HasFlag('b'))
        return VFH::ENC_BINARY;
    if (HasFlag('A'))
        return VFH::ENC_DETECT;
    return VFH::ENC_UTF8;
}

void TMIMERecord::SetEncodingType(unsigned int encoding)
{
    char letter = 0;
    switch (encoding)
    {
    case VFH::ENC_UTF8:
        letter = 'u';
        break;
    case VFH::ENC_UTF16:
        letter = 'U';
        break;
    case VFH::ENC_SYSTEM:
        break;
    case VFH::ENC_BINARY:
        letter = 'b';
        break;
    case VFH::ENC_ISO8859:
        letter = 'i';
        break;
    case VFH::ENC_DETECT:
        letter = 'A';
        break;
    default:
        return; // UTF-32 and unknown codes have no letter: keep what is there
    }
    // Other flags keep their order: "kAl" set to ENC_UTF8 first becomes "kl", then "klu". For the
    // system encoding letter is 0, which matches none of the five, so all of them go.
    for (const char* p = s_szEncodingLetters; *p; ++p)
        if (*p != letter)
            SetFlag(*p, false);
    if (letter)
        SetFlag(letter, true);
}

unsigned int TMIMERecord::GetSyntaxHighlighting() const
{
    unsigned int mode = 1;
    Properties.GetProperty(0, mode);
    return mode;
}

void TMIMERecord::SetSyntaxHighlighting(unsigned int mode)
{
    Properties.SetProperty(0, mode);
}

bool TMIMERecord::GetType(VCM::CString& major, VCM::CString& sub) const
{
    const int slash = Type.Find(L'/');
    // Find gives -1 without a slash and 0 for a leading one. "text/" passes with an empty sub, and
    // "a/b/c" splits into "a" and "b/c".
    if (slash <= 0)
        return false;
    major = Type.Left(slash);
    sub = Type.Mid(slash + 1);
    return true;
}

void TMIMERecord::SetMIMEType(const VCM::CString& major, const VCM::CString& sub)
{
    Type = major;
    Type += L"/";
    Type += sub;
}

bool TMIMERecord::IsValidSubType(const VCM::CString& sub)
{
    return sub.Find(L'/') < 0;
}

bool TMIMERecord::IsBasicType() const
{
    return Type == L"text/plain" || Type == L"text/utf-8" || Type == L"text/utf-16" ||
           Type == L"application/generic";
}

bool TMIMERecord::GetFirstFilter(int& pos, VCM::CString& filter) const
{
    // An empty entry ends the walk, here and in GetNextFilter: "*.c,,*.h" yields "*.c" alone.
    if (Filters.empty() || Filters[0] == L',')
        return false;
    const int comma = Filters.Find(L',');
    if (comma < 0)
    {
        filter = Filters;
        pos = Filters.GetLength();
        return true;
    }
    // For "*.c,*.h" this gives "*.c" and pos 4; GetNextFilter then takes "*.h" and sets pos to 7,
    // the length, which ends the walk.
    filter = Filters.Left(comma);
    pos = comma + 1;
    return true;
}

bool TMIMERecord::GetNextFilter(int& pos, VCM::CString& filter) const
{
    if (pos < 0 || pos >= Filters.GetLength())
        return false;
    const VCM::CString rest = Filters.Mid(pos);
    if (rest.empty() || rest[0] == L',')
        return false;
    const int comma = rest.Find(L',');
    if (comma < 0)
    {
        filter = rest;
        pos = Filters.GetLength();
        return true;
    }
    filter = rest.Left(comma);
    pos += comma + 1;
    return true;
}

void TMIMERecord::AddFilter(const wchar_t* filter)
{
    // No comma before the first filter, since a leading one makes GetFirstFilter return false.
    if (!Filters.empty())
        Filters += L",";
    Filters += filter ? filter : L"";
}

bool TMIMERecord::operator==(const TMIMERecord& other) const
{
    return Type == other.Type && Description == other.Description && Filters == other.Filters &&
           Flags == other.Flags && !(Properties != other.Properties);
}

TMimeRecordHelper& TMimeRecordHelper::operator=(const TMIMERecord& record)
{
    TMIMERecord::operator=(record);
    m_astrExtensions.RemoveAll();
    m_aoPatterns.RemoveAll();
    m_bFiltersBuilt = false;
    return *this;
}

// other has to be a TMIMERecord or derived from it, as the cast is not checked. Going through the
// base reference picks the assignment that drops the lists.
void TMimeRecordHelper::CopyFrom(const TRecordBase* other)
{
    *this = *static_cast<const TMIMERecord*>(other);
}

bool TMimeRecordHelper::IsSimpleFilter(const VCM::CString& filter, VCM::CString& extension)
{
    if (filter.GetLength() < 2 || filter[0] != L'*' || filter[1] != L'.')
        return false;
    const VCM::CString rest = filter.Mid(2);
    // "*.txt" is simple with extension "txt"; "*.tar.gz" is not and becomes a path pattern.
    if (rest.Find(L'*') >= 0 || rest.Find(L'.') >= 0)
        return false;
    extension = rest;
    return true;
}

void TMimeRecordHelper::InitializeFilters()
{
    m_astrExtensions.RemoveAll();
    m_aoPatterns.RemoveAll();
    VCM::CString filter;
    int pos = 0;
    for (bool more = GetFirstFilter(pos, filter); more; more = GetNextFilter(pos, filter))
    {
        VCM::CString extension;
        if (IsSimpleFilter(filter, extension))
        {
            m_astrExtensions.Add(extension);
            continue;
        }
        VCM::CFilePath parsed;
        try
        {
            if (!parsed.Parse(filter) || parsed.GetItemCount() == 0)
                continue; // not a path: no pattern to match with
        }
        catch (const EBaseException&)
        {
            // One unreadable filter is left out and the rest still count; if none is usable, both
            // lists stay empty and IsValidFilter accepts every path.
            continue;
        }
        VCM::CFilePath anyDepth;
        anyDepth.AddItem(L"**");
        anyDepth.Append(parsed);
        // The false here has to agree with the one given to InitFileForMatchWild and MatchWild in
        // IsValidFilter, or pattern and path are prepared differently.
        m_aoPatterns.Add(anyDepth.InitPatternForMatchWild(false));
    }
    m_bFiltersBuilt = true;
}

bool TMimeRecordHelper::IsValidFilter(const VCM::CFilePath& path)
{
    if (!m_bFiltersBuilt)
        InitializeFilters();
    if (m_astrExtensions.GetCount() == 0 && m_aoPatterns.GetCount() == 0)
        return true;
    if (path.GetItemCount() > 0)
    {
        wxString folder;
        wxString name;
        wxString extension;
        // Only the text after the last dot counts, so "a.tar.gz" has extension "gz"; a name
        // without a dot has an empty one, which the filter "*." matches.
        wxFileName::SplitPath(wxString(path.GetLastItemText()), &folder, &name, &extension,
                              wxPATH_UNIX);
        for (int i = 0; i < m_astrExtensions.GetCount(); ++i)
            if (m_astrExtensions[i] == extension)
                return true;
    }
    if (m_aoPatterns.GetCount() == 0)
        return false;
    try
    {
        const VCM::CFilePath file = path.InitFileForMatchWild(false);
        for (int i = 0; i < m_aoPatterns.GetCount(); ++i)
            if (VCM::MatchWild(m_aoPatterns[i], file, false))
                return true;
    }
    catch (const EBaseException&)
    {
        // an item that does not decode matches no pattern
    }
    return false;
}

unsigned TMimeRecordHelper::GetFilterPrecedence() const
{
    if (!m_bFiltersBuilt)
        return 0;
    unsigned best = 0;
    for (int i = 0; i < m_aoPatterns.GetCount(); ++i)
    {
        const unsigned precedence = m_aoPatterns[i].GetPatternPrecedence();
        if (precedence > best)
            best = precedence;
    }
    // A type with nothing but "*.ext" filters ends at 0, so types with a more specific path
    // pattern are asked before it.
    return best;
}

} // namespace TARNIX::VDB
