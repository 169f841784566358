// The local integration on real workspaces, both engines: changesets an update left in the
// server stream integrated into the Local stream: take-over with reverse deltas, automatic,
// command-line and manual merges, adds, deletes, folders, renames and moves, own changes, base
// changesets, out-of-date values, conflicts that leave a changeset pending, cancel; and the
// merge oracle (stored merges equal git merge-file and diff3). Every stored Local revision is
// rebuilt and compared with its digest; the integrity checker runs at every end.
//
// The changesets are built as an update leaves them: new server-stream revisions with their
// full texts, folder revisions of the change, and the change and citems rows.

#include "VROIntegFixture.h"

#include "common/TestTempDir.h"
#include "vcm/VCMDiffTestUtil.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMException.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROIntegState.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWWorkspace.h"

#include <openssl/sha.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace TARNIX::TEST
{

namespace
{

using VRO::CIntegState;

// A test engine that steps into two handlers of the integration and otherwise runs the real code:
// both overrides end in the base class call, so with the two members left at their defaults it
// behaves like CIntegState. The handlers are entered once the engine has loaded the item, which is
// why the hook can read the file from m_oChangeItem.
class CIntegEngine : public CIntegState
{
public:
    using CIntegState::CIntegState;

    // The default 0 matches no changeset of these tests, since the integration starts after
    // reference 1 and the changesets are numbered from 2.
    unsigned int m_nCancelRef = 0; // changeset whose file edits throw a cancel
    // Called with the file of each incoming add before it is handled, in the changeset's
    // transaction; may be empty.
    std::function<void(CIntegEngine&, unsigned int)> m_fBeforeAdd;

protected:
    bool ProcessFileAdd(const VDB::TChangeRecord& record, bool& conflicts) override
    {
        // The hook gets the engine itself, so it can write through the engine's open transaction.
        // What it changes there is uncommitted, yet the add that follows must already see it.
        if (m_fBeforeAdd)
            m_fBeforeAdd(*this, m_oChangeItem.FileID);
        return CIntegState::ProcessFileAdd(record, conflicts);
    }
    bool ProcessFileEdit(const VDB::TChangeRecord& record, VRO::TIntegType type, bool& conflicts,
                         bool commandLine, VRO::CAutoChangesProcessing& walker) override
    {
        // Thrown before the base handler is entered, so this edit has done none of its own work
        // when the exception leaves; only earlier items of the changeset have.
        if (record.RefNo == m_nCancelRef)
            throw VRM::EProgressCancel();
        return CIntegState::ProcessFileEdit(record, type, conflicts, commandLine, walker);
    }
};

// Builds the state an update leaves behind, runs an engine over it and reads the tables back.
// Set-up helpers (AddRev, ParentFile, Change) write rows directly, each in a transaction of its
// own that is committed before the engine starts; the reading helpers (Head, LocalListed,
// IncomingItem) scan whole tables, so they show what is stored and not what an engine object
// remembers.
class CIntegStateTest : public CIntegFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first: the types and the last integrated reference are
        // written into the workspace database it creates.
        CIntegFixture::SetUp();
        // The types differ in how text is stored and merged. The tests use text/x-merge for plain
        // line-feed text, text/utf-16 for text held as UTF-8 in storage, text/x-keep for text
        // whose CR LF line ends are stored as they are, and text/x-marked for the byte order mark
        // cases.
        AddTypes({{L"text/x-merge", L"ud", L""},
                  {L"text/utf-16", L"Ud", L""},
                  {L"text/x-keep", L"udL", L""},
                  {L"text/x-marked", L"u", L""}});
        // Reference 1 counts as integrated, so changeset 2 is the first pending one. Tests that
        // pick higher references move this value themselves.
        SetLastIntegChangeRef(1);
    }

    // A revision row with its full text (options 0x02) or none; the file's head in the stream
    // moves to it (the stream entry added when missing).
    void AddRev(unsigned int file, unsigned int stream, unsigned int revision,
                const std::string& text, unsigned int options = 0x02, unsigned int integ = 0,
                unsigned int changeRef = 1, const wchar_t* type = L"text/x-merge")
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = file;
        rev.StreamID = stream;
        rev.Revision = revision;
        // The three key fields must be set before this lookup. When the row exists the record now
        // holds its stored values, and fields not assigned below keep them through the Update;
        // otherwise a new row is added.
        const bool exists = revs.GetEqual(&rev, true);
        rev.Options = options;
        rev.ChangeRef = changeRef;
        rev.MIMEType = type;
        rev.SetIntegRevision(integ);
        // The digest is taken from the given text even when no text is stored. A row with option
        // 0x10 and server revision 1 as its integration revision therefore has to be given exactly
        // the text of server revision 1, or rebuilding it would not match.
        SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), rev.RevHash);
        if (exists)
            revs.Update(&rev);
        else
            revs.Add(&rev);
        // Only option 0x02 means the revision holds its own full text. For the others (0x10,
        // content taken from a server revision; 0x20, a deletion without content) the text
        // argument serves the digest alone.
        if (options & 0x02)
        {
            std::unique_ptr<VFH::CWriteStream> out(
                DB().GetWriteFileStream(rev, false, false, &txn));
            out->Write(text.data(), text.size());
            out->Close();
        }
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        VDB::TFileRecord record;
        record.ID = file;
        EXPECT_TRUE(files.GetEqual(&record, true));
        bool found = false;
        for (int i = 0; i < record.Streams.GetCount(); ++i)
            if (record.Streams[i] == stream)
            {
                // The head never moves back: with the head at 2, adding or rewriting revision 1
                // leaves it at 2.
                record.HeadRevisions[i] = std::max(record.HeadRevisions[i], revision);
                found = true;
            }
        if (!found)
        {
            // Streams and HeadRevisions are parallel arrays, so both get an entry together. This
            // is the first revision of the file in this stream.
            record.Streams.Add(stream);
            record.HeadRevisions.Add(revision);
        }
        files.Update(&record);
        revs.Close();
        files.Close();
        txn.Commit();
    }
    // A controlled file whose server stream holds the texts as revisions 1, 2, ...
    unsigned int ParentFile(const wchar_t* name, const std::vector<std::string>& texts,
                            const wchar_t* type = L"text/x-merge")
    {
        // File makes revision 1, so texts must hold at least one entry. Each later text becomes a
        // revision whose change reference equals its number: for {a, b}, b is revision 2 of change
        // 2. Change overwrites that reference when an item names the revision.
        const unsigned int id = File(name, texts[0], type);
        for (size_t i = 1; i < texts.size(); ++i)
            AddRev(id, VRW::WS_STREAM_PARENT, static_cast<unsigned>(i + 1), texts[i], 0x02, 0,
                   static_cast<unsigned>(i + 1), type);
        return id;
    }

    // One item of an incoming changeset, turned into a citems row by Change. As the tests use the
    // types: 0 adds a file, 1 edits (also with a rename), 2 adds a folder, 3 deletes a file, 4
    // deletes a folder.
    struct TIt
    {
        unsigned short m_nType = 1;
        // For the folder types 2 and 4 this holds the ID of the folder.
        unsigned int m_nFileID = 0;
        std::wstring m_strPath;
        unsigned int m_nBase = 0;
        unsigned int m_nNew = 0;
        // Empty means no rename. Otherwise it is the new path from the workspace root, so a
        // different folder part makes the item a move.
        std::wstring m_strRename;
        unsigned int m_nFolderID = 0; // 0: the root
        // Set only for a change this workspace made itself: the Local revision that already holds
        // the result. 0 leaves the property out of the row.
        unsigned int m_nLocalNew = 0;
    };
    static TIt EditIt(unsigned int file, const wchar_t* path, unsigned int base, unsigned int next)
    {
        TIt it;
        it.m_nFileID = file;
        it.m_strPath = path;
        it.m_nBase = base;
        it.m_nNew = next;
        return it;
    }
    // Leaves the base revision at 0, as adds, deletes and folder items here name none. A folder of
    // 0 stands for the root.
    static TIt ItemIt(unsigned short type, unsigned int id, const wchar_t* path,
                      unsigned int next = 0, unsigned int folder = 0)
    {
        TIt it;
        it.m_nType = type;
        it.m_nFileID = id;
        it.m_strPath = path;
        it.m_nNew = next;
        it.m_nFolderID = folder;
        return it;
    }
    // A pending changeset of the server stream with its items (numbered from 1).
    void Change(unsigned int ref, const std::vector<TIt>& items,
                const std::vector<unsigned short>& flags = {}, unsigned int serverRef = 0)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID.Format(L"c%u", ref);
        change.RefNo = ref;
        // The server's number for the change differs from the local reference unless a test gives
        // one: changeset 2 gets 102. A mix-up of the two numbers would thus show in the results.
        change.ParentRefNo = serverRef ? serverRef : ref + 100;
        change.StreamID = VRW::WS_STREAM_PARENT;
        // Equals the number of the last item, since items count from 1: three items are numbered 1
        // to 3 and this is 3. It stays the same when a test later removes a row, which leaves a
        // gap.
        change.NextItem = static_cast<unsigned int>(items.size());
        change.Description = L"incoming";
        for (unsigned short flag : flags)
            change.Props.SetProperty(flag, true);
        // The change row goes in first, because adding it assigns the ID that the item rows below
        // refer to.
        changes.Add(&change);
        VDB::CIterator<VDB::TChangeItemRecord> rows(&DB().GetChangeItemTable(), 0, &txn);
        unsigned int number = 0;
        for (const TIt& item : items)
        {
            VDB::TChangeItemRecord row;
            row.ChangeID = change.ID;
            row.Item = ++number;
            row.Type = item.m_nType;
            row.FileID = item.m_nFileID;
            row.FolderID = item.m_nFolderID ? item.m_nFolderID : m_nRoot;
            row.Path = WSPath(item.m_strPath.c_str());
            if (!item.m_strRename.empty())
                row.RenamePath = WSPath(item.m_strRename.c_str());
            row.SetBaseRevision(item.m_nBase);
            row.SetNewRevision(item.m_nNew);
            if (item.m_nLocalNew)
                row.SetLocalNewRevision(item.m_nLocalNew);
            rows.Add(&row);
            // The update stamps the server revision an item made with its change.
            if (item.m_nType != 2 && item.m_nType != 4 && item.m_nNew)
            {
                VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
                VDB::TFileRevRecord rev;
                rev.ID = item.m_nFileID;
                rev.StreamID = VRW::WS_STREAM_PARENT;
                rev.Revision = item.m_nNew;
                // An item may name a revision that is not there; it is then left unstamped and the
                // changeset is still written. The test with the missing revision depends on this
                // and stamps the row itself later.
                if (revs.GetEqual(&rev, true))
                {
                    // These two fields tie the server revision back to its changeset item,
                    // replacing whatever reference AddRev or ParentFile gave the row.
                    rev.ChangeRef = ref;
                    rev.ChangeItem = number;
                    revs.Update(&rev);
                }
                revs.Close();
            }
        }
        changes.Close();
        rows.Close();
        txn.Commit();
    }

    std::unique_ptr<CIntegEngine> Engine()
    {
        return std::make_unique<CIntegEngine>(m_pConnection.GetObject(), m_oWorkspace, false,
                                              VCM::CString());
    }
    void SetAutoMergeRight(bool granted)
    {
        VDB::TUserReposRecord row = m_pReposView->GetRecord();
        // Replaces the whole access value, so any other bits are gone as well. Tests call this
        // before they create the engine that is to work under the new right.
        row.Access = granted ? 0x100 : 0;
        m_pReposView->UpdateRec(row);
    }
    unsigned int LastInteg()
    {
        for (auto& config : Rows<VDB::TReposConfigRecord>(DB().GetConfigTable()))
            return config.LastIntegChangeRef;
        return 0;
    }
    unsigned int Head(unsigned int file, unsigned int stream)
    {
        // Gives 0 when the file has no entry for the stream. Revisions count from 1, so tests read
        // 0 as "the file never came into this stream".
        for (auto& row : Rows<VDB::TFileRecord>(DB().GetFileTable()))
            if (row.ID == file)
                for (int i = 0; i < row.Streams.GetCount(); ++i)
                    if (row.Streams[i] == stream)
                        return row.HeadRevisions[i];
        return 0;
    }
    VDB::TChangeItemRecord IncomingItem(unsigned int ref, unsigned int item)
    {
        // Items are keyed by the ID of the change row, not by its reference, so the reference is
        // translated first. If the changeset or the item is missing, the result is an empty record
        // with ChangeID 0, which the gap test checks for.
        unsigned int changeID = 0;
        for (auto& row : PendingRows())
            if (row.RefNo == ref)
                changeID = row.ID;
        for (auto& row : PendingItemRows())
            if (row.ChangeID == changeID && row.Item == item)
                return row;
        return VDB::TChangeItemRecord();
    }
    // Every Local revision of the file rebuilds to the content its digest names.
    void ExpectLocalRevisionsRebuild(unsigned int file)
    {
        for (auto& row : Rows<VDB::TFileRevRecord>(DB().GetFileRevTable()))
        {
            // Rows with option 0x20 are deletions without content and have nothing to rebuild. All
            // others must reproduce their digest, whether held as full text, as a reverse delta or
            // by reference to a server revision.
            if (row.ID == file && row.StreamID == VRW::WS_STREAM_LOCAL && !(row.Options & 0x20))
            {
                EXPECT_EQ(Hash(row.RevHash), Sha(Rebuilt(file, row.Revision)))
                    << "local revision " << row.Revision;
            }
        }
    }
    // A folder listing of the Local stream's head revision (or the server's, when the folder
    // has no Local revision): name to ID.
    bool LocalListed(unsigned int folder, const wchar_t* name, bool deleted = false,
                     bool sub = false)
    {
        // The Local entry wins in whatever order the streams are listed: the server entry is
        // accepted only while no Local one has been met, and a Local one replaces it. With server
        // head 3 and Local head 2 the listing of Local revision 2 is read.
        unsigned int head = 0;
        unsigned int stream = VRW::WS_STREAM_PARENT;
        for (auto& row : Rows<VDB::TFolderRecord>(DB().GetFolderTable()))
            if (row.ID == folder)
                for (int i = 0; i < row.Streams.GetCount(); ++i)
                    if (row.Streams[i] == VRW::WS_STREAM_LOCAL ||
                        (stream != VRW::WS_STREAM_LOCAL && row.Streams[i] == stream))
                    {
                        stream = row.Streams[i];
                        head = row.HeadRevisions[i];
                    }
        for (auto& row : Rows<VDB::TFolderRevRecord>(DB().GetFolderRevTable()))
            if (row.ID == folder && row.Stream == stream && row.Revision == head)
            {
                unsigned int id = 0;
                // Picks one of four lists by two flags: files or subfolders, present or deleted. A
                // deleted item is expected to leave the first kind of list and turn up in the
                // second, so tests ask for both.
                VCM::CDirectoryData& list = sub ? (deleted ? row.DeletedSubFolders : row.SubFolders)
                                                : (deleted ? row.DeletedFiles : row.Files);
                return list.FindItem(name, id);
            }
        // Reached when the folder has no revision row at its head; an unknown folder thus counts
        // as not listing the name.
        return false;
    }
};

// ---- file edits ----

TEST_P(CIntegStateTest, TakeOverKeepsTheOldLocalRevisionAsReverseDeltaBelowTheLimit)
{
    struct TCase
    {
        size_t m_nSize;
        bool m_bHistoric;
        unsigned int m_nOldOptions; // of the previous Local revision afterwards
    };
    // The first two cases sit on both sides of the size limit: an old text of 499999 bytes becomes
    // a reverse delta (0x04), one of 500000 keeps its full text (0x02). The third is small enough,
    // but the workspace keeps no reverse deltas, so it stays full as well.
    const TCase cases[] = {{499999, true, 0x04}, {500000, true, 0x02}, {2000, false, 0x02}};
    unsigned int ref = 1;
    int n = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_nSize);
        std::string old(c.m_nSize, 'a');
        // A line feed at 79, 159 and so on gives lines of 80 bytes, so the line-based delta has
        // real lines to work with and not one huge line.
        for (size_t i = 79; i < old.size(); i += 80)
            old[i] = '\n';
        // Eight bytes are put in the middle of the second line. In the first case the new text has
        // 500007 bytes, above the limit, and the old one must still become a delta: the size of
        // the new text does not prevent it.
        const std::string incoming = old.substr(0, 100) + "changed\n" + old.substr(100);
        const std::wstring name = L"t" + std::to_wstring(++n) + L".txt";
        const unsigned int id = ParentFile(name.c_str(), {old, incoming});
        // Local revision 1: the same text as server revision 1, stored in full by an earlier
        // merge.
        AddRev(id, VRW::WS_STREAM_LOCAL, 1, old, 0x02, 1);
        // The references run 2, 3, 4, one for each case, so each changeset directly follows the
        // one integrated by the case before.
        Change(++ref, {EditIt(id, name.c_str(), 1, 2)});
        // The case without reverse deltas has to stay last in the table. On the native engine it
        // is left with its changeset still pending, and a further case would meet that changeset
        // before its own.
        VCM::TObjectRef<VRW::CWorkspace> workspace = m_oWorkspace;
        // The setting belongs to the workspace object; the native engine admits only the
        // fixture's own object on the database, so the setting off is tried on SQLite.
        if (!c.m_bHistoric && GetParam() != ENGINE_SQLITE)
            continue;
        if (!c.m_bHistoric)
            workspace = VCM::TObjectRef<VRW::CWorkspace>(new VRW::CWorkspace(
                m_pReposView.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, false));
        {
            CIntegEngine engine(m_pConnection.GetObject(), workspace, false, VCM::CString());
            ASSERT_TRUE(engine.Start(VRO::IntegTypeNormal, false, 0)) << ShownText();
            EXPECT_FALSE(engine.HasConflicts());
        }
        EXPECT_EQ(ref, LastInteg());
        EXPECT_EQ(2u, Head(id, VRW::WS_STREAM_LOCAL));
        VDB::TFileRevRecord next, prev;
        ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 2, next));
        // The mask 0x1FE leaves out the lowest bit. 0x10 alone means the new Local revision stores
        // no text and no delta: its content is that of the server revision named by its
        // integration revision, here 2.
        EXPECT_EQ(0x10u, next.Options & 0x1FE);
        EXPECT_EQ(2u, next.GetIntegRevision());
        EXPECT_EQ(ref, next.ChangeRef);
        EXPECT_EQ(Sha(incoming), Hash(next.RevHash));
        ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 1, prev));
        EXPECT_EQ(c.m_nOldOptions, prev.Options & 0x1FE);
        // Rebuilding revision 1 goes through the reverse delta where one was made: it starts from
        // the newer text and must give the old bytes back exactly.
        EXPECT_EQ(old, Rebuilt(id, 1));
        EXPECT_EQ(incoming, Rebuilt(id, 2));
        const VDB::TChangeItemRecord item = IncomingItem(ref, 1);
        // After the integration, property 3 of the item holds the Local revision before it and
        // property 4 the one it made, here 1 and 2.
        EXPECT_EQ(1u, Prop(item, 3));
        EXPECT_EQ(2u, Prop(item, 4));
        ExpectIntegrityClean(DB());
    }
}

// A take-over whose old Local revision cannot be stored as a reverse delta (the delta store
// hands out no writer): the changeset is not integrated, and the report names the Local
// revision, not the delta, which could be made.
TEST_P(CIntegStateTest, ATakeOverWhoseDeltaCannotBeStoredNamesTheLocalRevision)
{
    const std::string old = "one\ntwo\nthree\n";
    const std::string incoming = "one\ntwo, changed\nthree\n";
    const unsigned int id = ParentFile(L"t.txt", {old, incoming});
    AddRev(id, VRW::WS_STREAM_LOCAL, 1, old, 0x02, 1);
    Change(2, {EditIt(id, L"t.txt", 1, 2)});
    // Closing the table beneath the delta store lets the delta be computed but not written, which
    // separates the two failures the report has to tell apart.
    DB().GetRevDeltaTable().GetPeer()->Close();
    // Clears the messages collected so far, so that the count of exactly one report below covers
    // this start alone.
    ForgetShown();
    {
        CIntegEngine engine(m_pConnection.GetObject(), m_oWorkspace, false, VCM::CString());
        EXPECT_FALSE(engine.Start(VRO::IntegTypeNormal, false, 0));
    }
    EXPECT_EQ(1, CountShown(L"E0183")) << ShownText();
    EXPECT_NE(std::string::npos, ShownText().find("local revision 1 of")) << ShownText();
    EXPECT_FALSE(WasShown(L"E0182")) << ShownText();
    // The failure must undo the whole changeset: the reference and the head stay at 1, and
    // revision 1 keeps its full text. Had its option changed to 0x04 without a stored delta, its
    // content could no longer be rebuilt.
    EXPECT_EQ(1u, LastInteg());
    EXPECT_EQ(1u, Head(id, VRW::WS_STREAM_LOCAL));
    VDB::TFileRevRecord prev;
    ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 1, prev));
    EXPECT_EQ(0x02u, prev.Options & 0x1FE);
}

TEST_P(CIntegStateTest, EditedOnBothSidesMergesOnlyWithTypeTwoAndTheRight)
{
    const std::string base = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\n"
                             "eleven\ntwelve\nthirteen\nfourteen\n";
    std::string mine = base;
    mine.replace(0, 3, "ONE (mine, with enough text to count)");
    std::string theirs = base;
    theirs.replace(theirs.find("fourteen"), 8, "FOURTEEN (theirs, with enough text to count)");
    struct TCase
    {
        VRO::TIntegType m_eType;
        bool m_bRight;
        bool m_bMerged;
    };
    // Of the four combinations only the automatic type together with the right may merge; either
    // one missing must give a conflict.
    const TCase cases[] = {{VRO::IntegTypeAutoMerge, true, true},
                           {VRO::IntegTypeAutoMerge, false, false},
                           {VRO::IntegTypeNormal, true, false},
                           {VRO::IntegTypeNormal, false, false}};
    int n = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(n);
        const std::wstring name = L"m" + std::to_wstring(++n) + L".txt";
        const unsigned int id = ParentFile(name.c_str(), {base, theirs});
        // Local 1 stands for server revision 1 and Local 2 is an edit of this workspace, with no
        // server revision behind it. The incoming change from 1 to 2 therefore cannot simply be
        // taken over: it has to be merged with Local 2 over the common base.
        AddRev(id, VRW::WS_STREAM_LOCAL, 1, base, 0x10, 1);
        AddRev(id, VRW::WS_STREAM_LOCAL, 2, mine, 0x02, 0);
        const unsigned int ref = 10 + n;
        // References run from 11 to 14. Moving the last integrated reference to just before the
        // case's own one passes by the changesets that earlier cases left in conflict.
        SetLastIntegChangeRef(ref - 1);
        Change(ref, {EditIt(id, name.c_str(), 1, 2)});
        Change(ref + 100, {}); // a later changeset: untouched when this one conflicts
        SetAutoMergeRight(c.m_bRight);
        ForgetShown();
        auto engine = Engine();
        // Naming the reference ends the run there: after the merged case the last integrated
        // reference is 11, although 111 is pending as well.
        ASSERT_TRUE(engine->Start(c.m_eType, false, ref)) << ShownText();
        if (c.m_bMerged)
        {
            EXPECT_FALSE(engine->HasConflicts());
            EXPECT_TRUE(WasShown(L"N0003")) << ShownText();
            EXPECT_EQ(3u, Head(id, VRW::WS_STREAM_LOCAL));
            // The expected result is the incoming text with the local first line put in, so it
            // holds both edits.
            std::string expected = theirs;
            expected.replace(0, 3, "ONE (mine, with enough text to count)");
            EXPECT_EQ(expected, Rebuilt(id, 3));
            EXPECT_EQ(mine, Rebuilt(id, 2));
            VDB::TFileRevRecord prev;
            ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 2, prev));
            EXPECT_EQ(0x04u, prev.Options & 0x1FE) << "the old full text became a delta";
            EXPECT_EQ(ref, LastInteg());
            ExpectLocalRevisionsRebuild(id);
        }
        else
        {
            EXPECT_TRUE(engine->HasConflicts());
            EXPECT_TRUE(WasShown(L"W0054")) << ShownText();
            EXPECT_TRUE(WasShown(L"W0018"));
            // The head stays at the local edit, revision 2. The conflict is recorded only as a
            // flag on the changeset, and the last integrated reference does not move, so a later
            // run meets the changeset again.
            EXPECT_EQ(2u, Head(id, VRW::WS_STREAM_LOCAL)) << "nothing of the changeset stays";
            EXPECT_TRUE(PendingFlag(ref, VRO::INTEG_CHANGE_CONFLICTS));
            EXPECT_EQ(ref - 1, LastInteg());
        }
        EXPECT_FALSE(PendingFlag(ref + 100, VRO::INTEG_CHANGE_CONFLICTS));
        ExpectIntegrityClean(DB());
    }
}

// A stored merge holds the text alone, whatever marks its stored sides begin with (revisions
// stored with one before): none, all, brought by the incoming change, or the local side's.
TEST_P(CIntegStateTest, AStoredMergeHasNoMarkWhateverItsSides)
{
    // The three bytes are the byte order mark in UTF-8.
    const std::string mark = "\xEF\xBB\xBF";
    const std::string base = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\n"
                             "eleven\ntwelve\nthirteen\nfourteen\n";
    std::string mine = base;
    mine.replace(0, 3, "ONE (mine, with enough text to count)");
    std::string theirs = base;
    theirs.replace(theirs.find("fourteen"), 8, "FOURTEEN (theirs, with enough text to count)");
    std::string merged = theirs;
    merged.replace(0, 3, "ONE (mine, with enough text to count)");
    const struct
    {
        // In order: no side has a mark, all have one, the incoming change adds it, only the local
        // side has it, and the incoming change drops it.
        bool m_bBase, m_bMine, m_bTheirs; // the sides with a mark
    } cases[] = {{false, false, false},
                 {true, true, true},
                 {false, false, true},
                 {false, true, false},
                 {true, true, false}};
    SetAutoMergeRight(true);
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(n);
        const auto marked = [&](bool on, const std::string& text)
        { return (on ? mark : "") + text; };
        const std::wstring name = L"b" + std::to_wstring(++n) + L".txt";
        const unsigned int id = ParentFile(
            name.c_str(), {marked(c.m_bBase, base), marked(c.m_bTheirs, theirs)}, L"text/x-marked");
        // Local 1 gets the same bytes as server revision 1, mark included, since its content comes
        // from there and its digest has to agree.
        AddRev(id, VRW::WS_STREAM_LOCAL, 1, marked(c.m_bBase, base), 0x10, 1, 1, L"text/x-marked");
        AddRev(id, VRW::WS_STREAM_LOCAL, 2, marked(c.m_bMine, mine), 0x02, 0, 1, L"text/x-marked");
        const unsigned int ref = 30 + n;
        SetLastIntegChangeRef(ref - 1);
        Change(ref, {EditIt(id, name.c_str(), 1, 2)});
        auto engine = Engine();
        ASSERT_TRUE(engine->Start(VRO::IntegTypeAutoMerge, false, ref)) << ShownText();
        // A mark treated as text would make this fail. In the third case the first line would then
        // differ from the base on the incoming side (mark) and on the local side ("ONE"), which is
        // an overlapping change.
        ASSERT_FALSE(engine->HasConflicts()) << ShownText();
        // The comparison is byte for byte, so a mark left at the start of the stored merge would
        // be found.
        EXPECT_EQ(merged, Rebuilt(id, 3));
    }
}

TEST_P(CIntegStateTest, CommandLineMergeKeepsConflictBlocksButSaysSo)
{
    const std::string base = "the first line of text\nbeta\nthe last line of text\n";
    const std::string mine = "the first line of text\nbeta mine\nthe last line of text\n";
    const std::string theirs = "the first line of text\nbeta theirs\nthe last line of text\n";
    const unsigned int id = ParentFile(L"cl.txt", {base, theirs});
    AddRev(id, VRW::WS_STREAM_LOCAL, 1, base, 0x10, 1);
    AddRev(id, VRW::WS_STREAM_LOCAL, 2, mine, 0x02, 0);
    // The backup is made from the file on disk, so the working file must hold the same text as
    // Local revision 2.
    Rewrite(L"cl.txt", mine, kSyncTime);
    Change(2, {EditIt(id, L"cl.txt", 1, 2)});
    SetAutoMergeRight(true);
    auto engine = Engine();
    // The second argument selects the command-line merge. The third, 0, names no changeset, so the
    // run takes whatever is pending.
    ASSERT_TRUE(engine->Start(VRO::IntegTypeAutoMerge, true, 0)) << ShownText();
    EXPECT_TRUE(engine->HasConflicts()) << "the caller must not report a clean merge";
    EXPECT_TRUE(WasShown(L"W0020"));
    EXPECT_FALSE(WasShown(L"N0003"));
    EXPECT_EQ(2u, LastInteg()) << "the blocks are stored: the changeset is integrated";
    const std::string stored = Rebuilt(id, 3);
    // Both sides changed the middle line. The block names the local side by the file name and the
    // incoming side by its server revision, 2; the equal lines around it stay outside the block.
    EXPECT_EQ("the first line of text\n<<<<<<< cl.txt\nbeta mine\n=======\nbeta theirs\n"
              ">>>>>>> 2\nthe last line of text\n",
              stored);
    EXPECT_EQ(mine, CTempDir::ReadFile(RootText() + "/.#cl.txt.2")) << "the backup";
    // A second backup of the same revision never overwrites the first.
    EXPECT_FALSE(CIntegState::CreateCmdLineTempFile(VCM::CString(Disk(L"cl.txt").c_str()), 2));
    // Another revision number gives another backup name, so this one can be created beside the
    // first.
    EXPECT_TRUE(CIntegState::CreateCmdLineTempFile(VCM::CString(Disk(L"cl.txt").c_str()), 3));
    ExpectLocalRevisionsRebuild(id);
}

TEST_P(CIntegStateTest, AManualMergeTakesOnlyASavedMergeFileWithoutConflictBlocks)
{
    const std::string base = "the first line of text\nbeta\nthe last line of text\n";
    const std::string mine = "the first line of text\nbeta mine\nthe last line of text\n";
    const std::string theirs = "the first line of text\nbeta theirs\nthe last line of text\n";
    const std::string resolved = "the first line of text\nbeta resolved\nthe last line of text\n";
    const unsigned int id = ParentFile(L"mm.txt", {base, theirs});
    {
        // Puts the file into a pending change without a lock. The scope ends the proxy before the
        // engine works on the same workspace.
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"mm.txt");
        ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                      VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    AddRev(id, VRW::WS_STREAM_LOCAL, 1, base, 0x10, 1);
    // The time is a minute after the synchronised one, so the file on disk counts as edited. By
    // the end of the first attempt below this text is stored as Local revision 2.
    Rewrite(L"mm.txt", mine, kSyncTime + 60);
    Change(2, {EditIt(id, L"mm.txt", 1, 2)});
    auto engine = Engine();
    engine->SetNextChangeRef(2);
    // Prepares the first pending changeset and finds its conflicts without integrating it. The
    // conflict type and the merge file of item 1 can be asked for only after that.
    ASSERT_TRUE(engine->BeginFirstPending(VRO::IntegTypeNormal)) << ShownText();
    ASSERT_EQ(VDB::ConflictTextMerge, engine->GetItemConflictType(1)) << ShownText();
    VCM::CString merge;
    ASSERT_TRUE(engine->GetMergeTempPath(1, merge));
    const std::string mergePath = Narrow(merge);
    // Never saved by the resolve step, or still holding conflict blocks: the conflict stays.
    for (const std::string& text :
         {std::string(),
          std::string("<<<<<<< mm.txt\nbeta mine\n=======\nbeta theirs\n>>>>>>> 2\n")})
    {
        {
            std::ofstream out(mergePath, std::ios::binary | std::ios::trunc);
            out << text;
        }
        engine->SetItemResolvedSaved(1, !text.empty());
        // True means the run ended without an error, not that it integrated anything; HasConflicts
        // tells the two apart. The same engine can then be continued again after the file is
        // corrected.
        ASSERT_TRUE(engine->ContinueIntegration(nullptr)) << ShownText();
        EXPECT_TRUE(engine->HasConflicts());
        EXPECT_EQ(2u, Head(id, VRW::WS_STREAM_LOCAL)) << "the local edit is kept";
        EXPECT_EQ(1u, LastInteg());
    }
    {
        std::ofstream out(mergePath, std::ios::binary | std::ios::trunc);
        out << resolved;
    }
    // Now both conditions hold, the saved mark and a text without blocks. Integration makes Local
    // revision 3 from the merge file and leaves the user's own edit readable as revision 2.
    engine->SetItemResolvedSaved(1, true);
    ASSERT_TRUE(engine->ContinueIntegration(nullptr)) << ShownText();
    EXPECT_FALSE(engine->HasConflicts()) << ShownText();
    EXPECT_EQ(2u, LastInteg());
    EXPECT_EQ(3u, Head(id, VRW::WS_STREAM_LOCAL));
    EXPECT_EQ(resolved, Rebuilt(id, 3));
    EXPECT_EQ(mine, Rebuilt(id, 2));
    ExpectLocalRevisionsRebuild(id);
}

// A changeset pending behind another is not integrated before it, whichever way it is named:
// the resolve view's save of a later changeset, or a start at its reference.
TEST_P(CIntegStateTest, ALaterChangesetWaitsForTheOneBeforeIt)
{
    const std::string base = "the first line of text\nbeta\nthe last line of text\n";
    const unsigned int id = ParentFile(
        L"mm.txt", {base, "the first line of text\nbeta theirs\nthe last line of text\n"});
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"mm.txt");
        ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                      VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    AddRev(id, VRW::WS_STREAM_LOCAL, 1, base, 0x10, 1);
    Rewrite(L"mm.txt", "the first line of text\nbeta mine\nthe last line of text\n",
            kSyncTime + 60);
    // The second file has no conflict and its changeset 3 could be integrated by itself. When it
    // is refused, the reason can only be changeset 2 before it.
    const unsigned int other = ParentFile(L"other.txt", {"one\n"});
    AddRev(other, VRW::WS_STREAM_PARENT, 2, "two\n", 0x02, 0, 3);
    Change(2, {EditIt(id, L"mm.txt", 1, 2)});
    Change(3, {EditIt(other, L"other.txt", 1, 2)});
    // Taken before the attempts, so that the check afterwards does not depend on whether the file
    // has a Local entry at all.
    const unsigned int localHead = Head(other, VRW::WS_STREAM_LOCAL);

    {
        auto engine = Engine();
        // Names changeset 3 as the next one although 2 is pending. Preparing it succeeds, since
        // nothing is written to the streams yet; the refusal comes when the integration is
        // continued.
        engine->SetNextChangeRef(3);
        ASSERT_TRUE(engine->BeginFirstPending(VRO::IntegTypeNormal)) << ShownText();
        ForgetShown();
        EXPECT_FALSE(engine->ContinueIntegration(nullptr));
        EXPECT_TRUE(WasShown(L"E0957")) << ShownText();
        engine->Cleanup();
    }
    {
        auto engine = Engine();
        ForgetShown();
        // The other way in: a start that names reference 3 fails with the same message.
        EXPECT_FALSE(engine->Start(VRO::IntegTypeNormal, false, 3));
        EXPECT_TRUE(WasShown(L"E0957")) << ShownText();
        engine->Cleanup();
    }
    // Neither refused attempt may leave a trace: both changesets are pending and the head of the
    // second file is as before.
    EXPECT_EQ(1u, LastInteg());
    EXPECT_TRUE(HasPending(2));
    EXPECT_TRUE(HasPending(3));
    EXPECT_EQ(localHead, Head(other, VRW::WS_STREAM_LOCAL));

    // In order: the first stays with its conflict, and the walk stops there.
    auto engine = Engine();
    // With no reference named, the walk begins at changeset 2, which conflicts on mm.txt. It must
    // not go on to 3, as raising the last integrated reference to 3 would drop 2 from the pending
    // list.
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, 0)) << ShownText();
    EXPECT_TRUE(engine->HasConflicts());
    EXPECT_EQ(1u, LastInteg());
    EXPECT_TRUE(HasPending(3));
    ExpectIntegrityClean(DB());
}

// The batch walk passes a pending merge changeset by, and stops before the next changeset of
// the stream: integrating that one would take the merge changeset off the pending list.
TEST_P(CIntegStateTest, APendingMergeChangesetStopsTheWalkBeforeTheNextChangeset)
{
    const unsigned int other = ParentFile(L"other.txt", {"one\n"});
    AddRev(other, VRW::WS_STREAM_PARENT, 2, "two\n", 0x02, 0, 3);
    Change(2, {}, {VRO::INTEG_CHANGE_MERGE});
    Change(3, {EditIt(other, L"other.txt", 1, 2)});
    auto engine = Engine();
    ForgetShown();
    // The start still returns true: stopping before changeset 3 is reported by a message and is
    // not a failure of the run.
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, 0)) << ShownText();
    EXPECT_TRUE(WasShown(L"E0957")) << ShownText();
    EXPECT_EQ(1u, LastInteg());
    // A new walker reads the pending list from the workspace, independent of what the engine has
    // in memory. It must find both changesets, with 2 first.
    VRO::CAutoChangesProcessing walker{VCM::TObjectRef<VRW::CWorkspace>(&Workspace())};
    VDB::TChangeRecord first;
    ASSERT_TRUE(walker.GetNextChange(first));
    EXPECT_EQ(2u, first.RefNo) << "the merge changeset is still pending";
    EXPECT_EQ(2u, walker.GetChangesTotal());
}

// ---- adds ----

TEST_P(CIntegStateTest, AddsCopyTheServerRevisionOrReuseALocalOneOfTheSameContent)
{
    const std::string text = "added\n";
    // The update's work: a new server folder revision of change 2 that lists the new file.
    CWorkspaceBuilder builder(DB());
    // The new folder revision has to exist before the file is added, so that the file is listed in
    // the revision made by change 2, as after a real update.
    builder.AddFolderRevision(VRW::WS_STREAM_PARENT, m_nRoot, 2);
    const unsigned int added =
        builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, L"new.txt", L"text/x-merge", false, 2);
    // Gives revision 1 of the new file its text and digest; the citems row below refers to it.
    AddRev(added, VRW::WS_STREAM_PARENT, 1, text, 0x02, 0, 2);
    // A file added back whose content the Local stream already holds.
    const unsigned int reused = ParentFile(L"again.txt", {"first\n"});
    // Local 1 and server 1 hold "first", Local 2 and server 2 hold the same new text. The add must
    // find Local 2 by its content and reuse it.
    AddRev(reused, VRW::WS_STREAM_LOCAL, 1, "first\n", 0x10, 1);
    AddRev(reused, VRW::WS_STREAM_LOCAL, 2, text, 0x02, 0);
    AddRev(reused, VRW::WS_STREAM_PARENT, 2, text, 0x02, 0, 2);
    Change(2, {ItemIt(0, added, L"new.txt", 1), ItemIt(0, reused, L"again.txt", 2)});
    auto engine = Engine();
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, 0)) << ShownText();
    VDB::TFileRevRecord first;
    ASSERT_TRUE(Rev(added, VRW::WS_STREAM_LOCAL, 1, first));
    // The mask 0x32 covers own text (0x02), server content (0x10) and deletion (0x20). Only 0x10
    // may be left: the text is not stored a second time.
    EXPECT_EQ(0x10u, first.Options & 0x32);
    EXPECT_EQ(1u, first.GetIntegRevision());
    EXPECT_EQ(text, Rebuilt(added, 1));
    EXPECT_EQ(1u, Head(added, VRW::WS_STREAM_LOCAL));
    EXPECT_TRUE(LocalListed(m_nRoot, L"new.txt"));
    VDB::TFileRevRecord again;
    ASSERT_TRUE(Rev(reused, VRW::WS_STREAM_LOCAL, 2, again));
    EXPECT_EQ(0x10u, again.Options & 0x32) << "the content now comes from the server revision";
    EXPECT_EQ(2u, again.ChangeRef);
    EXPECT_EQ(text, Rebuilt(reused, 2));
    // The item names Local revision 2, the one that was there, so no third revision was made for
    // the added file.
    EXPECT_EQ(2u, Prop(IncomingItem(2, 2), 4));
    EXPECT_EQ(2u, Prop(IncomingItem(2, 2), 2));
    ExpectLocalRevisionsRebuild(added);
    ExpectLocalRevisionsRebuild(reused);
}

// The counterpart to reusing a Local revision: a file that has a Local history, but no revision in
// it with the incoming content, cannot be added.
TEST_P(CIntegStateTest, AnAddWithoutItsContentInTheLocalHistoryFailsAndKeepsEverything)
{
    const unsigned int id = ParentFile(L"x.txt", {"one\n", "two\n"});
    // The Local history holds only "other", while the add brings "two". No digest matches, so the
    // whole changeset fails, the reference stays at 1 and the changeset stays pending.
    AddRev(id, VRW::WS_STREAM_LOCAL, 1, "other\n", 0x02, 0);
    Change(2, {ItemIt(0, id, L"x.txt", 2)});
    auto engine = Engine();
    EXPECT_FALSE(engine->Start(VRO::IntegTypeNormal, false, 0));
    EXPECT_TRUE(WasShown(L"E0178")) << ShownText();
    EXPECT_TRUE(WasShown(L"E0397"));
    EXPECT_EQ(1u, LastInteg());
    EXPECT_TRUE(HasPending(2));
}

TEST_P(CIntegStateTest, LongRunsOfAddsAmongOtherItemsGapsAndAConflict)
{
    // More adds in the first changeset than two generations of the record cache hold, so that
    // the updates of the items already handled are written out while the walk reads on. A
    // folder add, a gap in the numbering and, in the second changeset, a conflicting delete
    // interrupt the runs.
    const unsigned int kAdds[2] = {530, 40};
    // This file is put under a pending edit so that its deletion in changeset 3 is a conflict.
    const unsigned int edited = ParentFile(L"p.txt", {"p\n"});
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"p.txt");
        ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                      VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    // The deletion revision that the incoming delete names: option 0x20 and no text, made by
    // change 3.
    AddRev(edited, VRW::WS_STREAM_PARENT, 2, "", 0x20, 0, 3);
    CWorkspaceBuilder builder(DB());
    builder.AddFolderRevision(VRW::WS_STREAM_PARENT, m_nRoot, 2);
    std::vector<unsigned int> ids[2];
    std::vector<TIt> items[2];
    for (unsigned int ref : {2u, 3u})
    {
        std::vector<TIt>& list = items[ref - 2];
        for (unsigned int n = 0; n < kAdds[ref - 2]; ++n)
        {
            std::wstring name = L"f" + std::to_wstring(ref) + L"_" + std::to_wstring(n) + L".txt";
            const unsigned int id = builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, name.c_str(),
                                                    L"text/x-merge", false, ref);
            AddRev(id, VRW::WS_STREAM_PARENT, 1, "added " + std::to_string(n) + "\n", 0x02, 0, ref);
            ids[ref - 2].push_back(id);
            list.push_back(ItemIt(0, id, name.c_str(), 1));
        }
    }
    const unsigned int fresh = builder.AddFolder(VRW::WS_STREAM_PARENT, m_nRoot, L"fresh", 2);
    // Inserted at index 100, the folder becomes item 101, and each file after it has an item
    // number two above its index in ids: item 201 is ids[0][199]. The first changeset has 531
    // items in all.
    items[0].insert(items[0].begin() + 100, ItemIt(2, fresh, L"fresh"));
    // Index 20 makes the delete item 21 of 41, with adds before and after it that all have to be
    // rolled back.
    items[1].insert(items[1].begin() + 20, ItemIt(3, edited, L"p.txt", 2));
    Change(2, items[0]);
    Change(3, items[1]);
    // Item 201 of the first changeset is gone: its file stays out of the Local stream.
    constexpr unsigned int kGap = 201;
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeItemRecord> rows(&DB().GetChangeItemTable(), 0, &txn);
        // Only the citems row is deleted. The change row still counts 531 items, so the walk has
        // to pass over number 201 and go on instead of taking the gap for the end.
        VDB::TChangeItemRecord row = IncomingItem(2, kGap);
        ASSERT_TRUE(rows.GetEqual(&row, true));
        rows.Delete(&row);
        rows.Close();
        txn.Commit();
    }

    auto engine = Engine();
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, 0)) << ShownText();
    // The first changeset is integrated and stays so, although the second one ends in a conflict.
    EXPECT_EQ(2u, LastInteg());
    EXPECT_TRUE(engine->HasConflicts());
    EXPECT_TRUE(PendingFlag(3, VRO::INTEG_CHANGE_CONFLICTS));
    EXPECT_TRUE(LocalListed(m_nRoot, L"fresh", false, true));
    for (unsigned int n = 1; n <= kAdds[0] + 1; ++n)
    {
        SCOPED_TRACE(n);
        const VDB::TChangeItemRecord item = IncomingItem(2, n);
        if (n == kGap)
        {
            EXPECT_EQ(0u, item.ChangeID);
            EXPECT_EQ(0u, Head(ids[0][n - 2], VRW::WS_STREAM_LOCAL));
            continue;
        }
        // Item 101 is the folder add and has no file revision to check.
        if (item.Type != 0)
            continue;
        EXPECT_EQ(1u, Prop(item, 4)) << "the item records its Local revision";
        VDB::TFileRevRecord rev;
        ASSERT_TRUE(Rev(item.FileID, VRW::WS_STREAM_LOCAL, 1, rev));
        EXPECT_EQ(1u, rev.GetIntegRevision());
        EXPECT_EQ(2u, rev.ChangeRef);
        // The revision carries the item's own number. A count of the adds handled so far would be
        // off by one after the folder and by two after the gap.
        EXPECT_EQ(n, rev.ChangeItem);
        EXPECT_TRUE(LocalListed(m_nRoot, item.Path.GetLastItemText()));
    }
    // The second changeset is rolled back whole, its adds before and after the conflict.
    for (unsigned int n = 1; n <= kAdds[1] + 1; ++n)
    {
        const VDB::TChangeItemRecord item = IncomingItem(3, n);
        ASSERT_NE(0u, item.ChangeID) << n;
        // Property 4 is written while an item is handled, so for the adds before the conflict the
        // value 0 shows that the item rows were rolled back along with the revisions.
        EXPECT_EQ(0u, Prop(item, 4)) << n;
        if (item.Type == 0)
        {
            EXPECT_EQ(0u, Head(item.FileID, VRW::WS_STREAM_LOCAL)) << n;
        }
    }
    EXPECT_TRUE(LocalListed(m_nRoot, L"p.txt"));
    engine->Cleanup();
}

// The incoming revisions of a long run of adds are read ahead along the revision rows. Each
// add still copies the very revision its item names: files have later revisions after it, a
// revision read ahead is rewritten in the changeset's own transaction before its add, an add
// reuses a Local revision of the same content (the rows are read by key after its write), and
// the last changeset names a revision that is not there.
TEST_P(CIntegStateTest, AddsCopyTheirOwnIncomingRevisionAlongALongRun)
{
    constexpr unsigned int kFiles = 360;
    constexpr unsigned int kRewriter = 20; // its add rewrites the revision of kRewritten
    constexpr unsigned int kRewritten = 23;
    constexpr unsigned int kReused = 70;   // holds its incoming content as Local revision 1
    constexpr unsigned int kMissing = 330; // names a revision the file does not have
    // A fixed seed gives the same revision counts on every run and on both engines, so a failure
    // can be repeated.
    unsigned int seed = 4711;
    const auto random = [&](unsigned int below)
    {
        // Unsigned arithmetic wraps by definition, which this generator relies on. The upper half
        // is used because the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    // Files 0 to 149 belong to changeset 2, 150 to 299 to changeset 3, and 300 to 359 to changeset
    // 4. The missing revision of file 330 therefore stops only the last one.
    const auto refOf = [](unsigned int n) { return n < 150 ? 2u : n < 300 ? 3u : 4u; };
    const auto textOf = [](unsigned int n, unsigned int revision)
    { return "file " + std::to_string(n) + " revision " + std::to_string(revision) + "\n"; };
    struct TFile
    {
        unsigned int m_nID = 0;
        std::wstring m_strName;
        unsigned int m_nRevisions = 0; // in the server stream
        unsigned int m_nTarget = 0;    // the item's new revision
    };
    std::vector<TFile> files(kFiles);
    CWorkspaceBuilder builder(DB());
    builder.AddFolderRevision(VRW::WS_STREAM_PARENT, m_nRoot, 2);
    for (unsigned int n = 0; n < kFiles; ++n)
    {
        TFile& file = files[n];
        file.m_strName = L"g" + std::to_wstring(n) + L".txt";
        file.m_nID = builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, file.m_strName.c_str(),
                                     L"text/x-merge", false, refOf(n));
        // Revisions after the one added lie between it and the next file's.
        file.m_nRevisions = 1 + random(3);
        file.m_nTarget = 1;
    }
    // One past the last revision: a file with two revisions is asked for its third. Change finds
    // no such row and leaves it unstamped.
    files[kMissing].m_nTarget = files[kMissing].m_nRevisions + 1;
    {
        // The server revisions, with their texts and times, in one transaction.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::CIterator<VDB::TFileRecord> records(&DB().GetFileTable(), 0, &txn);
        for (unsigned int n = 0; n < kFiles; ++n)
        {
            const TFile& file = files[n];
            for (unsigned int r = 1; r <= file.m_nRevisions; ++r)
            {
                VDB::TFileRevRecord rev;
                rev.ID = file.m_nID;
                rev.StreamID = VRW::WS_STREAM_PARENT;
                rev.Revision = r;
                // Revisions the builder already made are updated, the further ones added; looking
                // first avoids adding the same key twice.
                const bool exists = revs.GetEqual(&rev, true);
                rev.Options = 0x02;
                rev.ChangeRef = refOf(n);
                rev.MIMEType = L"text/x-merge";
                // No two revisions share a time, as r is at most 3 and files are ten apart: file
                // 23, revision 1 has 1700000231. A Local row copied from the wrong revision is
                // noticed by its time.
                rev.Timestamp = VCM::CTimestamp(1700000000 + static_cast<long>(n * 10 + r), 0);
                const std::string text = textOf(n, r);
                SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), rev.RevHash);
                if (exists)
                    revs.Update(&rev);
                else
                    revs.Add(&rev);
                std::unique_ptr<VFH::CWriteStream> out(
                    DB().GetWriteFileStream(rev, false, false, &txn));
                out->Write(text.data(), text.size());
                out->Close();
            }
            VDB::TFileRecord record;
            record.ID = file.m_nID;
            ASSERT_TRUE(records.GetEqual(&record, true));
            // At this point the server stream is the first entry of each file. The Local entry of
            // the reused file is added only after this transaction.
            record.HeadRevisions[0] = file.m_nRevisions;
            records.Update(&record);
        }
        revs.Close();
        records.Close();
        txn.Commit();
    }
    const TFile& reused = files[kReused];
    AddRev(reused.m_nID, VRW::WS_STREAM_LOCAL, 1, textOf(kReused, reused.m_nTarget), 0x02, 0);
    for (unsigned int ref : {2u, 3u, 4u})
    {
        std::vector<TIt> items;
        for (unsigned int n = 0; n < kFiles; ++n)
            if (refOf(n) == ref)
                items.push_back(
                    ItemIt(0, files[n].m_nID, files[n].m_strName.c_str(), files[n].m_nTarget));
        Change(ref, items);
    }

    auto engine = Engine();
    engine->m_fBeforeAdd = [&](CIntegEngine& self, unsigned int fileID)
    {
        // Acts once, at the add of file 20. File 23 follows three items later, so its server
        // revision may already have been read ahead when it is rewritten here.
        if (fileID != files[kRewriter].m_nID)
            return;
        // The engine's own transaction is used, so the new values are not committed yet. The add
        // of file 23 has to pick them up all the same and not a copy read earlier.
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, self.GetTransaction());
        VDB::TFileRevRecord rev;
        rev.ID = files[kRewritten].m_nID;
        rev.StreamID = VRW::WS_STREAM_PARENT;
        rev.Revision = files[kRewritten].m_nTarget;
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        rev.MIMEType = L"text/x-keep";
        rev.Timestamp = VCM::CTimestamp(1600000000, 0);
        revs.Update(&rev);
    };
    EXPECT_FALSE(engine->Start(VRO::IntegTypeNormal, false, 0));
    EXPECT_TRUE(WasShown(L"E0166")) << ShownText();
    // Each changeset is kept or undone by itself: 2 and 3 stay integrated, and 4 is rolled back at
    // its missing revision.
    EXPECT_EQ(3u, LastInteg());
    EXPECT_TRUE(HasPending(4));

    // All revision rows are read once and looked up by file, stream and revision, which spares a
    // table scan for each of the 360 files.
    std::map<std::array<unsigned int, 3>, VDB::TFileRevRecord> rows;
    for (auto& row : Rows<VDB::TFileRevRecord>(DB().GetFileRevTable()))
        rows[{row.ID, row.StreamID, row.Revision}] = row;
    for (unsigned int n = 0; n < kFiles; ++n)
    {
        SCOPED_TRACE(n);
        const TFile& file = files[n];
        const auto local = rows.find({file.m_nID, VRW::WS_STREAM_LOCAL, file.m_nTarget});
        if (refOf(n) == 4)
        {
            // None of the files of changeset 4 has a Local row, including those whose adds came
            // before the missing revision.
            EXPECT_TRUE(local == rows.end());
            continue;
        }
        ASSERT_TRUE(local != rows.end());
        const auto incoming = rows.find({file.m_nID, VRW::WS_STREAM_PARENT, file.m_nTarget});
        ASSERT_TRUE(incoming != rows.end());
        const VDB::TFileRevRecord& got = local->second;
        const VDB::TFileRevRecord& want = incoming->second;
        EXPECT_EQ(file.m_nTarget, got.GetIntegRevision());
        EXPECT_EQ(refOf(n), got.ChangeRef);
        EXPECT_EQ(0, std::memcmp(want.RevHash, got.RevHash, sizeof want.RevHash));
        // The reused file's Local row existed before the add, so its type and time are not
        // expected to be a copy of the server row's.
        if (n == kReused)
            continue;
        EXPECT_EQ(0x10u, got.Options & 0x32);
        EXPECT_EQ(want.MIMEType, got.MIMEType);
        EXPECT_TRUE(want.Timestamp == got.Timestamp);
        // The comparison above would also hold if the rewrite had never happened. This one shows
        // that it did and that the add saw it.
        if (n == kRewritten)
        {
            EXPECT_EQ(VCM::CString(L"text/x-keep"), got.MIMEType);
        }
        EXPECT_EQ(file.m_nTarget, Head(file.m_nID, VRW::WS_STREAM_LOCAL));
    }
    engine->Cleanup();
    // The missing revision arrives after all, so that the workspace is whole again.
    AddRev(files[kMissing].m_nID, VRW::WS_STREAM_PARENT, files[kMissing].m_nTarget, "late\n", 0x02,
           0, 4);
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = files[kMissing].m_nID;
        rev.StreamID = VRW::WS_STREAM_PARENT;
        rev.Revision = files[kMissing].m_nTarget;
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        // The item number Change could not stamp: files of changeset 4 start at 300 with item 1,
        // so file 330 is item 330 - 300 + 1 = 31.
        rev.ChangeItem = kMissing - 300 + 1;
        revs.Update(&rev);
        revs.Close();
        txn.Commit();
    }
}

// ---- deletes ----

TEST_P(CIntegStateTest, DeletesOfServerOnlyAndLocalFiles)
{
    const unsigned int baseOnly = ParentFile(L"b.txt", {"b1\n", "b2\n"});
    const std::string content = "local content\n";
    const unsigned int local = ParentFile(L"l.txt", {"l1\n"});
    // The Local text differs from the server's, so the content to keep at the deletion is the
    // Local one and cannot be taken from a server revision.
    AddRev(local, VRW::WS_STREAM_LOCAL, 1, content, 0x02, 1);
    const unsigned int empty = ParentFile(L"e.txt", {""});
    AddRev(empty, VRW::WS_STREAM_LOCAL, 1, "", 0x02, 1);
    // The deletion revisions the update stored in the server stream.
    AddRev(baseOnly, VRW::WS_STREAM_PARENT, 3, "", 0x20);
    AddRev(local, VRW::WS_STREAM_PARENT, 2, "", 0x20);
    AddRev(empty, VRW::WS_STREAM_PARENT, 2, "", 0x20);
    Change(2, {ItemIt(3, baseOnly, L"b.txt", 3), ItemIt(3, local, L"l.txt", 2),
               ItemIt(3, empty, L"e.txt", 2)});
    auto engine = Engine();
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, 0)) << ShownText();
    EXPECT_EQ(2u, LastInteg());
    // The server-only file: its revisions copied into the Local stream, no deletion revision.
    EXPECT_EQ(3u, Head(baseOnly, VRW::WS_STREAM_LOCAL));
    // The file had no Local revision, so the base recorded is the last server revision with
    // content, 2, and the new one is 3.
    EXPECT_EQ(2u, Prop(IncomingItem(2, 1), 3));
    EXPECT_EQ(3u, Prop(IncomingItem(2, 1), 4));
    // The local file: a deletion revision holding the text; the old head a reverse delta.
    VDB::TFileRevRecord head, deletion;
    ASSERT_TRUE(Rev(local, VRW::WS_STREAM_LOCAL, 1, head));
    ASSERT_TRUE(Rev(local, VRW::WS_STREAM_LOCAL, 2, deletion));
    // The deletion revision takes over the full text and the old head is stored as a delta against
    // it. Both must rebuild to the same content, or the file could not be restored after the
    // delete.
    EXPECT_EQ(0x04u, head.Options & 0x1FE);
    EXPECT_EQ(0x02u, deletion.Options);
    EXPECT_EQ(content, Rebuilt(local, 1));
    EXPECT_EQ(content, Rebuilt(local, 2));
    EXPECT_EQ(2u, Head(local, VRW::WS_STREAM_LOCAL));
    // An empty file: a deletion revision without content.
    ASSERT_TRUE(Rev(empty, VRW::WS_STREAM_LOCAL, 2, deletion));
    // With no text to keep, the deletion is marked by 0x20 and nothing is stored for it.
    EXPECT_EQ(0x20u, deletion.Options);
    EXPECT_FALSE(LocalListed(m_nRoot, L"l.txt"));
    // The name moves from the folder's list of files to its list of deleted files; it is not just
    // dropped.
    EXPECT_TRUE(LocalListed(m_nRoot, L"l.txt", true));
    ExpectIntegrityClean(DB());
}

TEST_P(CIntegStateTest, ADeleteOfAFileWithAPendingEditIsAConflict)
{
    const unsigned int id = ParentFile(L"p.txt", {"p\n"});
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"p.txt");
        ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                      VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    AddRev(id, VRW::WS_STREAM_PARENT, 2, "", 0x20);
    Change(2, {ItemIt(3, id, L"p.txt", 2)});
    Change(3, {});
    auto engine = Engine();
    // Prepares changeset 2 first, to look at the conflict and its merge file before a full run on
    // the same engine.
    engine->SetNextChangeRef(2);
    ASSERT_TRUE(engine->BeginFirstPending(VRO::IntegTypeNormal));
    EXPECT_EQ(VDB::ConflictDeleteEdited, engine->GetItemConflictType(1));
    VCM::CString merge;
    ASSERT_TRUE(engine->GetMergeTempPath(1, merge));
    const std::string mergePath = Narrow(merge);
    EXPECT_NE(std::string::npos, mergePath.find("/tarnix-mrg"));
    struct stat st = {};
    // The merge file exists on disk as soon as its path has been handed out. It is empty, so
    // nothing in it can be taken for a resolution.
    ASSERT_EQ(0, ::stat(mergePath.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u) << "the user's resolution is private";
    EXPECT_EQ(0, st.st_size);
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, 0));
    EXPECT_TRUE(engine->HasConflicts());
    EXPECT_TRUE(WasShown(L"W0057"));
    EXPECT_TRUE(PendingFlag(2, VRO::INTEG_CHANGE_CONFLICTS));
    // Changeset 3 has no items and no conflict of its own. The run stops at 2 and must not flag
    // what comes after it.
    EXPECT_FALSE(PendingFlag(3, VRO::INTEG_CHANGE_CONFLICTS));
    EXPECT_EQ(1u, LastInteg());
    EXPECT_TRUE(LocalListed(m_nRoot, L"p.txt"));
    // Cleanup owns the temporary merge file: it stays through the run, so a user could fill it in,
    // and is removed here.
    engine->Cleanup();
    EXPECT_FALSE(Exists(mergePath));
}

// ---- folders, renames and moves ----

TEST_P(CIntegStateTest, FolderAddsAndDeletes)
{
    const unsigned int gone = Folder(m_nRoot, L"gone", L"gone");
    CWorkspaceBuilder builder(DB());
    // As for files, the server folder needs its new revision before the folder is added, so that
    // "fresh" is listed in the revision of change 2.
    builder.AddFolderRevision(VRW::WS_STREAM_PARENT, m_nRoot, 2);
    const unsigned int added = builder.AddFolder(VRW::WS_STREAM_PARENT, m_nRoot, L"fresh", 2);
    Change(2, {ItemIt(2, added, L"fresh"), ItemIt(4, gone, L"gone")});
    auto engine = Engine();
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, 0)) << ShownText();
    EXPECT_TRUE(LocalListed(m_nRoot, L"fresh", false, true));
    EXPECT_FALSE(LocalListed(m_nRoot, L"gone", false, true));
    // A deleted folder is kept in the parent's list of deleted subfolders, and the delete needs no
    // server revision in its item.
    EXPECT_TRUE(LocalListed(m_nRoot, L"gone", true, true));
    ExpectIntegrityClean(DB());
}

TEST_P(CIntegStateTest, AFolderDeleteOverPendingChangesBelowIsAConflict)
{
    const unsigned int folder = Folder(m_nRoot, L"keep", L"keep");
    FileAt(folder, L"keep/f.txt", L"f.txt", "f\n");
    {
        // The pending edit is on a file inside the folder, while the changeset names only the
        // folder. The conflict is found only by looking for pending changes below the deleted
        // path.
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"keep/f.txt");
        ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                      VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    Change(2, {ItemIt(4, folder, L"keep")});
    auto engine = Engine();
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, 0)) << ShownText();
    EXPECT_TRUE(engine->HasConflicts());
    EXPECT_TRUE(WasShown(L"W0341"));
    EXPECT_TRUE(PendingFlag(2, VRO::INTEG_CHANGE_CONFLICTS));
    EXPECT_TRUE(LocalListed(m_nRoot, L"keep", false, true));
}

TEST_P(CIntegStateTest, RenamesInOneFolderAndMovesAcrossTwo)
{
    const unsigned int other = Folder(m_nRoot, L"other", L"other");
    // Both revisions hold the same text, so the edit items carry nothing but the new path and the
    // test looks at the folder listings alone.
    const unsigned int renamed = ParentFile(L"r.txt", {"r\n", "r\n"});
    const unsigned int moved = ParentFile(L"m.txt", {"m\n", "m\n"});
    TIt rename = EditIt(renamed, L"r.txt", 1, 2);
    rename.m_strRename = L"r2.txt";
    TIt move = EditIt(moved, L"m.txt", 1, 2);
    // The folder part changes, so two listings have to be written: the root loses the name and the
    // other folder gains it. The rename above touches the root only.
    move.m_strRename = L"other/m.txt";
    Change(2, {rename, move});
    auto engine = Engine();
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, 0)) << ShownText();
    EXPECT_FALSE(LocalListed(m_nRoot, L"r.txt"));
    EXPECT_TRUE(LocalListed(m_nRoot, L"r2.txt"));
    EXPECT_FALSE(LocalListed(m_nRoot, L"m.txt"));
    EXPECT_TRUE(LocalListed(other, L"m.txt"));
    ExpectIntegrityClean(DB());
}

// ---- the driver ----

TEST_P(CIntegStateTest, OwnChangesBaseChangesetsAndOutOfDateValues)
{
    // An own edit: the Local revision exists already and is attributed to the changeset.
    const unsigned int own = ParentFile(L"own.txt", {"o1\n", "o2\n"});
    AddRev(own, VRW::WS_STREAM_LOCAL, 1, "o1\n", 0x10, 1);
    // The Local revision already names server revision 2 as integrated but belongs to no changeset
    // yet: its change reference is 0.
    AddRev(own, VRW::WS_STREAM_LOCAL, 2, "o2\n", 0x02, 2, 0);
    TIt edit = EditIt(own, L"own.txt", 1, 2);
    // This marks the item as the workspace's own. The engine has no new revision to make; it only
    // sets the change reference of Local 2.
    edit.m_nLocalNew = 2;
    // The server number 500 is below the 600 of the next changeset, so after both the workspace is
    // up to server change 600.
    Change(2, {edit}, {VRO::INTEG_CHANGE_NO_PREPROCESS}, 500);
    // A base changeset without items: the user folders of the whole server tree.
    const unsigned int sub = Folder(m_nRoot, L"sub", L"sub");
    const unsigned int inSub = FileAt(sub, L"sub/s.txt", L"s.txt", "s\n");
    Change(3, {}, {3}, 600);
    // Out of date up to server change 600: this workspace's lock marks.
    const VCM::CIdentity client = *DB().GetClientIdentity(nullptr);
    // Flag 0x40 is the out-of-date mark. The first row has nothing else, the second has 0x04
    // besides it.
    SeedLock(own, client, DB().GetWorkspaceIdentity(), 0x40);
    SeedLock(inSub, client, DB().GetWorkspaceIdentity(), 0x44);
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TClientLocksRecord> it(&DB().GetClientLocksTable(), 0, &txn);
        VDB::TClientLocksRecord row;
        for (bool more = it.GetFirst(&row, true); more; more = it.GetNext(&row, true))
        {
            // Property 0 holds the server change that made the file out of date. 550 lies below
            // the 600 reached at the end and 600 is equal to it; both must count as caught up.
            row.Props.SetProperty(0, row.FileID == own ? 550u : 600u);
            it.Update(&row);
        }
        it.Close();
        txn.Commit();
    }
    auto engine = Engine();
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, 0)) << ShownText();
    EXPECT_EQ(3u, LastInteg());
    VDB::TFileRevRecord rev;
    ASSERT_TRUE(Rev(own, VRW::WS_STREAM_LOCAL, 2, rev));
    EXPECT_EQ(2u, rev.ChangeRef);
    EXPECT_EQ(-1, MyFlags(own)) << "only out of date: the row goes";
    // 0x44 without 0x40 leaves 0x04, so this row stays while the one with only 0x40 is removed.
    EXPECT_EQ(0x04, MyFlags(inSub)) << "other flags stay";
    unsigned int listedRev = 0;
    for (auto& folder : Rows<VDB::TUserFolderRecord>(DB().GetUserFolderTable()))
        if (folder.FolderID == sub)
        {
            unsigned int id = 0, sync = 0;
            long time = 0;
            ASSERT_TRUE(folder.Files.FindItem(L"s.txt", id, listedRev, sync, time));
            // The user folder row and its file entry both carry the base changeset's reference, 3,
            // as their synchronised level.
            EXPECT_EQ(3u, sync);
            EXPECT_EQ(3u, folder.SyncLevel);
        }
    // The checks in the loop run only if a row for the folder exists. listedRev starts at 0, so
    // this one fails when the row was never written.
    EXPECT_NE(0u, listedRev);
}

// ---- the merge oracle ----

std::string Join(const std::vector<std::string>& lines, const char* eol)
{
    std::string text;
    // The last line gets a line end as well, so the merge tools never meet a file without a final
    // line end.
    for (const std::string& line : lines)
        text += line + eol;
    return text;
}

TEST_P(CIntegStateTest, StoredMergesEqualGitAndDiff3)
{
    // Without the two programs there is nothing to compare with, so the test is skipped and does
    // not fail.
    if (!DIFF::HaveProgram("git") || !DIFF::HaveProgram("diff3"))
        GTEST_SKIP() << "git or diff3 missing";
    CTempDir oracle;
    SetAutoMergeRight(true);
    // The seed is fixed but differs between the engines: each engine gets its own texts, the same
    // on every run.
    std::mt19937 rng(20261217u + static_cast<unsigned>(GetParam()));
    int n = 0;
    unsigned int ref = 1;
    for (const char* eol : {"\n", "\r\n", "utf16"})
        for (int round = 0; round < 4; ++round)
        {
            // The third entry is a tag and not a line end. Its texts use a plain line feed, and
            // only the type differs.
            const bool utf16 = std::string(eol) == "utf16";
            const char* lineEnd = utf16 ? "\n" : eol;
            // eol[1] tells the line ends apart: for "\n" it is the terminating zero, for "\r\n"
            // the line feed. The tag also has a second character, so it must be tested first.
            SCOPED_TRACE(std::string(utf16    ? "utf-16"
                                     : eol[1] ? "crlf"
                                              : "lf") +
                         " round " + std::to_string(round));
            std::vector<std::string> base, one, two;
            const int count = 30 + static_cast<int>(rng() % 30);
            // The line number and a random value make each line unique, so the tools cannot line
            // up equal lines differently.
            for (int i = 0; i < count; ++i)
                base.push_back("line " + std::to_string(i) + " of the common text " +
                               std::to_string(rng() % 100000));
            one = base;
            two = base;
            for (int region = 0; region * 8 + 3 < count; ++region)
                if (rng() % 2)
                    (region % 2 ? two : one)[region * 8 + 3] += region % 2 ? " two" : " one";
            const bool overlap = round == 3;
            if (overlap)
            {
                one[1] += " one";
                two[1] += " two";
            }
            // Revisions are stored in the type's storage form (UTF-8 for the UTF-16 type);
            // a type that keeps line ends stores and merges CR LF as it is.
            auto stored = [&](const std::vector<std::string>& lines)
            { return Join(lines, lineEnd); };
            const wchar_t* type = utf16         ? L"text/utf-16"
                                  : eol[1] != 0 ? L"text/x-keep"
                                                : L"text/x-merge";
            const std::wstring name = L"o" + std::to_wstring(++n) + L".txt";
            const unsigned int id = ParentFile(name.c_str(), {stored(base), stored(two)}, type);
            AddRev(id, VRW::WS_STREAM_LOCAL, 1, stored(base), 0x10, 1, 1, type);
            AddRev(id, VRW::WS_STREAM_LOCAL, 2, stored(one), 0x02, 0, 1, type);
            // An overlapping round leaves its changeset pending. Setting the last integrated
            // reference to it lets the next round's changeset be the first one in line.
            SetLastIntegChangeRef(ref);
            Change(++ref, {EditIt(id, name.c_str(), 1, 2)});
            auto engine = Engine();
            ASSERT_TRUE(engine->Start(VRO::IntegTypeAutoMerge, false, ref)) << ShownText();
            if (overlap)
            {
                EXPECT_TRUE(engine->HasConflicts());
                EXPECT_EQ(2u, Head(id, VRW::WS_STREAM_LOCAL)) << "nothing changed";
                continue;
            }
            ASSERT_FALSE(engine->HasConflicts()) << ShownText();
            const std::string a = oracle.WriteFile("mine", Join(one, lineEnd));
            const std::string o = oracle.WriteFile("base", Join(base, lineEnd));
            const std::string b = oracle.WriteFile("theirs", Join(two, lineEnd));
            const std::string gitOut = oracle.Sub("git.out");
            const std::string diff3Out = oracle.Sub("diff3.out");
            // Both programs take mine, base, theirs in this order. Exit code 0 means they found no
            // conflict either, so their output is a clean merge.
            ASSERT_EQ(0, DIFF::RunProgram({"git", "merge-file", "-p", a, o, b}, gitOut));
            ASSERT_EQ(0, DIFF::RunProgram({"diff3", "-m", a, o, b}, diff3Out));
            const std::string merged = Rebuilt(id, 3);
            // Compared byte for byte, line ends included, so the CR LF rounds also show that no
            // line end was converted.
            EXPECT_EQ(CTempDir::ReadFile(gitOut), merged);
            EXPECT_EQ(CTempDir::ReadFile(diff3Out), merged);
            ExpectLocalRevisionsRebuild(id);
        }
}

// Every test of the fixture runs once on each engine; GetParam tells which one.
INSTANTIATE_TEST_SUITE_P(Engines, CIntegStateTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

// The command-line merge's backup beside a working file of any name the workspace holds: the
// ".#<name>.<revision>" form while it fits an item and a file-system name, else cut with a
// checksum of the whole name, so that long names alike at the start keep backups apart.
TEST(CIntegStateBackup, EveryNameGetsABackupOfItsOwn)
{
    auto times = [](const std::string& unit, size_t n)
    {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += unit;
        return out;
    };
    // One character, but three bytes in UTF-8, so names built from it reach the byte limit of the
    // file system long before the character limit of an item.
    const std::string kana = "\xe3\x81\x82";
    // The prefix ".#" and ".2" add four characters. 123 x give 127 and stay plain, 124 give 128
    // and are cut. 82 kana give 246 + 4 = 250 bytes and stay plain; 84 give 256, over 255 bytes,
    // and are cut though they are only 88 characters. The two names of 125 characters differ at
    // the 121st, and the largest revision number adds ten digits.
    struct
    {
        std::string m_strName;
        unsigned int m_nRevision;
        bool m_bPlain; // the backup is ".#<name>.<revision>"
    } cases[] = {
        {"a", 2, true},
        {times("x", 123), 2, true},
        {times("x", 124), 2, false},
        {times("x", 120) + "1.txt", 7, false},
        {times("x", 120) + "2.txt", 7, false},
        {times("x", 127), 4294967295u, false},
        {times(kana, 82), 1, true},
        {times(kana, 84), 1, false},
        {times(kana, 85), 1, false},
    };
    CTempDir dir;
    std::set<std::string> backups;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_strName.size());
        const std::string path = dir.WriteFile(c.m_strName, "mine " + c.m_strName);
        const VCM::CString wide(path.c_str(), wxConvUTF8);
        ASSERT_TRUE(CIntegState::CreateCmdLineTempFile(wide, c.m_nRevision));
        // The name is worked out here from the leaf alone, while the backup was created from the
        // full path. Reading the file under this name below shows that both agree.
        const VCM::CString leaf = CIntegState::CmdLineBackupName(
            VCM::CString(c.m_strName.c_str(), wxConvUTF8), c.m_nRevision);
        const std::string name(leaf.utf8_str().data());
        EXPECT_EQ(c.m_bPlain, ".#" + c.m_strName + "." + std::to_string(c.m_nRevision) == name);
        // Two separate limits: this one counts characters, the next one the bytes of the UTF-8
        // name.
        EXPECT_LE(leaf.length(), VCM::CFilePath::kMaxItemChars);
        EXPECT_LE(name.size(), 255u);
        VCM::CFilePath parsed;
        EXPECT_TRUE(parsed.Parse(VCM::CString((dir.Path() + "/" + name).c_str(), wxConvUTF8)));
        EXPECT_EQ("mine " + c.m_strName, CTempDir::ReadFile(dir.Sub(name)));
        // The set gathers the backup names of all cases, so a cut name that equals an earlier one
        // is found, above all for the two long names with the same revision.
        EXPECT_TRUE(backups.insert(name).second) << "two names share " << name;
        // A second backup of the same revision never overwrites the first.
        dir.WriteFile(c.m_strName, "changed");
        // The working file has changed by now. Refusing the second backup keeps the text the user
        // had before the first merge.
        EXPECT_FALSE(CIntegState::CreateCmdLineTempFile(wide, c.m_nRevision));
        EXPECT_EQ("mine " + c.m_strName, CTempDir::ReadFile(dir.Sub(name)));
    }
}

} // namespace

} // namespace TARNIX::TEST
