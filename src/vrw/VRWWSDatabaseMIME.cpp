#include "vrw/VRWWSDatabase.h"

#include "vcm/VCMEncodingDetect.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBIterator.h"
#include "vfh/VFHStreamBase.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWWorkspace.h"

#include <algorithm>
#include <atomic>

#include <sys/stat.h>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;
using VFH::TEncoding;

namespace
{

constexpr TMsgID MSG_MIME_LOAD_FAILED = 0x8000016E;
constexpr TMsgID MSG_MIME_EMPTY_NAME = 0x8000032E;
constexpr TMsgID MSG_MIME_UNKNOWN = 0x4000002C;

const wchar_t* const kGeneric = L"application/generic";
const wchar_t* const kGenericExec = L"application/generic-exec";
const wchar_t* const kSymlink = L"application/symlink";
const wchar_t* const kPlain = L"text/plain";
const wchar_t* const kPlainExec = L"text/plain-exec";

// The record of every field empty, handed out when the table has nothing better.
VDB::TMIMERecord& EmptyRecord()
{
    static VDB::TMIMERecord empty = []
    {
        VDB::TMIMERecord record;
        record.Flags.clear();
        return record;
    }();
    return empty;
}

bool HasPathPattern(const VDB::TMIMERecord& type)
{
    int pos = 0;
    CString filter;
    for (bool more = type.GetFirstFilter(pos, filter); more; more = type.GetNextFilter(pos, filter))
    {
        CString extension;
        if (!VDB::TMimeRecordHelper::IsSimpleFilter(filter, extension))
            return true;
    }
    return false;
}

// Whether a type's byte-order-mark setting fits a file; not asked of system and binary.
bool MarkFits(const VDB::TMIMERecord& type, TEncoding encoding, bool hasMark)
{
    if (encoding == VFH::ENC_SYSTEM || encoding == VFH::ENC_BINARY)
        return true;
    return type.IsDisableBOM() == !hasMark;
}

// Generations of loaded type lists, unique in the process: a list emptied in one workspace
// database never takes a number another database's list had, even at the same address.
std::atomic<unsigned long> s_nMIMEGenerations{0};

// The generic type when the table does not hold it: binary, so that its files' bytes go as
// they are (read as text, content that is no text in the system's encoding could never be
// submitted); the executable variant with the owner's execute flag.
VDB::TMIMERecord& GenericRecord(bool exec)
{
    static VDB::TMIMERecord generic = []
    {
        VDB::TMIMERecord record;
        record.Type = kGeneric;
        record.Flags = L"b";
        return record;
    }();
    static VDB::TMIMERecord genericExec = []
    {
        VDB::TMIMERecord record;
        record.Type = kGenericExec;
        record.Flags = L"bx";
        return record;
    }();
    return exec ? genericExec : generic;
}

} // namespace

unsigned long CWSDatabase::NextMIMEGeneration()
{
    return ++s_nMIMEGenerations;
}

int CWSDatabase::CompareMimeRecs(const VDB::TMimeRecordHelper* a, const VDB::TMimeRecordHelper* b)
{
    return static_cast<int>(b->GetFilterPrecedence()) - static_cast<int>(a->GetFilterPrecedence());
}

void CWSDatabase::ClearMIMEEntries()
{
    m_aMIMETypes.RemoveAll();
    m_bMIMELoadedEmpty = false;
    m_nMIMEGeneration = NextMIMEGeneration();
    m_oExactTypeCache.RemoveAll();
    m_oCandidateTypeCache.RemoveAll();
    m_bTypesHavePathPatterns = false;
}

void CWSDatabase::LoadMIMEConfig()
{
    if (m_aMIMETypes.GetCount() > 0)
        return;
    // A table read empty is read again only once this process has written it (or closed it)
    // since: each type look-up of a workspace without types would read it again otherwise.
    if (m_bMIMELoadedEmpty && m_oMIMETable.IsOpen() &&
        m_oMIMETable.GetWriteCount() == m_nMIMEEmptyWrites)
        return;
    ClearMIMEEntries();
    try
    {
        if (!m_oMIMETable.IsOpen())
            return;
        // Noted before the read: a write counted during it reads the table again next time.
        const unsigned long writes = m_oMIMETable.GetWriteCount();
        VDB::CIterator<VDB::TMIMERecord> it(&m_oMIMETable, 0, nullptr);
        VDB::TMIMERecord record;
        std::vector<VDB::TMimeRecordHelper> loaded;
        for (bool found = it.GetFirst(&record); found; found = it.GetNext(&record))
        {
            if (!m_bWritableTypePresent)
                m_bWritableTypePresent = record.IsWriteable();
            if (HasPathPattern(record))
                m_bTypesHavePathPatterns = true;
            VDB::TMimeRecordHelper helper(record);
            helper.InitializeFilters();
            loaded.push_back(helper);
        }
        std::stable_sort(loaded.begin(), loaded.end(),
                         [](const VDB::TMimeRecordHelper& a, const VDB::TMimeRecordHelper& b)
                         { return CompareMimeRecs(&a, &b) < 0; });
        for (VDB::TMimeRecordHelper& helper : loaded)
            m_aMIMETypes.Add(helper);
        if (m_aMIMETypes.GetCount() > 0)
        {
            const int plain = FindMIMEIndex(kPlain);
            m_bPlainTextDetects =
                plain >= 0 && m_aMIMETypes[plain].GetEncodingType() == VFH::ENC_DETECT;
        }
        else
        {
            m_bMIMELoadedEmpty = true;
            m_nMIMEEmptyWrites = writes;
        }
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* connection = GetConnection())
            connection->ReportException(e, MSG_MIME_LOAD_FAILED);
    }
}

VDB::TMIMERecord* CWSDatabase::GetMIMERecord(int index) const
{
    return const_cast<VDB::TMimeRecordHelper*>(&m_aMIMETypes[index]);
}

bool CWSDatabase::HasWritableMIMEType()
{
    LoadMIMEConfig();
    return m_bWritableTypePresent;
}

int CWSDatabase::FindMIMEIndex(const CString& type) const
{
    for (int i = 0; i < m_aMIMETypes.GetCount(); ++i)
        if (m_aMIMETypes[i].Type == type)
            return i;
    return -1;
}

VDB::TMIMERecord* CWSDatabase::GetMIMERecordFromType(const CString& type)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    LoadMIMEConfig();
    // The stand-in for a type the table lacks: its generic type, else the empty record.
    const auto standIn = [&]() -> VDB::TMIMERecord*
    {
        if (m_aMIMETypes.GetCount() == 0)
            return &EmptyRecord();
        const int generic = FindMIMEIndex(kGeneric);
        if (generic >= 0)
            return &m_aMIMETypes[generic];
        if (connection)
            connection->ReportMessage(MSG_MIME_UNKNOWN, CString(kGeneric));
        return &EmptyRecord();
    };
    if (type.empty())
    {
        if (connection)
            connection->ReportMessage(MSG_MIME_EMPTY_NAME);
        return standIn();
    }
    // A file typed generic by name is binary even where the table lacks the type (see
    // GenericRecord); the executable variant takes the table's generic type when it has one.
    const bool generic = type == kGeneric || type == kGenericExec;
    if (m_aMIMETypes.GetCount() == 0)
        return generic ? &GenericRecord(type == kGenericExec) : &EmptyRecord();
    const int index = FindMIMEIndex(type);
    if (index >= 0)
        return &m_aMIMETypes[index];
    if (connection)
        connection->ReportMessage(MSG_MIME_UNKNOWN, type);
    if (type == kGeneric || (type == kGenericExec && FindMIMEIndex(kGeneric) < 0))
        return &GenericRecord(type == kGenericExec);
    return standIn();
}

unsigned short CWSDatabase::GetLineEndingOptions() const
{
    if (!m_pWorkspace)
        return 0;
    switch (m_pWorkspace->GetLineEnding())
    {
    case VDB::LINE_ENDING_CRLF:
        return VFH::STREAM_CRLF;
    case VDB::LINE_ENDING_LF:
        return VFH::STREAM_LF;
    default:
        return 0;
    }
}

unsigned short CWSDatabase::GetMIMETypeOptions(const CString& type)
{
    const VDB::TMIMERecord* const record = GetMIMERecordFromType(type);
    if (record->IsBinary())
        return 0;
    unsigned short options = GetLineEndingOptions();
    options |= record->IsKeyword() ? (VFH::STREAM_KEYWORD | VFH::STREAM_TEXT) : VFH::STREAM_TEXT;
    if (record->IsDisableLineEndings())
        options |= VFH::STREAM_DISABLE_LINE_ENDINGS;
    // A link's content is the path it points at: a mark in front would change the target.
    if (record->IsSymbolicLink())
        options |= VFH::STREAM_DISABLE_BOM;
    return options;
}

CString CWSDatabase::GetMIMETypeOfFile(const CFilePath& path, bool readAll, unsigned int tolerance)
{
    VDB::CIterator<VDB::TFolderRecord> folders(&m_oFolderTable, 0, nullptr);
    VDB::CIterator<VDB::TFolderRevRecord> revisions(&m_oFolderRevTable, 0, nullptr);
    VDB::TFileRecord file;
    VDB::TFileRevRecord revision;
    if (GetStreamFile(folders, revisions, file, revision, path, WS_STREAM_LOCAL, 0, false) != 0)
        return revision.MIMEType;
    if (!m_pWorkspace)
        return CString(kGeneric);
    return GetMIMETypeOfFile(m_pWorkspace->MakeExternalPath(path), readAll, tolerance);
}

// What the file's name says of its type: the first type of an encoding its filters match,
// and that encoding, which the content is then detected against.
struct CWSDatabase::TNameMatch
{
    int candidate = 0;
    bool haveCandidate = false;
    TEncoding expected = VFH::ENC_UNKNOWN;
};

void CWSDatabase::SnapshotTypes(TTypeSnapshot& snapshot) const
{
    snapshot.m_aTypes = m_aMIMETypes;
    snapshot.m_oExact.RemoveAll();
    snapshot.m_oCandidate.RemoveAll();
    snapshot.m_bPathPatterns = m_bTypesHavePathPatterns;
    snapshot.m_bPlainTextDetects = m_bPlainTextDetects;
    snapshot.m_nGeneration = m_nMIMEGeneration;
}

CString CWSDatabase::TypeOfOpenedFile(TTypeSnapshot& types, const CString& diskPath, bool readAll,
                                      unsigned int tolerance, int handle, long mode)
{
    TTypeView view{types.m_aTypes, types.m_bPathPatterns ? nullptr : &types.m_oExact,
                   types.m_bPathPatterns ? nullptr : &types.m_oCandidate,
                   types.m_bPlainTextDetects};
    return TypeOfDiskFile(view, diskPath, readAll, tolerance, handle, mode);
}

CString CWSDatabase::GetMIMETypeOfFile(const CString& diskPath, bool readAll,
                                       unsigned int tolerance, int handle, long mode)
{
    LoadMIMEConfig();
    // A descriptor opened without following links names no link.
    if (handle < 0 && VCM::IsSymbolicLink(diskPath))
    {
        // Only a table that has the link type gives it; the fallback type is no link type.
        const int link = FindMIMEIndex(kSymlink);
        if (link >= 0 && !m_aMIMETypes[link].Type.empty())
            return CString(kSymlink);
    }
    // The answers by extension are kept only while no type has a path pattern.
    TTypeView view{m_aMIMETypes, m_bTypesHavePathPatterns ? nullptr : &m_oExactTypeCache,
                   m_bTypesHavePathPatterns ? nullptr : &m_oCandidateTypeCache,
                   m_bPlainTextDetects};
    return TypeOfDiskFile(view, diskPath, readAll, tolerance, handle, mode);
}

CString CWSDatabase::TypeOfDiskFile(TTypeView& view, const CString& diskPath, bool readAll,
                                    unsigned int tolerance, int handle, long mode)
{
    bool executable = false;
    std::string fs;
    struct stat st;
    if (handle >= 0 && mode != -1)
        executable = (mode & S_IXUSR) != 0;
    else if (handle >= 0 ? ::fstat(handle, &st) == 0
                         : VCM::ToFileSystemName(diskPath, fs) && ::stat(fs.c_str(), &st) == 0)
        executable = (st.st_mode & S_IXUSR) != 0;

    CFilePath path;
    try
    {
        if (!path.Parse(diskPath) || path.GetItemCount() == 0)
            return CString(kGeneric);
    }
    catch (EBaseException&)
    {
        return CString(kGeneric);
    }
    TNameMatch match;
    CString decided;
    if (MatchMIMETypeByName(view, path, match, decided))
        return decided;

    bool hasMark = false;
    bool ascii = false;
    TEncoding detected = handle >= 0
                             ? VCM::GetDescriptorEncodingType(handle, readAll, tolerance,
                                                              match.expected, &hasMark, &ascii)
                             : VCM::GetFileEncodingType(diskPath.wc_str(), readAll, tolerance,
                                                        match.expected, &hasMark, &ascii);
    if (match.expected == VFH::ENC_BINARY && detected == VFH::ENC_BINARY)
        hasMark = false;
    if (match.expected == VFH::ENC_ISO8859 && detected == VFH::ENC_SYSTEM)
        detected = VFH::ENC_ISO8859;
    if (match.haveCandidate && detected != VFH::ENC_UNKNOWN && detected == match.expected)
    {
        const VDB::TMimeRecordHelper& type = view.m_aTypes[match.candidate];
        if (MarkFits(type, detected, hasMark) && type.IsOwnerExec() == executable)
            return type.Type;
    }
    // UTF-8 without a mark is system text where the system's encoding is UTF-8; ASCII alone is
    // system text in any system encoding, as it is when no type expected UTF-8: otherwise such a
    // file would be text before the workspace learnt a UTF-8 type of its name, and generic after.
    if (detected == VFH::ENC_UTF8 && !hasMark &&
        (ascii || VCM::GetSystemEncoding() == VFH::ENC_UTF8))
        detected = VFH::ENC_SYSTEM;
    return MIMETypeOfContent(view, path, detected, hasMark, executable);
}

bool CWSDatabase::MatchMIMETypeByName(TTypeView& view, const CFilePath& path, TNameMatch& match,
                                      CString& decided)
{
    const CString last(path.GetLastItemText());
    const size_t dot = last.rfind(L'.');
    const CString extension = dot == CString::npos ? CString() : CString(last.Mid(dot + 1));
    VCM::CArray<VDB::TMimeRecordHelper>& types = view.m_aTypes;
    // Kept together: both are given, or neither (a type with a path pattern).
    const bool useCaches = view.m_pExact && view.m_pCandidate;
    // A type decided by the name alone, remembered for the extension when the caches apply.
    auto decide = [&](int index)
    {
        if (useCaches)
            view.m_pExact->SetAt(extension, index);
        decided = types[index].Type;
        return true;
    };

    int cached = -1;
    if (useCaches && view.m_pExact->Lookup(extension, cached) && cached >= 0 &&
        cached < types.GetCount())
    {
        decided = types[cached].Type;
        return true;
    }
    if (useCaches && view.m_pCandidate->Lookup(extension, cached))
    {
        if (cached >= 0 && cached < types.GetCount())
        {
            match.candidate = cached;
            match.haveCandidate = true;
            match.expected = types[cached].GetEncodingType();
        }
        return false;
    }
    for (int i = 0; i < types.GetCount(); ++i)
    {
        VDB::TMimeRecordHelper& type = types[i];
        if (type.Filters.empty() || !type.IsValidFilter(path))
            continue;
        if (type.IsForceType())
            return decide(i);
        if (match.expected == VFH::ENC_BINARY)
            continue;
        if (match.expected == VFH::ENC_UNKNOWN)
        {
            match.expected = type.GetEncodingType();
            if (match.expected == VFH::ENC_DETECT)
                return decide(i);
            if (useCaches)
                view.m_pCandidate->SetAt(extension, i);
            match.candidate = i;
            match.haveCandidate = true;
        }
        else if (type.GetEncodingType() == VFH::ENC_DETECT)
            return decide(i);
    }
    if (match.expected == VFH::ENC_UNKNOWN && useCaches)
        view.m_pCandidate->SetAt(extension, -1);
    TARNIX_INVARIANT(!match.haveCandidate ||
                     (match.candidate >= 0 && match.candidate < types.GetCount()));
    return false;
}

CString CWSDatabase::MIMETypeOfContent(TTypeView& view, const CFilePath& path, TEncoding detected,
                                       bool hasMark, bool executable)
{
    VCM::CArray<VDB::TMimeRecordHelper>& types = view.m_aTypes;
    int remembered = -1;
    for (int i = 0; i < types.GetCount(); ++i)
    {
        VDB::TMimeRecordHelper& type = types[i];
        // A link type is only ever given to a link (above): a file typed so would be written
        // back as a link.
        if (type.IsSymbolicLink() || type.GetEncodingType() != detected ||
            type.IsOwnerExec() != executable || !MarkFits(type, detected, hasMark) ||
            !type.IsValidFilter(path))
            continue;
        if (!type.Filters.empty())
            return type.Type;
        remembered = i;
    }
    if (remembered >= 0)
        return types[remembered].Type;
    const bool text =
        detected == VFH::ENC_SYSTEM ||
        ((detected == VFH::ENC_UTF8 || detected == VFH::ENC_UTF16) && view.m_bPlainTextDetects);
    if (text)
        return CString(executable ? kPlainExec : kPlain);
    return CString(executable ? kGenericExec : kGeneric);
}

} // namespace TARNIX::VRW
