// Differences and viewing of stored revisions of a workspace file. The core opens no window:
// the difference views and editors are the connection proxy's (RunDiff, RunEditor), which
// read the streams before returning; the streams stay ours and go when the call returns.
//
// For a comparison of two revisions the second revision's type decides both streams' keyword
// expansion and their conversion into wide text (UTF-32); a binary type keeps its bytes.
//
// Files viewed in an editor: "<folder>/<mapping>-<stream>-<file>-<revision>.<extension>" (the
// extension of the last path item, empty without a "."), created exclusively (O_EXCL |
// O_NOFOLLOW, mode 0600), the next free "-<n>" name when something holds it; the editor gets
// the file, which stays in place for it.

#include "vrw/VRWWorkspace.h"

#include "vcm/VCMDiffHeaders.h"
#include "vcm/VCMFileUtils.h"
#include "vdb/VDBIterator.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"

#include <memory>
#include <string>

#include <unistd.h>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr TMsgID MSG_DIFF_FAILED = 0x80000173;
constexpr TMsgID MSG_DIFF_NO_REVISION = 0x80000174;
constexpr TMsgID MSG_DIFF_SECOND_FAILED = 0x80000175;
constexpr TMsgID MSG_DIFF_FIRST_FAILED = 0x80000176;
constexpr TMsgID MSG_LOCAL_DIFF_FAILED = 0x80000177;
constexpr TMsgID MSG_LOCAL_DIFF_NO_REVISION = 0x80000178;
constexpr TMsgID MSG_LOCAL_DIFF_REGENERATION = 0x80000179;
constexpr TMsgID MSG_LOCAL_DIFF_NOT_IN_STREAM = 0x80000298;

// The revision record (file, stream holding the file for the kind, revision); false when the
// stream does not hold the file or the record is missing. head receives the holder's head.
bool FindRevision(CWSDatabase& db, const VDB::TFileRecord& file, unsigned int kind,
                  unsigned int revision, VDB::TFileRevRecord& rev, unsigned int* head = nullptr)
{
    // The kind's stream need not be the one that holds the file, so the lookup goes through
    // FindStreamInfo. Say the kind's stream finds the file held by stream 2 with head 9: revision
    // 0 then looks up (file, 2, 9) and revision 4 looks up (file, 2, 4). A negative result means
    // the stream does not hold the file.
    const VDB::TStreamRecord* stream = db.GetStreamRecord(kind);
    unsigned int holder = 0;
    unsigned int top = 0;
    if (!stream || file.FindStreamInfo(*stream, holder, top) < 0)
        return false;
    // Written before the record is looked up, so a caller gets the head even when the wanted
    // revision turns out to be missing. It stays untouched when the stream does not hold the file.
    if (head)
        *head = top;
    // GetEqual needs the whole key: file, holding stream and revision. On a match it fills the
    // rest of rev, which Regenerate, TypeOf and ExpandKeywords go on to read.
    VDB::CIterator<VDB::TFileRevRecord> revisions(&db.GetFileRevTable(), 0, nullptr);
    rev.ID = file.ID;
    rev.StreamID = holder;
    rev.Revision = revision != 0 ? revision : top;
    return revisions.GetEqual(&rev);
}

// The revision's content for display: text marked for conversion.
VFH::CReadStream* Regenerate(CWSDatabase& db, const VDB::TFileRecord& file,
                             const VDB::TFileRevRecord& rev, const CFilePath& path)
{
    // The stream ID comes from the record FindRevision filled, so it is the holder's and not
    // necessarily that of the kind the caller asked for. The result can be null, and each caller
    // puts it in a CPtr and tests IsOk before using it.
    CGenFileRevParams p;
    p.SetFileRecord(file);
    p.SetStreamID(rev.StreamID);
    p.SetRevision(rev.Revision);
    p.m_oFileRev = rev;
    p.SetPath(path);
    p.m_bRaw = false;
    return db.GenerateFileRev(p);
}

// Gives the stream its keyword values and switches expansion on. The new flags are ORed into those
// already set, so whatever GenerateFileRev put on the stream is kept.
void ExpandKeywords(VFH::CReadStream& stream, const VDB::TFileRevRecord& rev, const CString& id)
{
    stream.SetKeywordValues(rev, id);
    stream.SetFlags(static_cast<unsigned short>(stream.GetFlags() | VFH::STREAM_KEYWORD |
                                                VFH::STREAM_EXPAND_KEYWORDS));
}

// Equal encodings at both ends leave a binary stream's bytes unconverted. Call this before the
// stream is handed to a view, since it only sets how later reads convert.
void ToWide(VFH::CReadStream& stream, const VDB::TMIMERecord& type)
{
    if (type.IsBinary())
        stream.SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
    else
        stream.SetEncoding(type.GetStorageEncoding(), VFH::ENC_UTF32);
}

// A name the database does not know gives a default record instead of an error, so callers need no
// null test. The record is returned by value and stays usable whatever becomes of the database's
// own entry.
VDB::TMIMERecord TypeOf(CWSDatabase& db, const CString& name)
{
    const VDB::TMIMERecord* type = db.GetMIMERecordFromType(name);
    return type ? *type : VDB::TMIMERecord();
}

} // namespace

// Prepares both streams for DiffFileRevs. The streams and types are complete only when the result
// is true: after a failed regeneration one of the streams may already be set while the types are
// not. A missing database or file record gives false without a message; a missing revision, a
// failed regeneration or an exception is reported here, so the caller has nothing to add.
bool CWorkspace::GetDiffFileRevs(unsigned int fileID, unsigned int kind1, unsigned int revision1,
                                 CPtr<VFH::CReadStream>& stream1, VDB::TMIMERecord& type1,
                                 unsigned int kind2, unsigned int revision2,
                                 CPtr<VFH::CReadStream>& stream2, VDB::TMIMERecord& type2,
                                 const CFilePath& path)
{
    CWSDatabase* const db = m_pDatabase;
    if (!db || !db->GetDB())
        return false;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const CString pathText = ReportText(path);
    try
    {
        VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, nullptr);
        VDB::TFileRecord file;
        file.ID = fileID;
        if (!files.GetEqual(&file))
            return false;
        VDB::TFileRevRecord rev1;
        VDB::TFileRevRecord rev2;
        // Both revisions belong to the one file record but may come from different kinds, so each
        // is resolved to its own holding stream. The message names both numbers, because the test
        // does not tell which of them was missing.
        if (!FindRevision(*db, file, kind1, revision1, rev1) ||
            !FindRevision(*db, file, kind2, revision2, rev2))
        {
            if (connection)
                connection->ReportMessage(MSG_DIFF_NO_REVISION, pathText, RevNumberText(revision1),
                                          RevNumberText(revision2));
            return false;
        }
        stream1 = Regenerate(*db, file, rev1, path);
        stream2 = Regenerate(*db, file, rev2, path);
        // Both streams are generated before either is tested. When both fail, the message is the
        // one for the first revision, as the second's is chosen only if stream1 is there.
        if (!stream1.IsOk() || !stream2.IsOk())
        {
            if (connection)
                connection->ReportMessage(
                    stream1.IsOk() ? MSG_DIFF_SECOND_FAILED : MSG_DIFF_FIRST_FAILED, pathText,
                    RevNumberText(revision1), RevNumberText(revision2));
            return false;
        }
        type1 = TypeOf(*db, rev1.MIMEType);
        type2 = TypeOf(*db, rev2.MIMEType);
        // Each stream gets the values of its own revision, while the decision to expand is made
        // once for both. If the second type has keywords and the first has not, the first stream
        // is expanded all the same, so the view does not set expanded text against unexpanded.
        if (type2.IsKeyword())
        {
            const CString id = db->GetKeywordFileID(path);
            ExpandKeywords(*stream1, rev1, id);
            ExpandKeywords(*stream2, rev2, id);
        }
        // Passing type2 twice is deliberate: with a binary first revision and a text second one,
        // both sides still reach the view as UTF-32. The first revision's own type goes back
        // separately in type1.
        ToWide(*stream1, type2);
        ToWide(*stream2, type2);
        return true;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_DIFF_FAILED, pathText, RevNumberText(revision1),
                                        RevNumberText(revision2));
        return false;
    }
}

// Shows two stored revisions of one file against each other. GetDiffFileRevs has already reported
// its failures, so a false result just ends the call. The two CPtr locals hold the streams for as
// long as RunDiff needs them.
void CWorkspace::DiffFileRevs(wxWindow* parent, VWX::CPerspectivePtr perspective,
                              unsigned int fileID, unsigned int kind1, unsigned int revision1,
                              unsigned int kind2, unsigned int revision2, const CFilePath& path,
                              CWorkspacePtr& workspace, bool useDefault)
{
    CPtr<VFH::CReadStream> stream1;
    CPtr<VFH::CReadStream> stream2;
    VDB::TMIMERecord type1;
    VDB::TMIMERecord type2;
    if (!GetDiffFileRevs(fileID, kind1, revision1, stream1, type1, kind2, revision2, stream2, type2,
                         path))
        return;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    if (!connection)
        return;
    const CString pathText = ReportText(path);
    try
    {
        const VWX::CDiffHeaders headers(pathText, VWX::HFT_REVISION, revision1, VWX::HFT_REVISION,
                                        revision2);
        // A path without items has no last item to ask for, so the name is then left empty.
        const CString fileName =
            path.GetItemCount() > 0 ? CString(path.GetLastItemText()) : CString();
        connection->RunDiff(parent, perspective, headers, stream1, stream2, workspace, type1, type2,
                            useDefault, fileName);
    }
    catch (EBaseException& e)
    {
        connection->ReportException(e, MSG_DIFF_FAILED, pathText, RevNumberText(revision1),
                                    RevNumberText(revision2));
    }
}

// Shows a stored revision against the file on disk. The kind comes before the file ID here, while
// DiffFileRevs takes the file ID first; both are unsigned int, so the compiler does not notice a
// swap.
void CWorkspace::DiffFileRevWithLocal(wxWindow* parent, VWX::CPerspectivePtr perspective,
                                      unsigned int kind, unsigned int fileID, const CFilePath& path,
                                      unsigned int revision, CWorkspacePtr& workspace,
                                      bool useDefault)
{
    CWSDatabase* const db = m_pDatabase;
    if (!db || !db->GetDB())
        return;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const CString pathText = ReportText(path);
    try
    {
        VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, nullptr);
        VDB::TFileRecord file;
        file.ID = fileID;
        if (!files.GetEqual(&file))
            return;
        // FindRevision repeats this lookup, but its false does not tell a file missing from the
        // stream from a missing revision. Doing it here first gives the two cases their own
        // messages and yields the head needed below.
        const VDB::TStreamRecord* stream = db->GetStreamRecord(kind);
        unsigned int holder = 0;
        unsigned int head = 0;
        if (!stream || file.FindStreamInfo(*stream, holder, head) < 0)
        {
            if (connection)
                connection->ReportMessage(MSG_LOCAL_DIFF_NOT_IN_STREAM, pathText);
            return;
        }
        // Revision 0 asks for the head. With a head of 9 the messages and the view's header then
        // say 9 and not 0.
        const unsigned int wanted = revision != 0 ? revision : head;
        VDB::TFileRevRecord rev;
        if (!FindRevision(*db, file, kind, wanted, rev))
        {
            if (connection)
                connection->ReportMessage(MSG_LOCAL_DIFF_NO_REVISION, pathText,
                                          RevNumberText(wanted));
            return;
        }
        CPtr<VFH::CReadStream> content(Regenerate(*db, file, rev, path));
        if (!content.IsOk())
        {
            if (connection)
                connection->ReportMessage(MSG_LOCAL_DIFF_REGENERATION, pathText,
                                          RevNumberText(wanted));
            return;
        }
        const VDB::TMIMERecord type = TypeOf(*db, rev.MIMEType);
        if (type.IsKeyword())
            ExpandKeywords(*content, rev, db->GetKeywordFileID(path));
        ToWide(*content, type);
        if (!connection)
            return;
        // The local side has no revision number, hence the 0 beside HFT_LOCAL. RunDiff takes a
        // path in place of the second stream, and the stored revision's type stands for both
        // sides.
        const VWX::CDiffHeaders headers(pathText, VWX::HFT_REVISION, wanted, VWX::HFT_LOCAL, 0);
        connection->RunDiff(parent, perspective, headers, content, MakeExternalPath(path),
                            workspace, type, type, useDefault);
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_LOCAL_DIFF_FAILED, pathText,
                                        RevNumberText(revision));
    }
}

// Writes one stored revision to the file named by output. True is returned only once the copy has
// run and the file is closed; the false results have shown their message where there is a
// connection. Exceptions are not caught here, so a caller that made the file beforehand has to
// clear it up itself, as ViewFileRevInEditor does.
bool CWorkspace::GenerateFileRevision(const VDB::TFileRevRecord& rev, const CFilePath& path,
                                      const CString& output)
{
    CWSDatabase* const db = GetDB();
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const CString pathText = ReportText(path);
    if (!db || !db->GetDB())
    {
        if (connection)
            connection->DoDisplayErrorMsg(L"Failed to open '%s'. The file record does not exist",
                                          pathText.wc_str());
        return false;
    }
    VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, nullptr);
    VDB::TFileRecord file;
    // The record passed in names the file only by ID, while GenerateFileRev wants the full file
    // record, so it is read again here.
    file.ID = rev.ID;
    if (!files.GetEqual(&file))
    {
        if (connection)
            connection->DoDisplayErrorMsg(L"Failed to open '%s'. The file record does not exist",
                                          pathText.wc_str());
        return false;
    }
    CGenFileRevParams p;
    p.SetFileRecord(file);
    p.SetStreamID(rev.StreamID);
    p.SetRevision(rev.Revision);
    p.SetPath(path);
    std::unique_ptr<VFH::CReadStream> content(db->GenerateFileRev(p));
    if (!content)
    {
        if (connection)
            connection->DoDisplayErrorMsg(L"Unable to generate revision '%d' of file '%s'",
                                          static_cast<int>(rev.Revision), pathText.wc_str());
        return false;
    }
    content->SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF8);
    const VDB::TMIMERecord type = TypeOf(*db, rev.MIMEType);
    VFH::CFileWriteStream out;
    if (!out.Open(output.wc_str(), db->GetFileRevOptions(rev), 0))
    {
        if (connection)
            connection->DoDisplayErrorMsg(L"Failed to open '%s' for writing", output.wc_str());
        return false;
    }
    // Keyword values and encodings are set on the output stream before the copy, because they
    // govern how the copied data is written. A binary type has the same encoding at both ends;
    // text goes from its storage encoding to the type's own encoding.
    out.SetKeywordValues(rev, db->GetKeywordFileID(path));
    if (type.IsBinary())
        out.SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
    else
        out.SetEncoding(type.GetStorageEncoding(), type.GetEncodingType());
    CopyStream(*content, out);
    out.Close();
    return true;
}

void CWorkspace::ViewFileRevInEditor(VWX::CPerspectivePtr perspective,
                                     const VDB::TFileRevRecord& rev, const CFilePath& path,
                                     bool useDefault, const CString& folder, VWX::EImageId image)
{
    CString item;
    // Workspace 7, stream 3, file 42 and revision 5 of notes.txt give 7-3-42-5.txt. If that name
    // is taken, attempt 1 gives 7-3-42-5-1.txt.
    item.Format(L"%u-%u-%u-%u", GetID(), rev.StreamID, rev.ID, rev.Revision);
    const CString stem = CFilePath::Join(folder, item);
    const CString extension = FileNameExtension(path);
    CString name;
    const int fd = VCM::CreateExclusiveFile(
        [&](unsigned long attempt)
        {
            CString candidate;
            if (attempt == 0)
                candidate.Format(L"%s.%s", stem.wc_str(), extension.wc_str());
            else
                candidate.Format(L"%s-%lu.%s", stem.wc_str(), attempt, extension.wc_str());
            return candidate;
        },
        name, 0600, 1000);
    if (fd < 0)
    {
        if (VRM::IConnectionProxyBase* connection = GetConnection())
            connection->DoDisplayErrorMsg(L"Failed to open '%s' for writing", name.wc_str());
        return;
    }
    ::close(fd);
    // The file system form of the name is made once, up front, so that both failure paths below
    // can remove the file.
    std::string created;
    VCM::ToFileSystemName(name, created);
    bool written = false;
    try
    {
        // GenerateFileRevision opens the file just created by its name. If it fails or throws, the
        // file is unlinked, so no empty or half-written copy is left in the folder; an exception
        // then travels on to the caller.
        written = GenerateFileRevision(rev, path, name);
    }
    catch (...)
    {
        ::unlink(created.c_str());
        throw;
    }
    if (!written)
    {
        ::unlink(created.c_str());
        return;
    }
    VRM::IConnectionProxyBase* const connection = GetConnection();
    if (!connection)
        return;
    CString title;
    title.Format(L"Revision %u of %s", rev.Revision,
                 path.GetItemCount() > 0 ? path.GetLastItemText() : L"");
    CWSDatabase* const db = GetDB();
    const VDB::TMIMERecord type = db ? TypeOf(*db, rev.MIMEType) : VDB::TMIMERecord();
    connection->RunEditor(perspective, name, title, type, false,
                          useDefault ? VRM::EDITOR_DEFAULT : VRM::EDITOR_CHOOSE, image,
                          VCM::TObjectRef<CWorkspace>(), CFilePath(), nullptr);
}

} // namespace TARNIX::VRW
