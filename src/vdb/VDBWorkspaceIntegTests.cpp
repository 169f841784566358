// Integrity checker of a workspace database: the frame, the report, and the record checks of
// streams, files, folders, references, orphans and change items. The checks of revision
// contents are in VDBWorkspaceIntegRevisions.cpp.

#include "vdb/VDBWorkspaceIntegTests.h"

#include "tdb/TDBProgress.h"
#include "vcm/VCMException.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHWriteStream.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace TARNIX::VDB
{

using VCM::CString;

namespace
{

// Runs nine checks over a workspace database in a fixed order and, in fix mode, repairs what it
// can inside one transaction. Run opens the tables, then loads the stream map and the file types
// that later steps consult. CheckFiles and CheckFolders record the files and the usable folders in
// maps; the walk from the root folders strikes out what it reaches, and the two orphan steps take
// the rest as candidates for deletion. Results go through OutputLine and OutputError to standard
// output or to the report text, and only OutputError counts them.
constexpr unsigned int kLockTimeoutMs = 60000;
// Stream property with the reference number of the stream's first change, which LoadStreams
// prefers to BaseChangeRefNo.
constexpr unsigned short STREAM_PROP_INITIAL_CHANGE = 3;

struct TItemKey
{
    unsigned int m_nChange;
    unsigned int m_nItem;
};

// For these types FileID names a file; for types 2 and 4 it names a folder. LoadItemIDs and
// CheckChangeItem choose their sets and lookups by this.
bool IsFileItem(unsigned short type)
{
    return type == 0 || type == 1 || type == 3;
}

} // namespace

CWorkspaceIntegTests::CWorkspaceIntegTests(CDatabase* database) : m_pDatabase(database) {}

// The iterators were created with a pointer to the transaction, so they are closed before it goes.
// The map owns its TMIMERecord objects, which are deleted one by one here.
CWorkspaceIntegTests::~CWorkspaceIntegTests()
{
    CloseIterators();
    __POSITION* pos = m_mapFileTypes.GetStartPosition();
    while (pos)
    {
        CString name;
        TMIMERecord* record = nullptr;
        m_mapFileTypes.GetNextAssoc(pos, name, record);
        delete record;
    }
    m_pFixTransaction.reset(); // aborts what a run did not commit
}

// Writes a line without counting an error, so a repair reported this way does not show in the
// total, whereas one reported through OutputError does. In an output mode other than the two
// tested the text is dropped.
void CWorkspaceIntegTests::OutputLine(const wchar_t* format, ...)
{
    CString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    if (m_nOutputMode == OUTPUT_STDOUT)
    {
        // UTF-8 keeps standard output byte-oriented for the rest of the program.
        std::fputs(text.ToUTF8().data(), stdout);
        std::fputc('\n', stdout);
    }
    else if (m_nOutputMode == OUTPUT_REPORT)
    {
        m_strReport += text;
        m_strReport += L"\n";
    }
}

// The count rises in every output mode, even where the text goes nowhere.
void CWorkspaceIntegTests::OutputError(const wchar_t* format, ...)
{
    CString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    ++m_nErrorCount;
    if (m_nOutputMode == OUTPUT_STDOUT)
        std::fprintf(stdout, "\t[Error]: %s\n", text.ToUTF8().data());
    else if (m_nOutputMode == OUTPUT_REPORT)
    {
        m_strReport += L"\t[Error]: ";
        m_strReport += text;
        m_strReport += L"\n";
    }
}

// Answers from the map that LoadStreams fills, so that step must have run. The map holds no stream
// folders: a file or folder row that lists the ID of one is treated as having an invalid stream.
bool CWorkspaceIntegTests::DoesStreamExist(unsigned int streamID) const
{
    TStreamRecord stream;
    return m_mapStreams.Lookup(streamID, stream);
}

// Keeps the last stream read, so repeated calls for one stream cost no lookup. An unknown ID gives
// an empty record with only the ID set, not an error. The reference is to m_oCurrentStream, whose
// content changes with the next call for another stream; copy what has to last longer.
const TStreamRecord& CWorkspaceIntegTests::FindStreamRecord(unsigned int streamID)
{
    // An empty cache has ID 0 as well, so ID 0 is looked up each time instead of being taken for a
    // hit.
    if (m_oCurrentStream.ID != streamID || streamID == 0)
    {
        TStreamRecord stream;
        stream.ID = streamID;
        if (!m_itStreams.GetEqual(&stream))
        {
            stream = TStreamRecord();
            stream.ID = streamID;
        }
        m_oCurrentStream = stream;
    }
    return m_oCurrentStream;
}

// txn is null outside fix mode. The tables are opened first, because the iterators below are built
// on them.
void CWorkspaceIntegTests::OpenTables()
{
    CTransaction* txn = m_pFixTransaction.get();
    m_oFileTable.Open(m_pDatabase, L"file", txn, false);
    m_oFileRevTable.Open(m_pDatabase, L"filerev", txn, false);
    m_oFolderTable.Open(m_pDatabase, L"folder", txn, false);
    m_oFolderRevTable.Open(m_pDatabase, L"folder_rev", txn, false);
    m_oChangeTable.Open(m_pDatabase, L"change", txn, false);
    m_oChangeItemTable.Open(m_pDatabase, L"citems", txn, false);
    // The tables of local changes, local change items and client locks may be absent from a
    // database. LoadItemIDs and IsFileInUse ask IsOpen before they use them.
    if (m_oLocalChangeTable.Exists(m_pDatabase, txn, L"lchanges"))
        m_oLocalChangeTable.Open(m_pDatabase, L"lchanges", txn, false);
    if (m_oLocalChangeItemTable.Exists(m_pDatabase, txn, L"lcitems"))
        m_oLocalChangeItemTable.Open(m_pDatabase, L"lcitems", txn, false);
    if (m_oClientLocksTable.Exists(m_pDatabase, txn, L"clientlocks"))
        m_oClientLocksTable.Open(m_pDatabase, L"clientlocks", txn, false);
    m_oStreamTable.Open(m_pDatabase, L"stream", txn, false);
    m_oRevisionTable.OpenBinary(m_pDatabase, L"revision", txn);
    m_oRevDeltaTable.OpenBinary(m_pDatabase, L"revdelta", txn);

    m_itFiles = CIterator<TFileRecord>(&m_oFileTable, 0, txn);
    m_itFileRevs = CIterator<TFileRevRecord>(&m_oFileRevTable, 0, txn);
    m_itFolders = CIterator<TFolderRecord>(&m_oFolderTable, 0, txn);
    m_itFolderRevs = CIterator<TFolderRevRecord>(&m_oFolderRevTable, 0, txn);
    // Two iterators run over the change table: index 2 finds a change by the RefNo that revision
    // rows store, index 0 by the ID that change items store.
    m_itChanges = CIterator<TChangeRecord>(&m_oChangeTable, 2, txn);
    m_itChangesByID = CIterator<TChangeRecord>(&m_oChangeTable, 0, txn);
    m_itChangeItems = CIterator<TChangeItemRecord>(&m_oChangeItemTable, 0, txn);
    if (m_oLocalChangeTable.IsOpen())
        m_itLocalChanges = CIterator<TChangeRecord>(&m_oLocalChangeTable, 2, txn);
    if (m_oLocalChangeItemTable.IsOpen())
        m_itLocalChangeItems = CIterator<TChangeItemRecord>(&m_oLocalChangeItemTable, 0, txn);
    m_itStreams = CIterator<TStreamRecord>(&m_oStreamTable, 0, txn);
    m_oCurrentStream = TStreamRecord();
}

void CWorkspaceIntegTests::CloseIterators()
{
    m_itFiles.Close();
    m_itFileRevs.Close();
    m_itFolders.Close();
    m_itFolderRevs.Close();
    m_itChanges.Close();
    m_itChangesByID.Close();
    m_itChangeItems.Close();
    m_itLocalChanges.Close();
    m_itLocalChangeItems.Close();
    m_itStreams.Close();
}

// The steps build on one another: streams come before whatever asks DoesStreamExist, file types
// before the text checks, files and folders before the walk, and the walk before the orphan steps.
// Iterators are closed before the transaction is committed or dropped.
void CWorkspaceIntegTests::Run(TDB::ICheckProgress& progress)
{
    progress.BeginCheck(L"Checking Integrity", 9);
    // Results of an earlier run would mislead this one. A folder still marked as reached, for
    // example, would keep CheckReferences from noticing that it is no longer valid.
    m_bWalkIncomplete = false;
    m_mapReachedFolders.RemoveAll();
    m_mapItemFiles.RemoveAll();
    m_mapItemFolders.RemoveAll();
    m_bItemIDsLoaded = false;
    try
    {
        // One transaction spans all steps, so an exception that reaches the handler at the end
        // takes back the repairs made so far, including those already reported as fixed.
        if (m_bFixMode)
            m_pFixTransaction = std::make_unique<CTransaction>(m_pDatabase, kLockTimeoutMs);
        OutputLine(L"Tarnix Workspace Integrity Checks (%s)", m_pDatabase->GetPath().wc_str());
        OutputLine(L"=============================================================");
        OpenTables();

        // The index of a text is the number of its case in the switch. A new step needs both, and
        // a higher count in BeginCheck and in the loop.
        static const wchar_t* const kSteps[] = {
            L"Loading Streams",       L"Loading MIME Config",     L"Checking Tables",
            L"Checking Files",        L"Checking Folders",        L"Checking References",
            L"Checking Orphan Files", L"Checking Orphan Folders", L"Checking Change Items"};
        for (int step = 0; step < 9; ++step)
        {
            progress.UpdateCheck(step, kSteps[step]);
            switch (step)
            {
            case 0:
                LoadStreams();
                break;
            case 1:
                LoadMIMEConfig();
                break;
            case 2:
                CheckTables();
                break;
            case 3:
                CheckFiles();
                break;
            case 4:
                CheckFolders();
                break;
            case 5:
                CheckReferences();
                break;
            case 6:
                CheckOrphanFiles();
                break;
            case 7:
                CheckOrphanFolders();
                break;
            case 8:
                CheckChangeItems();
                break;
            }
        }

        CloseIterators();
        if (m_pFixTransaction)
        {
            m_pFixTransaction->Commit();
            m_pFixTransaction.reset();
        }
        OutputLine(L"");
        OutputLine(L"Tests completed (%d errors)", m_nErrorCount);
    }
    catch (const EBaseException& e)
    {
        CloseIterators();
        m_pFixTransaction.reset();
        OutputError(L"Handled exception '%s'.", e.GetErrorMessage().wc_str());
    }
}

// Compares each stream's first change with the expected reference, checks its child list and then
// enters the row in m_mapStreams. Stream folders are skipped and so are missing from the map.
void CWorkspaceIntegTests::LoadStreams()
{
    OutputLine(L"Checking stream validity...");
    // Rows are copied before the checks begin, because these move m_itStreams with lookups and
    // updates of their own.
    std::vector<TStreamRecord> rows;
    {
        TStreamRecord stream;
        for (bool ok = m_itStreams.GetFirst(&stream); ok; ok = m_itStreams.GetNext(&stream))
            rows.push_back(stream);
    }
    CIterator<TChangeRecord> firstChanges(&m_oChangeTable, 3, m_pFixTransaction.get());
    for (TStreamRecord& stream : rows)
    {
        if (stream.IsFolder)
            continue;
        if (stream.BaseChangeRefNo != 0)
        {
            // BaseChangeRefNo is the default, and property 3 replaces it when present. With a base
            // of 120, no property and a first change of 135 the stream is reported; the fix stores
            // 135 in property 3, and the next run compares 135 with 135.
            unsigned int expected = stream.BaseChangeRefNo;
            stream.Props.GetProperty(STREAM_PROP_INITIAL_CHANGE, expected);
            TChangeRecord first;
            first.StreamID = stream.ID;
            first.RefNo = 0;
            // The search from reference 0 can land on a change of another stream when this one has
            // none, hence the comparison of StreamID.
            const bool found = firstChanges.GetGTE(&first) && first.StreamID == stream.ID;
            if (!found || first.RefNo != expected)
            {
                // A stream without changes offers no reference to store, so it stays an error in
                // fix mode too.
                if (m_bFixMode && found)
                {
                    TStreamRecord row;
                    row.ID = stream.ID;
                    if (m_itStreams.GetEqual(&row, true))
                    {
                        row.Props.SetProperty(STREAM_PROP_INITIAL_CHANGE, first.RefNo);
                        m_itStreams.Update(&row);
                        m_itStreams.GetEqual(&row);
                        stream = row;
                    }
                    OutputLine(L"Stream %d has an invalid initial change reference (fixed)",
                               stream.ID);
                }
                else
                    OutputError(L"Stream %d has an invalid initial change reference", stream.ID);
            }
        }
        // i moves on only past a child that stays, because RemoveAt shifts the next one into its
        // place: if 9 is missing among children 4, 9 and 6, index 1 holds 6 after the removal and
        // is tested next.
        for (int i = 0; i < stream.ChildStreams.GetCount();)
        {
            const unsigned int child = stream.ChildStreams[i];
            TStreamRecord lookup;
            lookup.ID = child;
            // Asks the table and not m_mapStreams, which is still being filled at this point and
            // leaves out stream folders.
            if (m_itStreams.GetEqual(&lookup))
            {
                ++i;
                continue;
            }
            if (!m_bFixMode)
            {
                OutputError(L"Stream %d has invalid child stream : %d", stream.ID, child);
                ++i;
                continue;
            }
            TStreamRecord row;
            row.ID = stream.ID;
            if (m_itStreams.GetEqual(&row, true))
            {
                if (i < row.ChildStreams.GetCount())
                    row.ChildStreams.RemoveAt(i);
                m_itStreams.Update(&row);
            }
            stream.ChildStreams.RemoveAt(i);
            OutputLine(L"Stream %d has invalid child stream : %d (removed)", stream.ID, child);
        }
        m_mapStreams.SetAt(stream.ID, stream);
    }
    m_oCurrentStream = TStreamRecord();
}

// Types are loaded once per object and kept for later runs. If reading them throws, the error is
// reported and the run goes on; CheckUTF8Data then reports types that were not loaded as unknown.
void CWorkspaceIntegTests::LoadMIMEConfig()
{
    if (m_mapFileTypes.GetCount() > 0)
        return;
    try
    {
        CMIMETable table;
        table.Open(m_pDatabase, L"MIME", m_pFixTransaction.get(), false);
        CIterator<TMIMERecord> types(&table, 0, m_pFixTransaction.get());
        TMIMERecord type;
        for (bool ok = types.GetFirst(&type); ok; ok = types.GetNext(&type))
        {
            // The map owns its records. When a type comes twice the later record stays, and the
            // earlier one is deleted before its pointer is overwritten.
            TMIMERecord* old = nullptr;
            if (m_mapFileTypes.Lookup(type.Type, old))
                delete old;
            m_mapFileTypes.SetAt(type.Type, new TMIMERecord(type));
        }
    }
    catch (const EBaseException& e)
    {
        OutputError(L"Error loading MIME config (%s)", e.GetErrorMessage().wc_str());
    }
}

// IDs are gathered first, because PreCheckFile can delete or change rows while the list is worked
// through. Contents are checked only for files whose stream and head lists can be paired.
void CWorkspaceIntegTests::CheckFiles()
{
    OutputLine(L"Checking files...");
    std::vector<unsigned int> ids;
    {
        TFileRecord file;
        for (bool ok = m_itFiles.GetFirst(&file); ok; ok = m_itFiles.GetNext(&file))
            ids.push_back(file.ID);
    }
    for (unsigned int id : ids)
    {
        TFileRecord file;
        file.ID = id;
        if (!m_itFiles.GetEqual(&file, m_bFixMode))
            continue;
        if (!PreCheckFile(file))
            continue;
        const VCM::CArray<unsigned int> streams = file.Streams;
        for (int i = 0; i < streams.GetCount(); ++i)
            CheckFile(file, streams[i]);
    }
}

bool CWorkspaceIntegTests::PreCheckFile(TFileRecord& file)
{
    // Entered before the early returns, so a damaged file is an orphan candidate as well.
    // ProcessFolderRefs removes the entry once a folder revision lists the file.
    m_mapUnreachedFiles.SetAt(file.ID, true);
    if (file.Streams.GetCount() == 0)
    {
        // Fix mode deletes the row only if no change item or client lock names the file. The entry
        // left in m_mapUnreachedFiles is passed over by CheckOrphanFiles, which finds no row for
        // it.
        if (m_bFixMode && !IsFileInUse(file))
        {
            m_itFiles.Delete(&file);
            OutputLine(L"File %d has no stream information (orphaned file) (fixed)", file.ID);
        }
        else
            OutputError(L"File %d has no stream information (orphaned file)", file.ID);
        return false;
    }
    // HeadRevisions[i] belongs to Streams[i]. With lists of different length the pairs cannot be
    // known, so nothing is repaired and the contents are not checked.
    if (file.Streams.GetCount() != file.HeadRevisions.GetCount())
    {
        OutputError(L"File %d stream count does not match revision count", file.ID);
        return false;
    }
    for (int i = 0; i < file.Streams.GetCount();)
    {
        const unsigned int stream = file.Streams[i];
        if (DoesStreamExist(stream))
        {
            ++i;
            continue;
        }
        if (!m_bFixMode)
        {
            OutputError(L"File %d has an invalid stream (%d)", file.ID, stream);
            ++i;
            continue;
        }
        OutputError(L"File %d has an invalid stream (%d) (fixed)", file.ID, stream);
        // Both lists lose the same index: streams 1 and 7 with heads 3 and 2 become stream 1 with
        // head 3 when stream 7 does not exist. i stays, as the next entry has moved into its
        // place.
        file.Streams.RemoveAt(i);
        file.HeadRevisions.RemoveAt(i);
        m_itFiles.Update(&file);
    }
    return true;
}

// Fills m_mapValidFolders with the folders that pass. The walk takes out those it reaches, so what
// is left afterwards is unreferenced.
void CWorkspaceIntegTests::CheckFolders()
{
    OutputLine(L"Checking folders...");
    std::vector<unsigned int> ids;
    {
        TFolderRecord folder;
        for (bool ok = m_itFolders.GetFirst(&folder); ok; ok = m_itFolders.GetNext(&folder))
            ids.push_back(folder.ID);
    }
    for (unsigned int id : ids)
    {
        TFolderRecord folder;
        folder.ID = id;
        if (m_itFolders.GetEqual(&folder, m_bFixMode) && PreCheckFolder(folder))
            m_mapValidFolders.SetAt(folder.ID, true);
    }
}

// Makes the same checks on a folder as PreCheckFile makes on a file, with one difference: a folder
// that loses its last stream in the loop is deleted at once, unless a change item names it. False
// keeps the folder out of the valid map, and the walk will not enter it.
bool CWorkspaceIntegTests::PreCheckFolder(TFolderRecord& folder)
{
    if (folder.Streams.GetCount() == 0)
    {
        if (m_bFixMode && !IsFolderInUse(folder.ID))
        {
            OutputError(L"Folder %d has no stream information (orphaned file) (fixed)", folder.ID);
            m_itFolders.Delete(&folder);
        }
        else
            OutputError(L"Folder %d has no stream information (orphaned file)", folder.ID);
        return false;
    }
    if (folder.Streams.GetCount() != folder.HeadRevisions.GetCount())
    {
        OutputError(L"Folder %d stream count does not match revision count", folder.ID);
        return false;
    }
    for (int i = 0; i < folder.Streams.GetCount();)
    {
        const unsigned int stream = folder.Streams[i];
        if (DoesStreamExist(stream))
        {
            ++i;
            continue;
        }
        if (!m_bFixMode)
        {
            OutputError(L"Folder %d has an invalid stream (%d)", folder.ID, stream);
            ++i;
            continue;
        }
        OutputError(L"Folder %d has an invalid stream (%d) (fixed)", folder.ID, stream);
        folder.Streams.RemoveAt(i);
        folder.HeadRevisions.RemoveAt(i);
        if (folder.Streams.GetCount() > 0)
        {
            m_itFolders.Update(&folder);
            continue;
        }
        if (IsFolderInUse(folder.ID))
        {
            // Keep the row as it was: a change item still names the folder.
            OutputError(L"Folder %d has no stream information (orphaned file)", folder.ID);
            return false;
        }
        OutputError(L"Folder %d has an has no stream information and is orphaned (fixed)",
                    folder.ID);
        m_itFolders.Delete(&folder);
        return false;
    }
    return true;
}

// Starts the walk at the root folder of each stream that has one. Afterwards m_mapUnreachedFiles
// and m_mapValidFolders hold what no visited folder revision lists, which is what the orphan steps
// go by.
void CWorkspaceIntegTests::CheckReferences()
{
    OutputLine(L"Checking referenced files/folders...");
    std::vector<unsigned int> roots;
    __POSITION* pos = m_mapStreams.GetStartPosition();
    while (pos)
    {
        unsigned int id = 0;
        TStreamRecord stream;
        m_mapStreams.GetNextAssoc(pos, id, stream);
        if (stream.RootFolderID != 0)
            roots.push_back(stream.RootFolderID);
    }
    for (unsigned int root : roots)
    {
        bool valid = false;
        // A root absent from the valid map was either visited already, as when two streams share
        // it, or could not be validated. Only the second case hides contents, so only then is the
        // walk marked incomplete.
        if (!m_mapValidFolders.Lookup(root, valid))
        {
            if (!m_mapReachedFolders.Lookup(root, valid))
                m_bWalkIncomplete = true;
            continue;
        }
        TFolderRecord folder;
        folder.ID = root;
        if (m_itFolders.GetEqual(&folder))
            ProcessFolderRefs(folder);
        else
            m_bWalkIncomplete = true;
    }
}

void CWorkspaceIntegTests::ProcessFolderRefs(TFolderRecord& folder)
{
    bool flag = false;
    if (!m_mapValidFolders.Lookup(folder.ID, flag))
    {
        // A folder listed but not valid hides what its revisions list.
        if (!m_mapReachedFolders.Lookup(folder.ID, flag))
            m_bWalkIncomplete = true;
        return;
    }
    // Moved to the reached map before its subfolders are visited. A folder listed twice, or one
    // that contains itself, therefore ends at the test above instead of recursing for ever.
    m_mapValidFolders.RemoveAt(folder.ID);
    m_mapReachedFolders.SetAt(folder.ID, true);
    const VCM::CArray<unsigned int> streams = folder.Streams;
    const VCM::CArray<unsigned int> heads = folder.HeadRevisions;
    // Reads the revisions from 1 to the head and not just the newest, so a file listed only in
    // revision 2 of a folder with head 5 still counts as referenced. The lists of deleted entries
    // count in the same way.
    for (int i = 0; i < streams.GetCount() && i < heads.GetCount(); ++i)
        for (unsigned int revision = 1; revision <= heads[i]; ++revision)
        {
            TFolderRevRecord row;
            row.ID = folder.ID;
            row.Stream = streams[i];
            row.Revision = revision;
            if (!m_itFolderRevs.GetEqual(&row, m_bFixMode))
            {
                OutputError(L"Folder %d, stream %d, revision %d cannot be found\n", folder.ID,
                            streams[i], revision);
                // What this revision lists stays unknown, so in this run the orphan steps keep
                // their candidates.
                m_bWalkIncomplete = true;
                continue;
            }
            for (VCM::CDirectoryData* list : {&row.Files, &row.DeletedFiles})
            {
                __POSITION* pos = list->GetStartPosition();
                while (pos)
                {
                    CString name;
                    unsigned int id = 0;
                    list->GetNextItem(pos, name, id);
                    m_mapUnreachedFiles.RemoveAt(id);
                }
            }
            for (VCM::CDirectoryData* list : {&row.SubFolders, &row.DeletedSubFolders})
            {
                std::vector<unsigned int> subs;
                __POSITION* pos = list->GetStartPosition();
                while (pos)
                {
                    CString name;
                    unsigned int id = 0;
                    list->GetNextItem(pos, name, id);
                    subs.push_back(id);
                }
                for (unsigned int id : subs)
                {
                    TFolderRecord sub;
                    sub.ID = id;
                    if (m_itFolders.GetEqual(&sub))
                        ProcessFolderRefs(sub);
                    else
                        m_bWalkIncomplete = true;
                }
            }
        }
}

// Collects the file and folder IDs named by the items of changes and local changes, at most once
// per run and only when IsFileInUse or IsFolderInUse first needs them. FolderID names a folder
// whatever the type; FileID joins the file or the folder set by type.
void CWorkspaceIntegTests::LoadItemIDs()
{
    if (m_bItemIDsLoaded)
        return;
    m_bItemIDsLoaded = true;
    for (CIterator<TChangeItemRecord>* items : {&m_itChangeItems, &m_itLocalChangeItems})
    {
        if (!items->IsOpen())
            continue;
        TChangeItemRecord item;
        for (bool ok = items->GetFirst(&item); ok; ok = items->GetNext(&item))
        {
            m_mapItemFolders.SetAt(item.FolderID, true);
            if (IsFileItem(item.Type))
                m_mapItemFiles.SetAt(item.FileID, true);
            else
                m_mapItemFolders.SetAt(item.FileID, true);
        }
    }
}

// A file is in use if it has a revision in the stream WS_STREAM_OWN, if a change item names it or
// if a client lock does. PreCheckFile and CheckOrphanFiles keep a file for which this is true.
bool CWorkspaceIntegTests::IsFileInUse(const TFileRecord& file)
{
    for (int i = 0; i < file.Streams.GetCount() && i < file.HeadRevisions.GetCount(); ++i)
        if (file.Streams[i] == WS_STREAM_OWN && file.HeadRevisions[i] > 0)
            return true;
    LoadItemIDs();
    bool flag = false;
    if (m_mapItemFiles.Lookup(file.ID, flag))
        return true;
    if (m_oClientLocksTable.IsOpen())
    {
        CIterator<TClientLocksRecord> locks(&m_oClientLocksTable, 0, m_pFixTransaction.get());
        TClientLocksRecord lock;
        lock.FileID = file.ID;
        // The search may stop at a lock of a higher FileID, so the hit has to be compared.
        if (locks.GetGTE(&lock) && lock.FileID == file.ID)
            return true;
    }
    return false;
}

bool CWorkspaceIntegTests::IsFolderInUse(unsigned int folderID)
{
    LoadItemIDs();
    bool flag = false;
    return m_mapItemFolders.Lookup(folderID, flag);
}

// Contents lie in tables of their own, so deleting the filerev row alone would leave them behind.
// The option bits tell which tables to clear, so the row must have been read before: 0x06 removes
// a full text and a reverse delta. A store for which no writer can be opened is skipped.
void CWorkspaceIntegTests::RemoveRevisionData(const TFileRevRecord& revision)
{
    struct TStore
    {
        unsigned int m_nBit;
        bool m_bDelta;
        bool m_bForward;
    };
    for (const TStore& store :
         {TStore{0x02, false, false}, TStore{0x04, true, false}, TStore{0x08, true, true}})
    {
        if (!(revision.Options & store.m_nBit))
            continue;
        std::unique_ptr<VFH::CWriteStream> out(GetWriteFileStream(
            revision, store.m_bDelta, store.m_bForward, m_pFixTransaction.get()));
        if (out)
            out->RemoveData();
    }
}

// Handles the files that the walk did not strike out. Their IDs are copied first because the map
// loses entries in the loop. Outside fix mode they are only reported.
void CWorkspaceIntegTests::CheckOrphanFiles()
{
    OutputLine(L"Checking orphaned files...");
    std::vector<unsigned int> ids;
    __POSITION* pos = m_mapUnreachedFiles.GetStartPosition();
    while (pos)
    {
        unsigned int id = 0;
        bool flag = false;
        m_mapUnreachedFiles.GetNextAssoc(pos, id, flag);
        ids.push_back(id);
    }
    for (unsigned int id : ids)
    {
        if (!m_bFixMode)
        {
            OutputError(L"File %d appears to be orphaned", id);
            continue;
        }
        TFileRecord file;
        file.ID = id;
        // PreCheckFile may have deleted the row already.
        if (!m_itFiles.GetEqual(&file, true))
            continue;
        if (m_bWalkIncomplete || IsFileInUse(file))
        {
            // The file may be listed where the walk could not look, or holds work that
            // exists nowhere else: it stays.
            OutputError(L"File %d appears to be orphaned (kept)", id);
            continue;
        }
        // The stream and head lists of the file row give the keys of its revisions, so the
        // revisions go before the file, and stored data goes before the revision row that
        // describes it.
        for (int i = 0; i < file.Streams.GetCount() && i < file.HeadRevisions.GetCount(); ++i)
            for (unsigned int revision = 1; revision <= file.HeadRevisions[i]; ++revision)
            {
                TFileRevRecord row;
                row.ID = id;
                row.StreamID = file.Streams[i];
                row.Revision = revision;
                if (!m_itFileRevs.GetEqual(&row, true))
                    continue;
                RemoveRevisionData(row);
                m_itFileRevs.Delete(&row);
            }
        m_itFiles.Delete(&file);
        m_mapUnreachedFiles.RemoveAt(id);
        OutputError(L"File %d appears to be orphaned (fixed)", id);
    }
}

// Handles the folders still in m_mapValidFolders after the walk. Files they list are left alone
// here; CheckOrphanFiles has already dealt with them.
void CWorkspaceIntegTests::CheckOrphanFolders()
{
    OutputLine(L"Checking orphaned folders...");
    std::vector<unsigned int> ids;
    __POSITION* pos = m_mapValidFolders.GetStartPosition();
    while (pos)
    {
        unsigned int id = 0;
        bool flag = false;
        m_mapValidFolders.GetNextAssoc(pos, id, flag);
        ids.push_back(id);
    }
    for (unsigned int id : ids)
    {
        if (!m_bFixMode)
        {
            OutputError(L"Folder %d appears to be orphaned", id);
            continue;
        }
        // One folder that could not be read is enough to keep all candidates, as it might list any
        // of them.
        if (m_bWalkIncomplete || IsFolderInUse(id))
        {
            OutputError(L"Folder %d appears to be orphaned (kept)", id);
            continue;
        }
        TFolderRecord folder;
        folder.ID = id;
        if (m_itFolders.GetEqual(&folder, true))
        {
            for (int i = 0; i < folder.Streams.GetCount() && i < folder.HeadRevisions.GetCount();
                 ++i)
                for (unsigned int revision = 1; revision <= folder.HeadRevisions[i]; ++revision)
                {
                    TFolderRevRecord row;
                    row.ID = id;
                    row.Stream = folder.Streams[i];
                    row.Revision = revision;
                    if (m_itFolderRevs.GetEqual(&row, true))
                        m_itFolderRevs.Delete(&row);
                }
            m_itFolders.Delete(&folder);
        }
        m_mapValidFolders.RemoveAt(id);
        OutputError(L"Folder %d appears to be orphaned (fixed)", id);
    }
}

// Checks the items change by change. The keys are copied first, since items can be deleted on the
// way. The grouping relies on index 0 delivering the items of one change together.
void CWorkspaceIntegTests::CheckChangeItems()
{
    OutputLine(L"Checking change items...");
    try
    {
        std::vector<TItemKey> keys;
        {
            TChangeItemRecord item;
            for (bool ok = m_itChangeItems.GetFirst(&item); ok; ok = m_itChangeItems.GetNext(&item))
                keys.push_back({item.ChangeID, item.Item});
        }
        bool haveChange = false;
        bool changeValid = false;
        bool pendingMerge = false;
        unsigned int changeID = 0;
        int remaining = 0;
        TChangeRecord change;
        TStreamRecord changeStream;
        for (const TItemKey& key : keys)
        {
            TChangeItemRecord item;
            item.ChangeID = key.m_nChange;
            item.Item = key.m_nItem;
            if (!m_itChangeItems.GetEqual(&item, m_bFixMode))
                continue;
            // A new ChangeID closes the group before it. If change 7 loses both its items,
            // remaining is 0 when the first item of change 8 arrives, and 7 is reported as empty.
            // haveChange marks the first pass, when there is no group to close. A change without
            // item rows does not come up, since only items are walked.
            if (!haveChange || item.ChangeID != changeID)
            {
                if (haveChange && changeValid && !pendingMerge && remaining == 0)
                    OutputError(L"Empty change detected: change id %d", changeID);
                haveChange = true;
                changeID = item.ChangeID;
                remaining = 0;
                change = TChangeRecord();
                change.ID = changeID;
                changeValid = false;
                if (!m_itChangesByID.GetEqual(&change, m_bFixMode))
                    OutputError(L"Failed to find change ID %d", changeID);
                else if (!m_mapStreams.Lookup(change.StreamID, changeStream))
                    OutputError(L"Change %d has an invalid stream id %d", changeID,
                                change.StreamID);
                else
                    changeValid = true;
                // A pending merge changeset (a rollback not yet integrated) names revisions
                // still to be made and is no submitted history: it is neither checked nor,
                // in fix mode, deleted.
                pendingMerge = changeValid && change.IsMergeChange();
            }
            if (pendingMerge)
                continue;
            if (!changeValid)
            {
                // The items of a change that is missing or has an invalid stream are deleted; the
                // change row itself is not touched here.
                if (m_bFixMode)
                    m_itChangeItems.Delete(&item);
                continue;
            }
            if (!CheckChangeItem(item, change, changeStream))
                continue;
            ++remaining;
        }
        // No further item closes the group of the last change, so it is tested once more here.
        if (haveChange && changeValid && !pendingMerge && remaining == 0)
            OutputError(L"Empty change detected: change id %d", changeID);
    }
    catch (const EBaseException& e)
    {
        // Caught here and not in Run, so the run goes on to its end and the repairs are still
        // committed in fix mode.
        OutputError(L"** Handled exception '%s'", e.GetErrorMessage().wc_str());
    }
}

// False only if the item was deleted; the remaining checks are skipped then, because they could
// update a row that is gone. Outside fix mode drop deletes nothing and returns false, so the
// result is true and the caller counts the item despite its errors.
bool CWorkspaceIntegTests::CheckChangeItem(TChangeItemRecord& item, const TChangeRecord& change,
                                           const TStreamRecord& stream)
{
    const unsigned int id = item.ChangeID;
    const unsigned int number = item.Item;
    // Deletes the item in fix mode with the "(deleted)" text, else reports the other one.
    auto drop = [&](const CString& fixed, const CString& plain)
    {
        if (m_bFixMode)
        {
            m_itChangeItems.Delete(&item);
            OutputLine(L"%s", fixed.wc_str());
            return true;
        }
        OutputError(L"%s", plain.wc_str());
        return false;
    };
    CString a, b;

    if (!item.RenamePath.GeneratePath().empty() &&
        item.RenamePath.GeneratePath().IsSameAs(item.Path.GeneratePath(), true))
    {
        // Clearing the path here also means that the last test in this method finds none.
        if (m_bFixMode)
        {
            OutputLine(
                L"  Change %d item %d has rename path '%s' identical to current path (fixed)", id,
                number, item.Path.GeneratePath().wc_str());
            item.RenamePath = VCM::CFilePath();
            m_itChangeItems.Update(&item);
        }
        else
            OutputError(L"  Change %d item %d has rename path '%s' identical to current path", id,
                        number, item.Path.GeneratePath().wc_str());
    }
    if (item.Type > 4)
        OutputError(L"  Invalid change item type for change %d item %d", id, number);
    // An item the workspace left out names no file or folder of it.
    unsigned int refused = 0;
    if (IsFileItem(item.Type) &&
        !(item.Props.GetProperty(CHANGE_ITEM_PROP_REFUSED, refused) && refused != 0))
    {
        TFolderRecord folder;
        folder.ID = item.FolderID;
        if (!m_itFolders.GetEqual(&folder))
        {
            a.Format(L"  Failed to find folder %d for change item %d of change %d (deleted)",
                     item.FolderID, number, id);
            b.Format(L"Failed to find folder %d for change item %d of change %d", item.FolderID,
                     number, id);
            // Outside fix mode the check goes on to the file, so one item can yield an error for
            // each.
            if (drop(a, b))
                return false;
        }
        TFileRecord file;
        file.ID = item.FileID;
        if (!m_itFiles.GetEqual(&file))
        {
            a.Format(L"  Failed to find file %d for change item %d of change %d (deleted)",
                     item.FileID, number, id);
            b.Format(L"Failed to find file %d for change item %d of change %d", item.FileID, number,
                     id);
            return !drop(a, b);
        }
        unsigned int found = 0, head = 0;
        // FindStreamInfo may answer with another stream. The file then has no entry of its own for
        // the stream of the change, which is treated like no entry at all.
        if (file.FindStreamInfo(stream, found, head) < 0 || found != stream.ID)
        {
            a.Format(L"  Change %d item %d for file %d is for stream %d but there is no file "
                     L"stream info (deleted)",
                     id, number, item.FileID, stream.ID);
            b.Format(L"  Change %d item %d for file %d is for stream %d but there is no file "
                     L"stream info",
                     id, number, item.FileID, stream.ID);
            return !drop(a, b);
        }
        const unsigned int revision = item.GetNewRevision();
        // With a head of 4, revisions 1 to 4 pass, while 0 and 5 fall under the same message.
        if (revision < 1 || revision > head)
        {
            a.Format(L"  Change %d item %d for file %d has a revision greater than head (deleted)",
                     id, number, item.FileID);
            b.Format(L"Change %d item %d for file %d has a revision greater than head", id, number,
                     item.FileID);
            return !drop(a, b);
        }
        TFileRevRecord row;
        row.ID = item.FileID;
        row.StreamID = stream.ID;
        row.Revision = revision;
        if (!m_itFileRevs.GetEqual(&row, m_bFixMode))
        {
            a.Format(L"  Unable to find file revision for change %d item %d file %d stream %d rev "
                     L"%d (deleted)",
                     id, number, item.FileID, stream.ID, revision);
            b.Format(L"  Unable to find file revision for change %d item %d file %d stream %d rev "
                     L"%d",
                     id, number, item.FileID, stream.ID, revision);
            return !drop(a, b);
        }
        // The link has to hold both ways: the item names the revision, and the revision names the
        // change by RefNo, not by ID, and the item by its number. On a mismatch the item is
        // trusted and the revision row is rewritten.
        if (row.ChangeRef != change.RefNo || row.ChangeItem != number)
        {
            if (m_bFixMode)
            {
                row.ChangeRef = change.RefNo;
                row.ChangeItem = number;
                m_itFileRevs.Update(&row);
                OutputLine(L"  File %d stream %d rev %d doesn't match change %d item %d (fixed)",
                           item.FileID, stream.ID, revision, id, number);
            }
            else
                OutputError(L"  File %d stream %d rev %d doesn't match change %d item %d",
                            item.FileID, stream.ID, revision, id, number);
        }
    }
    else if ((item.Type == 2 || item.Type == 4) &&
             !(item.Props.GetProperty(CHANGE_ITEM_PROP_REFUSED, refused) && refused != 0))
    {
        // Both IDs of a folder item name folders. The loop ends at the first one missing, so an
        // item gives at most one error here and is deleted only once.
        for (unsigned int folderID : {item.FolderID, item.FileID})
        {
            TFolderRecord folder;
            folder.ID = folderID;
            if (m_itFolders.GetEqual(&folder))
                continue;
            a.Format(L"Failed to find folder %d for change item %d of change %d (deleted)",
                     folderID, number, id);
            b.Format(L"Failed to find folder %d for change item %d of change %d", folderID, number,
                     id);
            if (drop(a, b))
                return false;
            break;
        }
    }
    // Only type 1 may carry a rename path; for other types fix mode clears it and keeps the item.
    if (!item.RenamePath.GeneratePath().empty() && item.Type != 1)
    {
        if (m_bFixMode)
        {
            OutputLine(L"Invalid rename path for change item %d of change %d (fixed)", number, id);
            item.RenamePath = VCM::CFilePath();
            m_itChangeItems.Update(&item);
        }
        else
            OutputError(L"Invalid rename path for change item %d of change %d", number, id);
    }
    return true;
}

} // namespace TARNIX::VDB
