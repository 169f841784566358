// The merge integration on real workspaces, both engines: merge changesets with their merge
// data applied to the database and the disk (adds, deletes, folders, edits by every content
// rule, with and without the automatic-merge right), conflicts that roll the whole changeset
// back, the resolve pass, path safety, the unshelve ownership list, and the merge oracle: the
// disk after a clean automatic merge equals what git merge-file and diff3 make of the same texts.

#include "VROIntegFixture.h"
#include "common/TestUnwritableFolder.h"

#include "common/TestTempDir.h"
#include "vcm/VCMDiffTestUtil.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHWriteStream.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROIntegStateMerge.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWPendingChangesProxy.h"
#include "vrw/VRWWorkspace.h"

#include <openssl/sha.h>

#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>

namespace TARNIX::TEST
{

namespace
{

using VRO::CIntegStateMerge;

// An engine whose protected steps the tests reach.
class CMergeEngine : public CIntegStateMerge
{
public:
    using CIntegStateMerge::CIntegStateMerge;
};

// The fixture of the merge tests, run once for each engine named at the end. AddMerge writes a
// pending merge changeset straight into the tables, TwoRevisionFile or the fixture's File makes
// the workspace state it meets, and Engine gives the object whose Start or resolve pass is then
// checked against disk, pending list and local changeset.
class CMergeTest : public CIntegFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the two steps after it write into the database and
        // workspace it makes.
        CIntegFixture::SetUp();
        // Merged text is compared byte for byte: these types write no byte-order mark.
        AddTypes({{L"text/x-merge", L"ud", L""},
                  {L"text/utf-16", L"Ud", L""},
                  {L"text/x-marked", L"u", L""}});
        // The counter m_nNextRef starts at the same 1 and is raised before use, so the first
        // changeset of AddMerge gets RefNo 2 and lies above this mark. Keep the two numbers in
        // step when either changes.
        SetLastIntegChangeRef(1);
    }

    // One item of a merge changeset with its merge data.
    struct TMergeItem
    {
        // The numbers used here are 0 for an added file, 1 for an edit, 2 for an added folder, 3
        // for a deleted file and 4 for a deleted folder. The same numbers come back in the local
        // changeset, where the tests compare them.
        unsigned short m_nType = 1;
        // Stays 0 for adds, which have no controlled file or folder yet. For a folder delete it
        // holds the folder's ID.
        unsigned int m_nFileID = 0;
        std::wstring m_strPath;
        std::wstring m_strType;               // empty: none
        // Both text pointers are borrowed: the item stores only the address, so the string must
        // live until AddMerge has returned. Null means that the slot is not written at all, which
        // is different from an empty text.
        const std::string* m_pNew = nullptr;  // slot 1
        const std::string* m_pBase = nullptr; // slot 2; its digest is property 5
        // Revision 1 is given here by tests whose parent stream really stores the merge base. With
        // 0 the engine is told of no such revision and has only the digest and text of slot 2 to
        // go by.
        unsigned int m_nLocalBase = 0;        // property 3
        std::wstring m_strRename;
    };
    // A merge changeset (property 5 and the flags) of stream 1; its RefNo.
    unsigned int AddMerge(const wchar_t* changeID, const std::vector<TMergeItem>& items,
                          const std::vector<unsigned short>& flags = {}, unsigned int shelveset = 0)
    {
        // Raised before use, so each call gives a new RefNo and later changesets have higher ones.
        // Tests that call Start with 0 rely on that order.
        const unsigned int ref = ++m_nNextRef;
        // Changeset row, item rows and merge data go in under one transaction, so an engine sees
        // the whole changeset or none of it.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID = changeID;
        change.RefNo = ref;
        change.StreamID = VRW::WS_STREAM_PARENT;
        // Items are numbered from 1 below, so this equals the number of the last item. A changeset
        // of three items stores 3 and has rows 1, 2 and 3.
        change.NextItem = static_cast<unsigned int>(items.size());
        change.Description = L"merged";
        change.Props.SetProperty(VRO::INTEG_CHANGE_MERGE, true);
        for (unsigned short flag : flags)
            change.Props.SetProperty(flag, true);
        // A zero shelveset leaves the property out instead of storing 0, so a plain merge carries
        // no trace of a shelveset.
        if (shelveset)
            change.Props.SetProperty(VRO::INTEG_CHANGE_SHELVESET_ID, shelveset);
        // The row is added before the items because they take their ChangeID from change.ID. The
        // number is not set here, so it is there to read only once Add has run.
        changes.Add(&change);
        VDB::CIterator<VDB::TChangeItemRecord> rows(&DB().GetChangeItemTable(), 0, &txn);
        unsigned int number = 0;
        for (const TMergeItem& item : items)
        {
            VDB::TChangeItemRecord row;
            row.ChangeID = change.ID;
            row.Item = ++number;
            row.Type = item.m_nType;
            row.FileID = item.m_nFileID;
            // Each item is put under the root folder, also one such as sub/n.txt, whose folder may
            // not exist before the merge runs. The path alone tells where such an item really
            // belongs.
            row.FolderID = m_nRoot;
            row.Path = WSPath(item.m_strPath.c_str());
            if (!item.m_strRename.empty())
                row.RenamePath = WSPath(item.m_strRename.c_str());
            row.MIMEType = item.m_strType;
            row.SetLocalBaseRevision(item.m_nLocalBase);
            // A fixed number that serves each item alike. No revision 7 is stored by these
            // helpers, so no test may expect to find one.
            row.SetLocalNewRevision(7);
            // Without a base text the digest stays unset, as for adds and deletes. The digest is
            // taken over the very bytes written to slot 2, so the two agree by construction.
            if (item.m_pBase)
            {
                unsigned char digest[20];
                SHA1(reinterpret_cast<const unsigned char*>(item.m_pBase->data()),
                     item.m_pBase->size(), digest);
                row.SetMergeBaseHash(digest);
            }
            // The item row is in the table before its streams are opened, because the streams are
            // asked for by that row.
            rows.Add(&row);
            // The flag picks the slot: false writes the new content to slot 1, true the merge base
            // to slot 2. An edit runs through both, an add through the first only, a delete
            // through neither.
            for (const auto& [second, bytes] :
                 {std::make_pair(false, item.m_pNew), std::make_pair(true, item.m_pBase)})
            {
                if (!bytes)
                    continue;
                std::unique_ptr<VFH::CWriteStream> out(DB().GetWriteMergeStream(row, second, &txn));
                EXPECT_TRUE(out);
                out->Write(bytes->data(), bytes->size());
                // Closed inside the loop, so the data is complete before the transaction commits
                // further down.
                out->Close();
            }
        }
        // Both iterators work under the transaction and are closed before it commits. Keep this
        // order when adding another table.
        changes.Close();
        rows.Close();
        txn.Commit();
        return ref;
    }
    // Makes an edit that points at the two texts of the caller instead of copying them. A
    // temporary may be passed only if the item is used in the same full expression, as with a call
    // nested in AddMerge.
    static TMergeItem Edit(unsigned int file, const wchar_t* path, const std::string& base,
                           const std::string& incoming, unsigned int localBase = 0)
    {
        TMergeItem item;
        item.m_nType = 1;
        item.m_nFileID = file;
        item.m_strPath = path;
        item.m_pBase = &base;
        item.m_pNew = &incoming;
        item.m_nLocalBase = localBase;
        return item;
    }
    // An add has no file ID and no base text. The content is borrowed like that of Edit; the type
    // goes into the item row and decides how the new file is treated.
    static TMergeItem Add(const wchar_t* path, const std::string& content,
                          const wchar_t* type = L"text/x-merge")
    {
        TMergeItem item;
        item.m_nType = 0;
        item.m_strPath = path;
        item.m_strType = type;
        item.m_pNew = &content;
        return item;
    }
    // For items without texts: folder adds and deletes of files or folders. Both slots stay null,
    // so AddMerge writes neither merge data nor a base digest.
    static TMergeItem Simple(unsigned short itemType, unsigned int id, const wchar_t* path)
    {
        TMergeItem item;
        item.m_nType = itemType;
        item.m_nFileID = id;
        item.m_strPath = path;
        return item;
    }

    // A controlled file whose parent stream holds revision 1 (base) and the head revision 2
    // (head), both full texts with their digests; the disk holds diskForm (the head).
    unsigned int TwoRevisionFile(const wchar_t* name, const std::string& base,
                                 const std::string& head, const std::string& diskForm,
                                 const wchar_t* type = L"text/x-merge")
    {
        CWorkspaceBuilder builder(DB());
        // The builder makes the file with its revision 1, which the loop below then fills in. The
        // lookup that follows is expected to find that row.
        const unsigned int id = builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, name, type);
        {
            VDB::CTransaction txn(DB().GetDB(), 60000);
            VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
            VDB::TFileRevRecord rev;
            rev.ID = id;
            rev.StreamID = VRW::WS_STREAM_PARENT;
            rev.Revision = 1;
            EXPECT_TRUE(revs.GetEqual(&rev, true));
            // One record serves both rounds. Revision 1 updates the row just found; for revision 2
            // the remaining fields are carried over from it and a second row is added. Reversing
            // the order would lose that starting point.
            for (unsigned int revision : {1u, 2u})
            {
                const std::string& text = revision == 1 ? base : head;
                rev.Revision = revision;
                rev.Options = 0x02;
                rev.ChangeRef = revision;
                // The digest covers the stored text, not the disk form. The two differ where the
                // workspace uses other line ends or UTF-16, so diskForm must not be hashed here.
                SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), rev.RevHash);
                if (revision == 1)
                    revs.Update(&rev);
                else
                    revs.Add(&rev);
                // The stream is opened with the row as it now stands, so revision and options must
                // be set before this line.
                std::unique_ptr<VFH::CWriteStream> out(
                    DB().GetWriteFileStream(rev, false, false, &txn));
                out->Write(text.data(), text.size());
                out->Close();
            }
            VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
            VDB::TFileRecord file;
            file.ID = id;
            EXPECT_TRUE(files.GetEqual(&file, true));
            // The builder left the file at one revision. Without this update the parent stream's
            // head would not be revision 2, although its row and content exist.
            file.HeadRevisions[0] = 2;
            files.Update(&file);
            revs.Close();
            files.Close();
            txn.Commit();
        }
        // The time is set after the write, since writing moves it, and the same kSyncTime goes
        // into the user's file row. With equal times the file counts as unchanged since the last
        // sync.
        m_tRoots.WriteFile("ws/" + Narrow(name), diskForm);
        SetTime(name, kSyncTime);
        ::chmod(Disk(name).c_str(), 0444);
        // Says that the workspace has revision 2. A merge whose base is revision 1 therefore finds
        // the workspace ahead of it and must merge instead of taking the new text over.
        builder.AddUserFile(m_nRoot, name, id, 2, 0, kSyncTime);
        return id;
    }
    // A controlled file with one revision of the type (File() of the fixture with a disk form).
    unsigned int OneRevisionFile(const wchar_t* name, const std::string& stored,
                                 const std::string& diskForm, const wchar_t* type)
    {
        // File stores the text and puts it on disk as it is; the second step replaces only the
        // disk side, with the sync time kept. So a CRLF or UTF-16 form on disk does not look like
        // a user's edit.
        const unsigned int id = File(name, stored, type);
        Rewrite(name, diskForm, kSyncTime);
        return id;
    }

    // Each call makes a fresh engine on the same connection and workspace. Nothing of an earlier
    // run is carried over except what it left in the database and on disk.
    std::unique_ptr<CMergeEngine> Engine(bool newChangeset = false)
    {
        return std::make_unique<CMergeEngine>(m_pConnection.GetObject(), m_oWorkspace, newChangeset,
                                              VCM::CString());
    }
    // Grants or takes away the automatic-merge right (access bit 0x100).
    void SetAutoMergeRight(bool granted)
    {
        // The whole access value is replaced, so any other right the row had is gone as well. The
        // record is a copy that counts only after UpdateRec.
        VDB::TUserReposRecord row = m_pReposView->GetRecord();
        row.Access = granted ? 0x100 : 0;
        m_pReposView->UpdateRec(row);
    }
    const VDB::TChangeItemRecord* LocalItemOf(const wchar_t* name)
    {
        // The rows are kept in a member because the result points into them. The next call
        // replaces them, so use a returned pointer before asking again. Null means that no local
        // item has this last path part.
        m_aItems = Items();
        // Matching is by the original path, not the rename: a file moved from x.txt to moved.txt
        // is still found as x.txt. Only the last part is compared, so names must be unique across
        // folders within a test.
        for (const auto& item : m_aItems)
            if (std::wstring(item.Path.GetLastItemText()) == name)
                return &item;
        return nullptr;
    }

    // Path and digest of every disk entry of a snapshot.
    static std::map<std::string, std::string>
    Digests(const std::map<std::string, TDiskEntry>& entries)
    {
        // Leaves out the rest of each entry, so two snapshots are equal when the same paths hold
        // the same content.
        std::map<std::string, std::string> digests;
        for (const auto& [path, entry] : entries)
            digests[path] = entry.m_strDigest;
        return digests;
    }

    unsigned int m_nNextRef = 1; // RefNo of the last merge changeset made
};

TEST_P(CMergeTest, AddsDeletesAndFoldersAreAppliedAndRecorded)
{
    const unsigned int deleted = File(L"d.txt", "gone\n");
    const unsigned int folder = Folder(m_nRoot, L"old", L"old");
    const std::string added = "a new file\nof two lines\n";
    // The length is given because the text has a zero byte in the middle, at which a plain literal
    // would end. The six bytes are ff, fe, 00, a blank, r and a, so a text conversion of any kind
    // would show.
    const std::string raw("\xff\xfe\x00 raw", 6);
    // The order matters for the first two items: folder sub has to exist before the file in it is
    // added. The last two deletes name unknown IDs and paths; they must pass without a conflict,
    // as there is nothing left to delete.
    const unsigned int ref =
        AddMerge(L"merge/1", {Simple(2, 0, L"sub"), Add(L"sub/n.txt", added),
                              Add(L"r.bin", raw, L"application/octet-stream"),
                              Simple(3, deleted, L"d.txt"), Simple(4, folder, L"old"),
                              Simple(3, 999, L"nowhere/x.txt"), Simple(4, 998, L"nofolder")});
    auto engine = Engine();
    ForgetShown();
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, 0)) << ShownText();
    EXPECT_FALSE(engine->HasConflicts());
    EXPECT_TRUE(WasShown(L"I0018")) << ShownText();
    EXPECT_EQ(added, Content(L"sub/n.txt"));
    EXPECT_EQ(raw, Content(L"r.bin"));
    EXPECT_FALSE(Exists(Disk(L"d.txt")));
    EXPECT_FALSE(Exists(Disk(L"old")));
    EXPECT_FALSE(HasPending(ref)) << "a committed merge changeset leaves the pending list";
    EXPECT_TRUE(PendingItemRows().empty());
    // The adds and deletes must also be found as items of the user's local changeset, because a
    // merge changes the workspace and leaves the submit to the user.
    ASSERT_NE(nullptr, LocalItemOf(L"n.txt"));
    EXPECT_EQ(0, LocalItemOf(L"n.txt")->Type);
    ASSERT_NE(nullptr, LocalItemOf(L"d.txt"));
    EXPECT_EQ(3, LocalItemOf(L"d.txt")->Type);
    ExpectClean();
}

// A merge changeset as the pending-changes proxy writes it: an edit measured against the
// workspace's revision and an add, brought in by Start.
TEST_P(CMergeTest, ChangesetsOfThePendingChangesProxy)
{
    const std::string base = "kept line\nold line\n";
    const std::string incoming = "kept line\nnew line\n";
    const std::string added = "brand new\n";
    const unsigned int id = File(L"p.txt", base, L"text/x-merge");
    {
        // The revision stands alone: no submitted changeset made it.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        // The row is read in full, changed in one field and written back, so the digest and
        // content of the revision stay as File made them.
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = id;
        rev.StreamID = VRW::WS_STREAM_PARENT;
        rev.Revision = 1;
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        rev.ChangeRef = 0;
        revs.Update(&rev);
        revs.Close();
        txn.Commit();
    }
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        auto pending = Workspace().GetPendingChangesProxy(&txn);
        ASSERT_TRUE(pending.IsOk());
        // The proxy returns 0 for success here. Begin and end calls are paired: each file's stream
        // is written between its own Begin and End, and EndChanges comes after the last file.
        ASSERT_EQ(0u, pending->BeginChanges(L"pending/1", L"from elsewhere"));
        unsigned int file = id;
        VCM::CFilePath path = WSPath(L"p.txt");
        // Sha gives the raw digest bytes in a string, not hex text, so they can be passed on
        // through a cast. The named variable keeps them alive during the call.
        const std::string baseDigest = Sha(base);
        VFH::CWriteStream* out =
            pending->BeginFileEdit(file, path, L"text/x-merge", 1, VCM::CFilePath(),
                                   reinterpret_cast<const unsigned char*>(baseDigest.data()));
        ASSERT_NE(nullptr, out);
        out->Write(incoming.data(), incoming.size());
        const std::string newDigest = Sha(incoming);
        ASSERT_EQ(0u,
                  pending->EndFileEdit(reinterpret_cast<const unsigned char*>(newDigest.data())));
        out = pending->BeginFileAdd(WSPath(L"q.txt"), L"text/x-merge");
        ASSERT_NE(nullptr, out);
        out->Write(added.data(), added.size());
        const std::string addDigest = Sha(added);
        ASSERT_EQ(0u,
                  pending->EndFileAdd(reinterpret_cast<const unsigned char*>(addDigest.data())));
        pending->EndChanges();
        // The proxy works under the transaction, so its last reference is dropped before the
        // commit. Swapping the two lines would leave it holding a transaction that has ended.
        pending = VCM::TObjectInvokeRef<VRW::CPendingChangesProxy>();
        txn.Commit();
    }
    // True asks for a local changeset of its own. The check of GetNewChangesetID at the end
    // depends on it.
    auto engine = Engine(true);
    ForgetShown();
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, 0)) << ShownText();
    EXPECT_FALSE(engine->HasConflicts());
    EXPECT_EQ(incoming, Content(L"p.txt"));
    EXPECT_EQ(added, Content(L"q.txt"));
    EXPECT_TRUE(PendingRows().empty());
    EXPECT_FALSE(engine->GetNewChangesetID().IsEmpty()) << "recorded in a new local changeset";
    ExpectClean();
}

// Start returns false when there was nothing it could take: no integration type, an empty list, or
// only changesets without the merge property. A RefNo that does not exist gives true, as with work
// already done, while one that exists but is no merge gives false.
TEST_P(CMergeTest, StartChoosesItsChangeset)
{
    auto engine = Engine();
    EXPECT_FALSE(engine->Start(VRO::IntegTypeNone, false, 0));
    EXPECT_FALSE(engine->Start(VRO::IntegTypeNormal, false, 0)) << "nothing pending";
    EXPECT_TRUE(engine->Start(VRO::IntegTypeNormal, false, 77)) << "no such changeset";
    AddPending(L"plain", 30, {});
    EXPECT_FALSE(engine->Start(VRO::IntegTypeNormal, false, 30)) << "not a merge changeset";
    // The unshelve flag alone does not make a merge changeset. With 30 and 31 both pending, a
    // Start that may choose freely still finds nothing and must leave both where they are.
    AddPending(L"unshelve only", 31, {}, {VRO::INTEG_CHANGE_UNSHELVE});
    EXPECT_FALSE(engine->Start(VRO::IntegTypeNormal, false, 0));
    EXPECT_TRUE(HasPending(30));
    EXPECT_TRUE(HasPending(31));

    // An engine without a workspace must report an error and return false instead of using the
    // empty reference.
    auto orphan = std::make_unique<CMergeEngine>(
        m_pConnection.GetObject(), VCM::TObjectRef<VRW::CWorkspace>(), false, VCM::CString());
    ForgetShown();
    EXPECT_FALSE(orphan->Start(VRO::IntegTypeNormal, false, 0));
    EXPECT_TRUE(WasShown(L"E0131"));
    m_bCheckIntegrity = false;
}

TEST_P(CMergeTest, AConflictRollsTheWholeChangesetBack)
{
    // Both sides change line two of the same base, so no automatic merge can settle it, even with
    // the right granted. The stored revision holds the user's text, not the base.
    const std::string base = "one\ntwo\nthree\n";
    const std::string mine = "one\nTWO mine\nthree\n";
    const std::string theirs = "one\nTWO theirs\nthree\n";
    const unsigned int id = File(L"e.txt", mine);
    const unsigned int doomed = File(L"doomed.txt", "stays\n");
    // By the time the edit conflicts, new.txt has been reached already, so the test sees whether
    // finished steps are undone. The delete behind it shows that later items leave no trace
    // either.
    const std::string added = "added\n";
    // An add before the conflicting edit and a delete after it.
    const unsigned int ref =
        AddMerge(L"merge/c", {Add(L"new.txt", added), Edit(id, L"e.txt", base, theirs),
                              Simple(3, doomed, L"doomed.txt")});
    const auto before = DiskSnapshot();
    SetAutoMergeRight(true);
    auto engine = Engine();
    ForgetShown();
    // A conflict is not a failure: Start returns true, and HasConflicts tells that nothing was
    // applied. Callers have to ask both.
    ASSERT_TRUE(engine->Start(VRO::IntegTypeAutoMerge, false, 0));
    EXPECT_TRUE(engine->HasConflicts()) << ShownText();
    EXPECT_TRUE(WasShown(L"W0018"));
    EXPECT_EQ(Digests(before), Digests(DiskSnapshot())) << "the disk is as before";
    EXPECT_TRUE(HasPending(ref));
    EXPECT_TRUE(PendingFlag(ref, VRO::INTEG_CHANGE_CONFLICTS));
    // The rows for the add, the edit and the delete must all still be there, so that a later
    // resolve pass can start from the complete changeset.
    EXPECT_EQ(3u, PendingItemRows().size()) << "items and merge data stay";
    EXPECT_TRUE(Items().empty());
    ForgetShown();
    engine->Finalise();
    EXPECT_FALSE(WasShown(L"I0015"));
    m_bCheckIntegrity = false; // the pending add names no file yet
    ExpectDiskMatchesListings();
}

// The content rules of a file edit without pre-processing: what is on disk after Start, and
// whether the changeset was left with conflicts.
TEST_P(CMergeTest, EditRules)
{
    const std::string base = "alpha line one\nbeta line two\ngamma line three\ndelta four\n"
                             "epsilon five\nzeta six\neta seven\ntheta eight\niota nine\n"
                             "kappa ten\nlambda eleven\nmu twelve\n";
    auto replace = [&](const std::string& text, const std::string& from, const std::string& to)
    {
        // The searched text must occur: with no match, find gives npos and replace throws, so a
        // mistyped sample ends the test instead of comparing unchanged texts.
        std::string out = text;
        out.replace(out.find(from), from.size(), to);
        return out;
    };
    // The head changes line two and the incoming text line eleven, eight untouched lines apart, so
    // a clean merge holds both changes. The overlap text changes line two as well and collides
    // with the head.
    const std::string headText = replace(base, "beta line two", "BETA changed here");
    const std::string newText = replace(base, "lambda eleven", "LAMBDA changed there");
    const std::string overlap = replace(base, "beta line two", "BETA changed elsewhere");
    const std::string merged = replace(headText, "lambda eleven", "LAMBDA changed there");
    struct TCase
    {
        const char* m_pName;
        bool m_bAtBase;    // the workspace still holds the merge base
        bool m_bBaseKnown; // rule C rather than D
        VRO::TIntegType m_eType;
        bool m_bRight; // access bit 0x100
        const std::string* m_pIncoming;
        const wchar_t* m_pFileType;
        bool m_bConflict;
        const std::string* m_pExpected; // null: the head stays
    };
    // At the merge base the new text is taken over for text and binary alike, without the right.
    // Away from it a clean result needs three things together: the automatic type, access bit
    // 0x100 and a text type. Each of the later rows takes one away, or makes the lines collide,
    // and expects a conflict.
    const TCase cases[] = {
        {"B text", true, false, VRO::IntegTypeNormal, false, &newText, L"text/x-merge", false,
         &newText},
        {"B binary", true, false, VRO::IntegTypeNormal, false, &newText,
         L"application/octet-stream", false, &newText},
        {"C clean", false, true, VRO::IntegTypeAutoMerge, true, &newText, L"text/x-merge", false,
         &merged},
        {"D clean", false, false, VRO::IntegTypeAutoMerge, true, &newText, L"text/x-merge", false,
         &merged},
        {"C overlap", false, true, VRO::IntegTypeAutoMerge, true, &overlap, L"text/x-merge", true,
         nullptr},
        {"D overlap", false, false, VRO::IntegTypeAutoMerge, true, &overlap, L"text/x-merge", true,
         nullptr},
        {"type 1", false, true, VRO::IntegTypeNormal, true, &newText, L"text/x-merge", true,
         nullptr},
        {"no right", false, false, VRO::IntegTypeAutoMerge, false, &newText, L"text/x-merge", true,
         nullptr},
        {"binary C", false, true, VRO::IntegTypeAutoMerge, true, &newText,
         L"application/octet-stream", true, nullptr},
        {"binary D", false, false, VRO::IntegTypeAutoMerge, true, &newText,
         L"application/octet-stream", true, nullptr},
    };
    int n = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        const std::wstring name = L"f" + std::to_wstring(++n) + L".dat";
        // A workspace at the base holds the same text as slot 2, so its digest matches that of the
        // item. Otherwise it holds the text with line two changed.
        const std::string& head = c.m_bAtBase ? base : headText;
        // For a known base both revisions are stored and the item names local revision 1. For the
        // others only the head is stored, and the base text can come from the merge data alone.
        const unsigned int id = c.m_bBaseKnown
                                    ? TwoRevisionFile(name.c_str(), base, head, head, c.m_pFileType)
                                    : File(name.c_str(), head, c.m_pFileType);
        SetAutoMergeRight(c.m_bRight);
        const std::wstring changeID = L"merge/" + name;
        // The RefNo is passed to Start below because conflicting changesets of earlier rows stay
        // pending; a free choice could pick one of those again.
        const unsigned int ref =
            AddMerge(changeID.c_str(),
                     {Edit(id, name.c_str(), base, *c.m_pIncoming, c.m_bBaseKnown ? 1 : 0)});
        auto engine = Engine();
        ForgetShown();
        ASSERT_TRUE(engine->Start(c.m_eType, false, ref));
        EXPECT_EQ(c.m_bConflict, engine->HasConflicts());
        EXPECT_EQ(c.m_bConflict, HasPending(ref));
        EXPECT_EQ(c.m_pExpected ? *c.m_pExpected : head, Content(name.c_str()));
        const VDB::TChangeItemRecord* item = LocalItemOf(name.c_str());
        // The check runs both ways: a clean edit must leave a local item of type 1, and a conflict
        // must leave none.
        EXPECT_EQ(!c.m_bConflict, item != nullptr && item->Type == 1) << "checked out";
        for (const auto& shown : m_pConnection->m_aMessages)
            EXPECT_NE(CTestConnectionProxy::SHOWN_ERROR, shown.m_eShown)
                << Narrow(VCM::CString(shown.m_strText.c_str()));
    }
    m_bCheckIntegrity = false; // conflicting changesets stay pending
}

// What a merge or an unshelve writes takes the file's place with the file's mode: its execute
// and group/other bits stay, and it is writable as the check-out the merge makes asks.
TEST_P(CMergeTest, AMergedFileKeepsItsMode)
{
    const std::string base = "alpha one\nbeta two\ngamma three\ndelta four\nepsilon five\n"
                             "zeta six\neta seven\ntheta eight\niota nine\nkappa ten\n";
    const auto replace = [](std::string text, const std::string& from, const std::string& to)
    { return text.replace(text.find(from), from.size(), to); };
    const std::string headText = replace(base, "beta two", "BETA here");
    const std::string newText = replace(base, "kappa ten", "KAPPA there");
    const std::string merged = replace(headText, "kappa ten", "KAPPA there");
    SetAutoMergeRight(true);
    int n = 0;
    // Two sources, two ways of writing and four modes make sixteen files. Each has its own name
    // and changeset, so the cases do not disturb one another.
    for (const bool unshelve : {false, true})
        for (const bool atBase : {true, false}) // the new content taken over, or merged
            for (const unsigned int mode : {0755u, 0644u, 0444u, 0640u})
            {
                // The mode is printed in decimal: a failure for 0755 shows 493, and one for 0444
                // shows 292.
                SCOPED_TRACE(std::string(unshelve ? "unshelved, " : "") +
                             (atBase ? "taken over " : "merged ") + std::to_string(mode));
                const std::wstring name = L"x" + std::to_wstring(++n) + L".dat";
                const std::string& head = atBase ? base : headText;
                const unsigned int id =
                    TwoRevisionFile(name.c_str(), base, head, head, L"text/x-merge");
                // The helper left the file at 0444, so the mode under test is set after it and
                // before the engine reads the file.
                ASSERT_EQ(0, ::chmod(Disk(name.c_str()).c_str(), mode));
                const std::wstring changeID = L"mode/" + name;
                const unsigned int ref =
                    AddMerge(changeID.c_str(), {Edit(id, name.c_str(), base, newText, 1)},
                             unshelve ? std::vector<unsigned short>{VRO::INTEG_CHANGE_UNSHELVE}
                                      : std::vector<unsigned short>{},
                             unshelve ? 100u + n : 0u);
                auto engine = Engine();
                ASSERT_TRUE(engine->Start(VRO::IntegTypeAutoMerge, false, ref));
                EXPECT_FALSE(engine->HasConflicts());
                EXPECT_EQ(atBase ? newText : merged, Content(name.c_str()));
                struct stat st = {};
                ASSERT_EQ(0, ::stat(Disk(name.c_str()).c_str(), &st));
                // Owner and group write bits are added and the rest must be as before: 0755
                // becomes 0775, 0444 and 0644 both become 0664, and 0640 becomes 0660. The mask
                // 07777 takes in the set-ID and sticky bits but drops the file type.
                EXPECT_EQ(mode | S_IWUSR | S_IWGRP, st.st_mode & 07777u);
            }
}

// The text written takes the mark its type gives, and keeps one the workspace's side had:
// the new content taken over (rule B) and merged with the base known (C) and not (D), with
// the mark on no side, on every side, brought by the change, taken away by it, and on the
// workspace's side alone; in a type that gives a mark and in one that disables marks.
TEST_P(CMergeTest, WrittenTextsKeepTheMarkOfTheirSides)
{
    SetAutoMergeRight(true);
    const std::string mark = "\xEF\xBB\xBF";
    std::string base;
    for (int i = 0; i < 12; ++i)
        base += "line " + std::to_string(i) + "\n";
    auto replace = [](std::string text, const std::string& from, const std::string& to)
    { return text.replace(text.find(from), from.size(), to); };
    const std::string head = replace(base, "line 1\n", "line 1 here\n");
    const std::string incoming = replace(base, "line 10\n", "line 10 there\n");
    const std::string merged = replace(head, "line 10\n", "line 10 there\n");
    const wchar_t* const marks = L"text/x-marked";
    const wchar_t* const none = L"text/x-merge";
    const struct
    {
        const char* m_pName;
        const wchar_t* m_pType;
        char m_cRule;
        bool m_bBase, m_bHead, m_bIncoming; // the sides with a mark
        // Under the type that gives a mark each case ends with one, even where the change took it
        // away. Under the other type the sides decide: with the base known, a mark on base and
        // head but not in the new text counts as removed, while a mark on the head alone under
        // rule D stays.
        bool m_bWritten;                    // the file written with one
    } cases[] = {
        {"B none", marks, 'B', false, false, false, true},
        {"B all", marks, 'B', true, true, true, true},
        {"C none", marks, 'C', false, false, false, true},
        {"C taken away", marks, 'C', true, true, false, true},
        {"D none", marks, 'D', false, false, false, true},
        {"B none, no marks", none, 'B', false, false, false, false},
        {"B brought, no marks", none, 'B', false, false, true, true},
        {"C none, no marks", none, 'C', false, false, false, false},
        {"C all, no marks", none, 'C', true, true, true, true},
        {"C brought, no marks", none, 'C', false, false, true, true},
        {"C taken away, no marks", none, 'C', true, true, false, false},
        {"D none, no marks", none, 'D', false, false, false, false},
        {"D head only, no marks", none, 'D', false, true, false, true},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        const auto marked = [&](bool on, const std::string& text)
        { return (on ? mark : "") + text; };
        const std::wstring name = L"m" + std::to_wstring(++n) + L".txt";
        // The workspace's revision is stored without a mark; its file may have one.
        const std::string headForm = c.m_cRule == 'B' ? base : head;
        const unsigned int id = c.m_cRule == 'C'
                                    ? TwoRevisionFile(name.c_str(), marked(c.m_bBase, base),
                                                      headForm, headForm, c.m_pType)
                                    : File(name.c_str(), headForm, c.m_pType);
        if (c.m_bHead)
        {
            const std::string disk = Disk(name.c_str());
            struct stat before = {};
            // The times are read before the rewrite so that they can be put back after it. The
            // added mark must look like part of the synced file, not like an edit by the user.
            ASSERT_EQ(0, ::stat(disk.c_str(), &before));
            std::ofstream(disk, std::ios::binary | std::ios::trunc) << marked(true, headForm);
            // The stream above is a temporary, closed at the end of its own statement, so no later
            // flush can move the time again once it is restored here.
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(0, ::utimensat(AT_FDCWD, disk.c_str(), times, 0));
        }
        const std::wstring changeID = L"merge/" + name;
        // The marked texts are temporaries to which the item only points. They live until this
        // whole statement ends, which is after AddMerge has written them; building the item in a
        // statement of its own would leave dangling pointers.
        const unsigned int ref = AddMerge(
            changeID.c_str(), {Edit(id, name.c_str(), marked(c.m_bBase, base),
                                    marked(c.m_bIncoming, incoming), c.m_cRule == 'C' ? 1 : 0)});
        auto engine = Engine();
        ASSERT_TRUE(engine->Start(VRO::IntegTypeAutoMerge, false, ref));
        ASSERT_FALSE(engine->HasConflicts());
        EXPECT_EQ(marked(c.m_bWritten, c.m_cRule == 'B' ? incoming : merged),
                  Content(name.c_str()));
    }
}

// A text merge that lacks one of its three inputs stops the changeset, named by the step:
// here the new content is missing from the merge data, with the base known and not known.
TEST_P(CMergeTest, AMissingMergeInputStopsTheEdit)
{
    const std::string base = "one\ntwo\nthree\n";
    const std::string headText = "one\nTWO\nthree\n";
    const std::string incoming = "one\ntwo\nTHREE\n";
    struct TCase
    {
        const char* m_pName;
        bool m_bBaseKnown;
        const wchar_t* m_pShown;
    };
    const TCase cases[] = {{"C", true, L"E0517"}, {"D", false, L"E0520"}};
    int n = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        const std::wstring name = L"m" + std::to_wstring(++n) + L".txt";
        // In both rows the workspace is ahead of the base, so the engine has to do a real
        // three-way merge and needs all three texts. At the base it would not reach this step.
        const unsigned int id = c.m_bBaseKnown
                                    ? TwoRevisionFile(name.c_str(), base, headText, headText)
                                    : File(name.c_str(), headText, L"text/x-merge");
        SetAutoMergeRight(true);
        TMergeItem item = Edit(id, name.c_str(), base, incoming, c.m_bBaseKnown ? 1 : 0);
        // Clears slot 1 only: the item is still an edit with its base text and digest, but
        // AddMerge writes no new content for it.
        item.m_pNew = nullptr;
        const std::wstring changeID = L"merge/" + name;
        const unsigned int ref = AddMerge(changeID.c_str(), {item});
        auto engine = Engine();
        ForgetShown();
        // Unlike a conflict, a missing input makes Start return false. The disk file and the
        // pending changeset must be as before, so the merge can be tried again.
        EXPECT_FALSE(engine->Start(VRO::IntegTypeAutoMerge, false, ref));
        EXPECT_TRUE(WasShown(c.m_pShown)) << ShownText();
        EXPECT_NE(std::string::npos, ShownText().find(Narrow(VCM::CString(name.c_str()))))
            << ShownText();
        EXPECT_EQ(headText, Content(name.c_str()));
        EXPECT_TRUE(HasPending(ref));
    }
    m_bCheckIntegrity = false;
}

// A file whose revisions lie only in the parent stream is branched into the local stream
// before its check-out; a rename of the item follows its content, and a new file type is
// recorded.
TEST_P(CMergeTest, BranchRenameAndTypeChange)
{
    const std::string base = "first\nsecond\n";
    const std::string head = "first\nsecond changed\n";
    const std::string incoming = "first\nsecond changed\nthird\n";
    const unsigned int id = TwoRevisionFile(L"x.txt", base, head, head, L"text/x-merge");
    // The base is the head text, so the workspace counts as being at the merge base and the
    // incoming text is taken over whole. No automatic merge or right is needed for this test.
    TMergeItem item = Edit(id, L"x.txt", head, incoming);
    item.m_strRename = L"moved.txt";
    item.m_strType = L"text/plain";
    const unsigned int ref = AddMerge(L"merge/x", {item});
    auto engine = Engine();
    ForgetShown();
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, ref)) << ShownText();
    EXPECT_FALSE(engine->HasConflicts());
    EXPECT_FALSE(Exists(Disk(L"x.txt")));
    EXPECT_EQ(incoming, Content(L"moved.txt"));
    // Both revisions must appear in the local stream, each pointing back to the parent revision
    // with its own number. Copying the head alone would break the history at revision 1.
    for (unsigned int revision : {1u, 2u})
    {
        SCOPED_TRACE(revision);
        VDB::TFileRevRecord rev;
        ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, revision, rev));
        EXPECT_EQ(revision, rev.GetIntegRevision());
        EXPECT_EQ(0x10u, rev.Options);
    }
    for (const auto& shown : m_pConnection->m_aMessages)
        EXPECT_EQ(CTestConnectionProxy::SHOWN_INFO, shown.m_eShown)
            << Narrow(VCM::CString(shown.m_strText.c_str()));
    // The local item is filed under the old path, with the new name in RenamePath, so searching
    // for moved.txt here would give null.
    const VDB::TChangeItemRecord* local = LocalItemOf(L"x.txt");
    ASSERT_NE(nullptr, local);
    EXPECT_EQ(1, local->Type);
    EXPECT_EQ(std::wstring(L"moved.txt"), local->RenamePath.GetLastItemText());
    EXPECT_EQ(L"text/plain", local->MIMEType);
    ExpectClean();
}

TEST_P(CMergeTest, AnEditOverAPendingLocalDeleteIsAConflict)
{
    const std::string base = "kept\n";
    const std::string incoming = "changed\n";
    const unsigned int id = File(L"gone.txt", base);
    {
        // The delete is made and committed as the user's own local change. The braces let the
        // proxy go before the engine opens one for the same workspace.
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"gone.txt");
        ASSERT_EQ(0u, proxy->DeleteFile(path, nullptr, VCM::CString(), true));
        ASSERT_EQ(0, proxy->Commit());
    }
    ASSERT_FALSE(Exists(Disk(L"gone.txt")));
    // The base equals the file's stored text, so by content alone the new text could be taken
    // over. Only the pending delete stands in the way.
    const unsigned int ref = AddMerge(L"merge/del", {Edit(id, L"gone.txt", base, incoming)});
    auto engine = Engine();
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, ref));
    EXPECT_TRUE(engine->HasConflicts());
    EXPECT_FALSE(Exists(Disk(L"gone.txt"))) << "the user's delete stands";
    ASSERT_NE(nullptr, LocalItemOf(L"gone.txt"));
    EXPECT_EQ(3, LocalItemOf(L"gone.txt")->Type);
    m_bCheckIntegrity = false;
}

// Edits of the user's that the workspace does not know of (the file's time was kept) are never
// overwritten, and an edit that cannot be written fails the changeset.
TEST_P(CMergeTest, UnrecordedEditsAndUnwritableFilesStopTheEdit)
{
    const std::string base = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\n";
    const std::string incoming = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nTEN\n";
    const std::string users = "ONE\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\n";
    const unsigned int id = File(L"u.txt", base, L"text/x-merge");
    // The text changes but the time stays at the sync time, so a check by time alone sees an
    // untouched file. The stored revision equals the base, and only reading the file itself shows
    // the user's first line.
    Rewrite(L"u.txt", users, kSyncTime);
    const unsigned int ref = AddMerge(L"merge/u", {Edit(id, L"u.txt", base, incoming)});
    auto engine = Engine();
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, ref));
    EXPECT_TRUE(engine->HasConflicts());
    EXPECT_EQ(users, Content(L"u.txt"));
    EXPECT_TRUE(HasPending(ref));

    // Rules B and D with no room for the temporary edit file beside the disk file.
    SetAutoMergeRight(true);
    // Line one differs from the base and the incoming change is in line ten, so d.txt would merge
    // cleanly. Its failure below can only come from writing.
    const std::string head = "zero\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\n";
    const unsigned int atBase = File(L"b.txt", base, L"text/x-merge");
    const unsigned int merged = File(L"d.txt", head, L"text/x-merge");
    // Both changesets are made before the folder is locked, which leaves the engine's own writing
    // as the step that fails.
    const unsigned int refB = AddMerge(L"merge/b", {Edit(atBase, L"b.txt", base, incoming)});
    const unsigned int refD = AddMerge(L"merge/d", {Edit(merged, L"d.txt", base, incoming)});
    CUnwritableFolder unwritable(RootText());
    if (!unwritable.Holds())
    {
        // Released by hand before the skip, which leaves the test at once, so the files in the
        // folder can be cleaned up as usual.
        unwritable.Release();
        m_bCheckIntegrity = false;
        GTEST_SKIP() << "the workspace folder cannot be made unwritable here";
    }
    for (unsigned int ref2 : {refB, refD})
    {
        SCOPED_TRACE(ref2);
        auto writer = Engine();
        ForgetShown();
        EXPECT_FALSE(writer->Start(VRO::IntegTypeAutoMerge, false, ref2));
        // Taking over and merging end in the same message, since both write a temporary file
        // beside the target first. The old file must therefore still be complete.
        EXPECT_TRUE(WasShown(L"E0514")) << ShownText();
        EXPECT_TRUE(HasPending(ref2));
    }
    // The folder is opened again before the contents are compared and before the fixture clears it
    // away.
    unwritable.Release();
    EXPECT_EQ(base, Content(L"b.txt"));
    EXPECT_EQ(head, Content(L"d.txt"));
    m_bCheckIntegrity = false;
}

TEST_P(CMergeTest, AnAddOverAnUnversionedFileIsAConflict)
{
    m_tRoots.WriteFile("ws/mine.txt", "the user's own file\n");
    const std::string added = "incoming\n";
    const unsigned int ref = AddMerge(L"merge/add", {Add(L"mine.txt", added)});
    auto engine = Engine();
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, ref));
    EXPECT_TRUE(engine->HasConflicts());
    EXPECT_EQ("the user's own file\n", Content(L"mine.txt")) << "nothing written, nothing lost";
    EXPECT_TRUE(HasPending(ref));
    m_bCheckIntegrity = false;
}

TEST_P(CMergeTest, PathsThatLeaveTheRootAreRefused)
{
    const std::string outside = m_tRoots.Sub("outside");
    ::mkdir(outside.c_str(), 0777);
    // The path link/x.txt looks as if it lay in the workspace; only following the folder link
    // shows that it leaves the root. A check of the path's text alone would let this add through.
    ASSERT_EQ(0, ::symlink(outside.c_str(), Disk(L"link").c_str()));
    const std::string added = "escape\n";
    const unsigned int ref = AddMerge(L"merge/escape", {Add(L"link/x.txt", added)});
    auto engine = Engine();
    ForgetShown();
    // A refused path is an error, not a conflict, so Start returns false. The add must not have
    // created anything on the far side of the link.
    EXPECT_FALSE(engine->Start(VRO::IntegTypeNormal, false, ref));
    EXPECT_TRUE(WasShown(L"E0546"));
    EXPECT_TRUE(WasShown(L"E0587"));
    EXPECT_FALSE(Exists(outside + "/x.txt"));
    EXPECT_TRUE(HasPending(ref));
    m_bCheckIntegrity = false;
}

// A merge deletes a link of the workspace as the name it is, wherever the link points; a link
// in a folder on the way refuses the delete. Nothing a link leads to changes.
TEST_P(CMergeTest, ADeletedLinkGoesAsANameWhereverItPoints)
{
    const std::string outside = m_tRoots.Sub("outside");
    ::mkdir(outside.c_str(), 0777);
    m_tRoots.WriteFile("outside/keep.txt", "outside\n");
    ASSERT_EQ(0, ::symlink("missing.txt", (outside + "/f").c_str()));
    ::mkdir(Disk(L"inner").c_str(), 0777);
    m_tRoots.WriteFile("ws/inner/own.txt", "mine\n");
    // The three targets are one that does not exist, a folder outside the root and a folder inside
    // it. A delete that looked at the target instead of the link would act differently on each.
    struct
    {
        const wchar_t* m_pName;
        std::string m_strTarget;
    } links[] = {{L"dangling", "missing.txt"}, {L"out", outside}, {L"inside", "inner"}};
    std::vector<TMergeItem> items;
    for (const auto& link : links)
    {
        // The fixture stores the target text as the revision and writes it as a plain file. That
        // file is then swapped for a real link, so the stored text and the link agree.
        const unsigned int id = File(link.m_pName, link.m_strTarget, L"inode/symlink");
        ::unlink(Disk(link.m_pName).c_str());
        ASSERT_EQ(0, ::symlink(link.m_strTarget.c_str(), Disk(link.m_pName).c_str()));
        items.push_back(Simple(3, id, link.m_pName));
    }
    // The folder on the way to the last link is now a link out of the root, and what it
    // reaches is a link like the workspace's own.
    const unsigned int folder = Folder(m_nRoot, L"p", L"p");
    // The stored target is missing.txt, just as in the link placed at outside/f. Once p is turned
    // into a link, p/f reaches a file that looks like the controlled one, so only the path can
    // tell the engine to stop.
    const unsigned int onTheWay = FileAt(folder, L"p/f", L"f", "missing.txt", L"inode/symlink");
    ASSERT_EQ(0, ::unlink(Disk(L"p/f").c_str()));
    ASSERT_EQ(0, ::rmdir(Disk(L"p").c_str()));
    ASSERT_EQ(0, ::symlink(outside.c_str(), Disk(L"p").c_str()));
    auto unchanged = [&]()
    {
        // readlink adds no closing zero, so the buffer is cleared first and one byte is held back.
        // Without this the string comparison could run past the target.
        char target[64] = {};
        EXPECT_GT(::readlink((outside + "/f").c_str(), target, sizeof target - 1), 0);
        EXPECT_STREQ("missing.txt", target);
        EXPECT_EQ("outside\n", CTempDir::ReadFile(outside + "/keep.txt"));
        EXPECT_EQ("mine\n", Content(L"inner/own.txt"));
    };

    const unsigned int ref = AddMerge(L"merge/links", items);
    ForgetShown();
    // The engine is a temporary that is gone when the statement ends, so the disk is examined
    // after it has let go of everything.
    ASSERT_TRUE(Engine()->Start(VRO::IntegTypeNormal, false, ref)) << ShownText();
    for (const auto& link : links)
        EXPECT_FALSE(Exists(Disk(link.m_pName))) << Narrow(link.m_pName);
    EXPECT_FALSE(HasPending(ref));
    unchanged();

    // Kept apart from the first changeset because this one must fail: in the same changeset its
    // refusal would stop the three good deletes too.
    const unsigned int refused = AddMerge(L"merge/on-the-way", {Simple(3, onTheWay, L"p/f")});
    ForgetShown();
    EXPECT_FALSE(Engine()->Start(VRO::IntegTypeNormal, false, refused));
    EXPECT_TRUE(WasShown(L"E0564")) << ShownText();
    EXPECT_TRUE(HasPending(refused));
    unchanged();
    m_bCheckIntegrity = false;
}

// A merge that changes a link's target makes the new link in its place; a target that leads
// out of the root stays text in a plain file, with a warning, as a sync leaves it. Nothing a
// link leads to changes.
TEST_P(CMergeTest, AChangedLinkIsMadeAsALink)
{
    AddTypes({{L"inode/symlink", L"su", L"*.lnk"}});
    ::mkdir(Disk(L"inner").c_str(), 0777);
    m_tRoots.WriteFile("ws/inner/own.txt", "mine\n");
    ::chmod(Disk(L"inner/own.txt").c_str(), 0444);
    struct
    {
        const wchar_t* m_pName;
        std::string m_strBase;
        std::string m_strIncoming;
        // Only ../outside has a target above the root and ends as a plain file. The other rows
        // switch between folder, file and missing target, so the old link's kind must not decide
        // how the new one is made.
        bool m_bLink; // the result is a link; else a plain file holding the target
    } cases[] = {
        {L"to-folder", "inner", "inner/own.txt", true},
        {L"to-file", "inner/own.txt", "inner", true},
        {L"leaves", "inner", "../outside", false},
        {L"dangling", "missing.txt", "inner", true},
    };
    std::vector<TMergeItem> items;
    for (const auto& c : cases)
    {
        const unsigned int id = File(c.m_pName, c.m_strBase, L"inode/symlink");
        ::unlink(Disk(c.m_pName).c_str());
        ASSERT_EQ(0, ::symlink(c.m_strBase.c_str(), Disk(c.m_pName).c_str()));
        // The item points at strings inside the cases array, which outlives the call. The loop
        // variable is a reference; a copy would be gone before AddMerge runs.
        items.push_back(Edit(id, c.m_pName, c.m_strBase, c.m_strIncoming));
    }
    const unsigned int ref = AddMerge(L"merge/targets", items);
    ForgetShown();
    ASSERT_TRUE(Engine()->Start(VRO::IntegTypeNormal, false, ref)) << ShownText();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.m_pName));
        struct stat st;
        // lstat looks at the link itself. stat would follow it, so to-folder, which now points to
        // a file, would be reported as a regular file.
        ASSERT_EQ(0, ::lstat(Disk(c.m_pName).c_str(), &st));
        EXPECT_EQ(c.m_bLink, S_ISLNK(st.st_mode));
        if (!c.m_bLink)
        {
            EXPECT_EQ(c.m_strIncoming, Content(c.m_pName));
            continue;
        }
        char target[64] = {};
        ASSERT_GT(::readlink(Disk(c.m_pName).c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(c.m_strIncoming, target);
    }
    EXPECT_NE(std::string::npos, ShownText().find("Failed to create symbolic link")) << ShownText();
    EXPECT_EQ("mine\n", Content(L"inner/own.txt"));
    // Lists what lies beside the workspace folder. An empty result shows that following ../outside
    // has created nothing there.
    EXPECT_EQ("", Run("ls -A '" + m_tRoots.Sub("") + "' | grep -v '^ws$'"));
    EXPECT_FALSE(HasPending(ref));

    // A link that reaches a file out of the root is replaced as the name: the new link takes
    // its place and the file it reached keeps its mode and content.
    const std::string outside = m_tRoots.Sub("outside.txt");
    m_tRoots.WriteFile("outside.txt", "outside\n");
    ::chmod(outside.c_str(), 0444);
    const unsigned int away = File(L"away", "inner", L"inode/symlink");
    ::unlink(Disk(L"away").c_str());
    ASSERT_EQ(0, ::symlink(outside.c_str(), Disk(L"away").c_str()));
    // The link on disk holds the outside path although the stored revision says inner, so that
    // path is given as the merge base and agrees with the target found on disk. The literal for
    // the new text becomes a temporary that lives until this statement ends.
    const unsigned int replaced = AddMerge(L"merge/away", {Edit(away, L"away", outside, "inner")});
    ForgetShown();
    ASSERT_TRUE(Engine()->Start(VRO::IntegTypeNormal, false, replaced)) << ShownText();
    struct stat st;
    ASSERT_EQ(0, ::lstat(Disk(L"away").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    char target[64] = {};
    ASSERT_GT(::readlink(Disk(L"away").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ("inner", target);
    // Here stat is asked for the outside file by its own path. Its mode was set to 0444 above, so
    // a write bit meant for the link but given to its target would show.
    ASSERT_EQ(0, ::stat(outside.c_str(), &st));
    EXPECT_EQ(0444u, st.st_mode & 0777);
    EXPECT_EQ("outside\n", CTempDir::ReadFile(outside));
    m_bCheckIntegrity = false;
}

// The resolve pass: BeginFirstPending records the conflict and its merge file; only a file
// the resolve step saved, without conflict blocks, replaces the workspace file.
TEST_P(CMergeTest, ResolvedMergeFilesCountOnlyWhenSavedAndClean)
{
    const std::string base = "one\ntwo\nthree\n";
    const std::string mine = "one\nmine\nthree\n";
    const std::string theirs = "one\ntheirs\nthree\n";
    const std::string resolved = "one\nmine and theirs\nthree\n";
    const unsigned int id = File(L"r.txt", mine);
    const unsigned int ref = AddMerge(L"merge/r", {Edit(id, L"r.txt", base, theirs)});
    auto engine = Engine();
    // The number is set before the pass begins, so BeginFirstPending takes this changeset. It
    // prepares and records but does not apply; that is left to ContinueIntegration.
    engine->SetNextChangeRef(ref);
    ASSERT_TRUE(engine->BeginFirstPending(VRO::IntegTypeNormal));
    ASSERT_EQ(VDB::ConflictTextMerge, engine->GetItemConflictType(1));
    EXPECT_TRUE(PendingFlag(ref, VRO::INTEG_CHANGE_CONFLICTS));
    VCM::CString temp;
    // The path is fetched once and used in each step: the tries that apply nothing must leave the
    // merge file where it is.
    ASSERT_TRUE(engine->GetMergeTempPath(1, temp));
    const std::string tempPath = temp.utf8_str().data();
    struct TStep
    {
        const char* m_pName;
        std::string m_strFile;
        bool m_bSaved;
        bool m_bApplied;
    };
    // The order is fixed: the two refused steps leave the changeset pending for the next one,
    // while the clean step uses it up. The first step holds a good text that was not saved, the
    // second a saved one with conflict blocks, so each condition is tested by itself.
    const TStep steps[] = {
        {"never saved", resolved, false, false},
        {"saved with conflict blocks",
         "one\n<<<<<<< r.txt\nmine\n=======\ntheirs\n>>>>>>> 7\nthree\n", true, false},
        {"saved clean", resolved, true, true},
    };
    for (const TStep& step : steps)
    {
        SCOPED_TRACE(step.m_pName);
        {
            // The braces close the stream, so the whole text is on disk before the engine reads
            // it.
            std::ofstream out(tempPath, std::ios::binary | std::ios::trunc);
            out << step.m_strFile;
        }
        engine->SetItemResolvedSaved(1, step.m_bSaved);
        ForgetShown();
        // True is expected in each step, also when nothing was applied. What happened is told by
        // the pending list and the file's content.
        ASSERT_TRUE(engine->ContinueIntegration(nullptr));
        EXPECT_EQ(!step.m_bApplied, HasPending(ref));
        EXPECT_EQ(step.m_bApplied ? resolved : mine, Content(L"r.txt"));
    }
    // Cleanup is what removes the merge file, so the path must be used before this call.
    engine->Cleanup();
    EXPECT_FALSE(Exists(tempPath));
}

TEST_P(CMergeTest, PreprocessingRecordsConflictTypes)
{
    const std::string base = "base\n";
    const std::string theirs = "theirs\n";
    const unsigned int edited = File(L"edited.txt", "mine\n");
    const unsigned int binary = File(L"b.bin", "mine\n", L"application/octet-stream");
    const unsigned int same = File(L"same.txt", base);
    const unsigned int delEdited = File(L"de.txt", "x\n");
    const unsigned int delDeleted = File(L"dd.txt", "y\n");
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"de.txt");
        // The user's own edit and delete are committed locally first, so that the two incoming
        // deletes of de.txt and dd.txt meet them.
        ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                      VCM::CString(), false));
        path = WSPath(L"dd.txt");
        ASSERT_EQ(0u, proxy->DeleteFile(path, nullptr, VCM::CString(), true));
        ASSERT_EQ(0, proxy->Commit());
    }
    // The states below are asked for by item number, counted from 1 in this order: 1 is edited.txt
    // and 5 is dd.txt. A new item belongs at the end, or all later numbers shift.
    const unsigned int ref = AddMerge(
        L"merge/p", {Edit(edited, L"edited.txt", base, theirs),
                     Edit(binary, L"b.bin", base, theirs), Edit(same, L"same.txt", base, theirs),
                     Simple(3, delEdited, L"de.txt"), Simple(3, delDeleted, L"dd.txt")});
    auto engine = Engine();
    engine->SetNextChangeRef(ref);
    ASSERT_TRUE(engine->BeginFirstPending(VRO::IntegTypeNormal));
    EXPECT_EQ(VDB::ConflictTextMerge, engine->GetItemConflictType(1));
    EXPECT_EQ(VDB::ConflictBinaryChanged, engine->GetItemConflictType(2));
    EXPECT_EQ(VDB::ConflictNone, engine->GetItemConflictType(3)) << "at the merge base: no state";
    EXPECT_EQ(VDB::ConflictDeleteEdited, engine->GetItemConflictType(4));
    EXPECT_EQ(VDB::ConflictDeleteDeleted, engine->GetItemConflictType(5));
    ASSERT_NE(nullptr, engine->FindItemState(4));
    EXPECT_EQ(delEdited, engine->FindItemState(4)->m_nFileID) << "the item's own file";
    VCM::CString temp;
    // An incoming delete brings no new text, so the merge file of item 4 reads as empty.
    ASSERT_TRUE(engine->GetMergeTempPath(4, temp));
    EXPECT_EQ("", CTempDir::ReadFile(temp.utf8_str().data()));
    engine->Cleanup();
    m_bCheckIntegrity = false;
}

TEST_P(CMergeTest, UnshelveOwnershipIsGivenUpAfterTheCommit)
{
    const std::string added = "shelved\n";
    // This changeset gets the lower RefNo and is taken by the first Start, which is why the
    // ownership message is expected there and must be missing from the second. Each Start with 0
    // handles one changeset.
    AddMerge(L"unshelve/1", {Add(L"s1.txt", added)},
             {VRO::INTEG_CHANGE_UNSHELVE, VRO::INTEG_CHANGE_TAKE_OWNERSHIP}, 42);
    AddMerge(L"unshelve/2", {Add(L"s2.txt", added)}, {VRO::INTEG_CHANGE_UNSHELVE}, 43);
    auto engine = Engine();
    ForgetShown();
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, 0));
    // The repository is offline here: the release is reported and the list still emptied.
    EXPECT_TRUE(WasShown(L"E0768"));
    EXPECT_EQ(0, engine->GetShelvesetList().GetCount());
    ForgetShown();
    ASSERT_TRUE(engine->Start(VRO::IntegTypeNormal, false, 0));
    EXPECT_FALSE(WasShown(L"E0768")) << "without the ownership flag nothing is asked";
    EXPECT_TRUE(Exists(Disk(L"s1.txt")));
    EXPECT_TRUE(Exists(Disk(L"s2.txt")));
}

// ---- the merge oracle ----

// Random texts of distinct long lines and two sets of edits kept more than the merge's
// insignificant stretch apart (or, for overlap, touching the same line).
struct TOracleTexts
{
    // The base and its two changed versions. The edits only alter lines in place, so all three
    // have the same number of lines and an index means the same line in each.
    std::vector<std::string> m_aBase, m_aOne, m_aTwo;
};

TOracleTexts RandomTexts(std::mt19937& rng, bool overlap)
{
    TOracleTexts t;
    // Gives 30 to 59 lines, which makes four to seven regions: with 30 lines the edited ones can
    // be 3, 11, 19 and 27.
    const int count = 30 + static_cast<int>(rng() % 30);
    for (int i = 0; i < count; ++i)
        t.m_aBase.push_back("line " + std::to_string(i) + " of the common text " +
                            std::to_string(rng() % 100000));
    // Regions of eight lines; side one edits even regions, side two odd ones, so two edited
    // lines are always at least eight lines apart.
    t.m_aOne = t.m_aBase;
    t.m_aTwo = t.m_aBase;
    // Changes one line by one of three draws. The name of the side goes into the new text, so
    // equal draws on both sides still give different lines.
    auto edit = [&](std::vector<std::string>& lines, int at, const char* who)
    {
        switch (rng() % 3)
        {
        case 0:
            lines[at] = std::string(who) + " replaced line " + std::to_string(at);
            break;
        case 1:
            lines[at] += " " + std::string(who) + " appended";
            break;
        default:
            lines[at] = std::string(who) + " rewrote " + std::to_string(rng() % 1000) + " entirely";
            break;
        }
    };
    for (int region = 0; region * 8 + 3 < count; ++region)
    {
        // About half the regions are left alone, so the number of edits varies and a side may even
        // stay equal to the base.
        if (rng() % 2)
            continue;
        const int at = region * 8 + 3;
        edit(region % 2 ? t.m_aTwo : t.m_aOne, at, region % 2 ? "two" : "one");
    }
    if (overlap)
    {
        edit(t.m_aOne, 1, "one");
        edit(t.m_aTwo, 1, "two");
        t.m_aTwo[1] += " differently";
    }
    return t;
}

std::string Join(const std::vector<std::string>& lines, const char* eol)
{
    // The last line gets its line end too, so no text ends in an unfinished line, which the merge
    // programs could treat in their own way.
    std::string text;
    for (const std::string& line : lines)
        text += line + eol;
    return text;
}

std::string Utf16(const std::string& ascii)
{
    // Puts a zero byte after each character, little-endian and without a mark: a and a line feed
    // become 61 00 0a 00. This holds for ASCII input only, which is all the random texts contain.
    std::string out;
    for (char c : ascii)
    {
        out += c;
        out += '\0';
    }
    return out;
}

// The ASCII text of UTF-16LE bytes (a leading mark dropped); "<not utf-16>" otherwise.
std::string FromUtf16(const std::string& bytes)
{
    // Starts behind the mark if the first two bytes are ff fe, else at 0.
    size_t at = bytes.size() >= 2 && bytes[0] == '\xff' && bytes[1] == '\xfe' ? 2 : 0;
    std::string out;
    for (; at + 1 < bytes.size(); at += 2)
    {
        if (bytes[at + 1] != '\0')
            return "<not utf-16>";
        out += bytes[at];
    }
    // An odd byte count ends the loop one short: for five bytes it stops at 4, which is not the
    // size, so a cut-off character is reported instead of being lost.
    return at == bytes.size() ? out : "<not utf-16>";
}

TEST_P(CMergeTest, CleanMergesEqualGitAndDiff3AndOverlapsConflict)
{
    // Asked before any set-up, so a machine without these programs skips the test instead of
    // failing at the first comparison.
    if (!DIFF::HaveProgram("git") || !DIFF::HaveProgram("diff3"))
        GTEST_SKIP() << "git or diff3 missing";
    CTempDir oracle;
    SetAutoMergeRight(true);
    // A fixed seed makes each run repeat the same texts, so a failure can be reproduced. Adding
    // the parameter gives the two engines different ones.
    std::mt19937 rng(20261217u + static_cast<unsigned>(GetParam()));
    enum TForm
    {
        FORM_LF,
        FORM_CRLF,
        FORM_UTF16,
    };
    int n = 0;
    for (TForm form : {FORM_LF, FORM_CRLF, FORM_UTF16})
    {
        // Set before the files of this form are made, because both the disk form prepared here and
        // the text the engine writes depend on it. UTF-16 is tested with plain line feeds.
        Workspace().SetLineEnding(form == FORM_CRLF ? VDB::LINE_ENDING_CRLF : VDB::LINE_ENDING_LF);
        for (bool baseKnown : {true, false})
            for (int round = 0; round < 4; ++round)
            {
                // Three clean rounds and one overlapping round for each form and rule: 24 files in
                // all, 6 of them conflicts.
                const bool overlap = round == 3;
                SCOPED_TRACE(std::to_string(form) + (baseKnown ? " rule C" : " rule D") +
                             " round " + std::to_string(round));
                const TOracleTexts t = RandomTexts(rng, overlap);
                // Stored forms have LF line ends and UTF-8; the disk form is the workspace's.
                const std::string base = Join(t.m_aBase, "\n");
                const std::string head = Join(t.m_aOne, "\n");
                const std::string incoming = Join(t.m_aTwo, "\n");
                const char* eol = form == FORM_CRLF ? "\r\n" : "\n";
                // Line ends are applied first and UTF-16 after them, so the line end is widened
                // like the other characters.
                auto diskForm = [&](const std::vector<std::string>& lines)
                {
                    const std::string text = Join(lines, eol);
                    return form == FORM_UTF16 ? Utf16(text) : text;
                };
                const wchar_t* type = form == FORM_UTF16 ? L"text/utf-16" : L"text/x-merge";
                const std::wstring name = L"o" + std::to_wstring(++n) + L".txt";
                // In both cases the disk holds side one in its disk form with the sync time. The
                // difference is whether the base is also stored as revision 1 or known only from
                // the merge data.
                const unsigned int id =
                    baseKnown ? TwoRevisionFile(name.c_str(), base, head, diskForm(t.m_aOne), type)
                              : OneRevisionFile(name.c_str(), head, diskForm(t.m_aOne), type);
                const std::wstring changeID = L"merge/" + name;
                const unsigned int ref = AddMerge(
                    changeID.c_str(), {Edit(id, name.c_str(), base, incoming, baseKnown ? 1 : 0)});
                auto engine = Engine();
                ASSERT_TRUE(engine->Start(VRO::IntegTypeAutoMerge, false, ref));
                const std::string onDisk = Content(name.c_str());
                // An overlap is left out of the comparison because both programs would write
                // conflict blocks and return nonzero, whereas the engine must leave the disk file
                // byte for byte as it was.
                if (overlap)
                {
                    EXPECT_TRUE(engine->HasConflicts());
                    EXPECT_TRUE(HasPending(ref));
                    EXPECT_EQ(diskForm(t.m_aOne), onDisk) << "untouched";
                    continue;
                }
                ASSERT_FALSE(engine->HasConflicts());
                // The oracles merge the same three texts in their disk form (UTF-16 compared
                // as the text it holds).
                const std::string textEol = form == FORM_CRLF ? "\r\n" : "\n";
                const std::string a = oracle.WriteFile("mine", Join(t.m_aOne, textEol.c_str()));
                const std::string o = oracle.WriteFile("base", Join(t.m_aBase, textEol.c_str()));
                const std::string b = oracle.WriteFile("theirs", Join(t.m_aTwo, textEol.c_str()));
                const std::string gitOut = oracle.Sub("git.out");
                const std::string diff3Out = oracle.Sub("diff3.out");
                // The order is mine, base, theirs for both programs. With -p, git prints the
                // result instead of changing the first file, so diff3 gets the same inputs. An
                // exit code of 0 also confirms that both see a merge without conflicts.
                ASSERT_EQ(0, DIFF::RunProgram({"git", "merge-file", "-p", a, o, b}, gitOut));
                ASSERT_EQ(0, DIFF::RunProgram({"diff3", "-m", a, o, b}, diff3Out));
                // UTF-16 is turned back into plain text for the comparison. A wrong encoding on
                // disk gives the marker text, which equals neither result and fails the check.
                const std::string text = form == FORM_UTF16 ? FromUtf16(onDisk) : onDisk;
                EXPECT_EQ(CTempDir::ReadFile(gitOut), text);
                EXPECT_EQ(CTempDir::ReadFile(diff3Out), text);
            }
    }
    // Puts the line ending back for whatever the fixture still does with this workspace.
    Workspace().SetLineEnding(VDB::LINE_ENDING_LF);
    m_bCheckIntegrity = false;
}

// Runs each test above once with the SQLite engine and once with the native one; EngineName
// supplies the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(Engines, CMergeTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
