// The workspace integrity checker on both engines: the report of a sound workspace line by
// line, one damage of each kind and the line it gives, and the repairs of fix mode, which
// never drop a file that holds unsubmitted work or that an incomplete walk may have missed.

#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWRevisionFixture.h"

#include <functional>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Each test builds a small workspace, runs the integrity checker over it and judges the returned
// report and error count. MakeSound lays down four listed files. A test then damages single
// records through iterators and committed transactions, so that the checker reads the damage from
// the database. The damage suite takes its damages from one indexed table and shares one routine
// that looks for the expected lines in order. The fix tests run the checker again after its
// repairs and regenerate file texts to prove that the contents survived.
class WorkspaceIntegTest : public CRevisionFixture
{
protected:
    // A file listed in the root folder with the revisions stored in the stream.
    unsigned int ListedFile(const wchar_t* name, unsigned int stream,
                            const std::vector<TStoredRev>& revs,
                            const wchar_t* type = L"text/plain")
    {
        // The record comes first because its ID keys both the revisions and the folder entry.
        // After MakeSound has used IDs 1 to 4, the next file gets 5, the number the expected
        // report lines of the damage cases hold.
        const unsigned int id = NewFile(name);
        Store(id, stream, revs, type);
        CWorkspaceBuilder(DB()).ListFile(1, m_nRoot, name, id);
        return id;
    }
    // A sound workspace: every storage form in both streams.
    void MakeSound()
    {
        // Only revision 3 holds the full text. Revisions 1 and 2 are deltas, so both depend on it
        // being intact.
        m_nA = ListedFile(L"a.txt", 1,
                          {{"one\n", REV_DELTA}, {"two\n", REV_DELTA}, {"three\n", REV_FULL}});
        // The length is given because the first byte is zero; without it the string would end
        // there and be empty.
        m_nB = ListedFile(L"b.bin", 1, {{std::string("\x00\xff", 2), REV_FULL}},
                          L"application/octet-stream");
        // Revision 1 of stream 2 copies revision 2 of the parent stream, so its text has to be
        // that revision's "two\n". Revision 2 then holds a full text of its own.
        Store(m_nA, 2, {{"two\n", REV_COPY, 2}, {"local\n", REV_FULL}});
        m_nC = ListedFile(L"c.txt", 1, {{"c\n", REV_FULL}, {"c\n", REV_COPY}, {"d\n", REV_DISK}});
        m_nD = ListedFile(L"d.txt", 1, {{"d\n", REV_SERVER}});
    }
    // Returns the report text. The error count is handed out only when the caller passes a
    // pointer, and fix mode changes the database under test.
    std::string Check(bool fix = false, unsigned int* errors = nullptr)
    {
        unsigned int count = 0;
        std::string report = RunIntegrityCheck(DB(), fix, &count);
        if (errors)
            *errors = count;
        return report;
    }
    // Looks the record up by its key outside a transaction, so it sees what the checker left in
    // the table.
    bool FileExists(unsigned int id)
    {
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, nullptr);
        VDB::TFileRecord file;
        file.ID = id;
        return files.GetEqual(&file);
    }
    bool RevisionExists(unsigned int id, unsigned int stream, unsigned int revision)
    {
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, nullptr);
        VDB::TFileRevRecord rev;
        rev.ID = id;
        rev.StreamID = stream;
        rev.Revision = revision;
        return revs.GetEqual(&rev);
    }
    // Deletes the record alone and leaves the file's stream and head revision lists as they were,
    // which is how a gap arises that the checker can notice.
    void RemoveRevision(unsigned int id, unsigned int stream, unsigned int revision)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = id;
        rev.StreamID = stream;
        rev.Revision = revision;
        // A failed assertion returns from this helper only, before the delete and the commit; the
        // calling test goes on.
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        revs.Delete(&rev);
        revs.Close();
        txn.Commit();
    }
    // Reads the record, lets the callback change it in place and writes it back, so fields the
    // callback leaves alone keep their stored values.
    template <typename F>
    void EditFile(unsigned int id, F change)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        file.ID = id;
        ASSERT_TRUE(files.GetEqual(&file, true));
        change(file);
        files.Update(&file);
        files.Close();
        txn.Commit();
    }
    std::string Path() { return Narrow(DB().GetDB()->GetPath()); }

    // Zero until MakeSound runs. The IDs follow the order of creation, 1 to 4, and the damage
    // cases spell them out in their texts, so reordering MakeSound breaks those texts.
    unsigned int m_nA = 0, m_nB = 0, m_nC = 0, m_nD = 0;
};

// Compares the report as a whole, so an added, missing or reordered line fails here even when the
// error count stays zero.
TEST_P(WorkspaceIntegTest, SoundWorkspaceGivesTheWholeReportWithoutErrors)
{
    MakeSound();
    const std::string expected = "Tarnix Workspace Integrity Checks (" + Path() +
                                 ")\n"
                                 "=============================================================\n"
                                 "Checking stream validity...\n"
                                 "Checking files...\n"
                                 "Checking folders...\n"
                                 "Checking referenced files/folders...\n"
                                 "Checking orphaned files...\n"
                                 "Checking orphaned folders...\n"
                                 "Checking change items...\n"
                                 "\n"
                                 "Tests completed (0 errors)\n";
    // Starts at 1 so that the zero expected below can only come from the checker.
    unsigned int errors = 1;
    EXPECT_EQ(Check(false, &errors), expected);
    EXPECT_EQ(errors, 0u);
    ExpectIntegrityClean(DB());
}

// The damages are lambdas outside the class and cannot reach protected members of the fixture. The
// using declarations make the ones they need public; a new damage that needs another helper has to
// add it here.
class WorkspaceIntegDamageTest : public WorkspaceIntegTest
{
public:
    using WorkspaceIntegTest::EditFile;
    using WorkspaceIntegTest::EditRecord;
    using WorkspaceIntegTest::ListedFile;
    using WorkspaceIntegTest::m_nA;
    using WorkspaceIntegTest::m_nB;
    using WorkspaceIntegTest::m_nC;
    using WorkspaceIntegTest::m_nRoot;
    using WorkspaceIntegTest::NewFile;
    using WorkspaceIntegTest::RemoveRevision;
    using WorkspaceIntegTest::Store;
    using WorkspaceIntegTest::WriteBlob;
    VRW::CWSDatabase& Database() { return DB(); }
    // Damages a sound workspace as the case says and checks the report.
    void RunCase(size_t index);
};

// One row of the damage table. Its position in the table is the number that the tests pass to
// RunCase.
struct TDamageCase
{
    // Shown in the trace of a failure, not used to find the case.
    const char* m_pszName;
    // Damages the sound workspace of the fixture.
    std::function<void(WorkspaceIntegDamageTest&)> m_fDamage;
    std::vector<std::string> m_astrLines; // error lines the report must hold, in order
};

// Builds a complete line with its line end. A search for it therefore fails when a suffix such as
// "(fixed)" follows the text, which tells a plain report from a repaired one.
std::string Line(const std::string& text)
{
    return "\t[Error]: " + text + "\n";
}

// The table is built once, on first use, and shared by reference. The tests address it by index,
// so a case put in the middle shifts the numbers of those after it.
const std::vector<TDamageCase>& DamageCases()
{
    using T = WorkspaceIntegDamageTest;
    static const std::vector<TDamageCase> cases = {
        {"hash",
         [](T& t) {
             // The trailing 1 asks for a damaged revision 2, whose data can still be read but no
             // longer fits its hash.
             t.ListedFile(L"e.txt", 1, {{"x\n", REV_DELTA}, {"y\n", REV_FULL, 0, 1}});
         },
         {"Incorrect hash, file 5 (<unknown>), stream 1 (Parent), revision 2"}},
        {"missing full text",
         [](T& t) {
             // With 2 in place of 1 the same storage form is reported as data that cannot be
             // opened, not as a wrong hash.
             t.ListedFile(L"e.bin", 1, {{"x", REV_FULL, 0, 2}}, L"application/octet-stream");
         },
         {"Unable to open revision data, file 5 (<unknown>), stream 1 (Parent), revision 1"}},
        {"bad delta",
         [](T& t) {
             // The damage sits in the oldest delta. Revisions 2 and 3 do not depend on it, so the
             // expected line names revision 1.
             t.ListedFile(L"e.txt", 1,
                          {{"x\n", REV_DELTA, 0, 1}, {"y\n", REV_DELTA}, {"z\n", REV_FULL}});
         },
         {"Invalid reverse delta: file 5 (<unknown>), stream 1 (Parent), revision 1"}},
        {"options",
         [](T& t)
         {
             // The checker prints the options value in hexadecimal, so this number has to match
             // the one in the expected line.
             t.EditRecord(t.m_nA, 1, 3, [](VDB::TFileRevRecord& r) { r.Options = 0x202; });
             // Revision 2 of c.txt is a copy that rests on revision 1. Clearing the options of
             // revision 1 therefore costs both revisions their data, and the report names 2 before
             // 1.
             t.EditRecord(t.m_nC, 1, 1, [](VDB::TFileRevRecord& r) { r.Options = 0; });
         },
         {"Invalid revision options (0x202), file 1 (<unknown>), stream 1 (Parent), revision 3",
          "Unable to open revision data, file 3 (<unknown>), stream 1 (Parent), revision 2",
          "No revision data accessible, file 3 (<unknown>), stream 1 (Parent), revision 1"}},
        {"utf8",
         [](T& t) {
             // In UTF-8 the byte E9 opens a three-byte sequence, but a line feed follows, so the
             // text is invalid. Two lines with different spellings are expected for this one
             // damage.
             t.ListedFile(L"e.txt", 1, {{"caf\xe9\n", REV_FULL}});
         },
         {"Invalid UTF-8 data, file 5 (<unknown>), stream 1 (Parent), revision 1",
          "Invalid UTF8 data, file 5 (<unknown>), stream 1 (Parent), revision 1"}},
        {"unknown type",
         [](T& t)
         { t.EditRecord(t.m_nC, 1, 1, [](VDB::TFileRevRecord& r) { r.MIMEType = L"x/none"; }); },
         {"Unknown file type (x/none), file 3 (<unknown>), stream 1 (Parent), revision 1"}},
        {"missing revision",
         [](T& t) { t.RemoveRevision(t.m_nA, 1, 3); },
         {"Missing revision, file 1 (<unknown>), stream 1 (Parent), revision 3",
          "Failed to generate revision, file 1 (<unknown>), stream 1 (Parent), revision 3"}},
        {"reference loop",
         [](T& t)
         {
             // Revision 2 of stream 2 and revision 3 of stream 1 hold the only full texts of
             // a.txt. Both become references here, to revisions 3 and 2, so no stored text is left
             // to end the chain and the checker has to stop by its nesting limit.
             t.EditRecord(t.m_nA, 2, 2,
                          [](VDB::TFileRevRecord& r)
                          {
                              r.Options = 0x10;
                              r.SetIntegRevision(3);
                          });
             t.EditRecord(t.m_nA, 1, 3,
                          [](VDB::TFileRevRecord& r)
                          {
                              r.Options = 0x10;
                              r.SetIntegRevision(2);
                          });
         },
         {"Revision references nested too deeply, file 1"}},
        {"orphan and counts",
         [](T& t)
         {
             // The file gets neither revisions nor a folder entry, so it is reported twice: once
             // for having no stream and once as an orphan.
             t.NewFile(L"lost.txt");
             // Adds a head revision without a stream, which makes the two lists differ in length.
             t.EditFile(t.m_nC, [](VDB::TFileRecord& f) { f.HeadRevisions.Add(1); });
             t.EditFile(t.m_nB,
                        [](VDB::TFileRecord& f)
                        {
                            // Both lists grow together, so their lengths still agree and the fault
                            // reported for file 2 is the unknown stream 9.
                            f.Streams.Add(9);
                            f.HeadRevisions.Add(1);
                        });
         },
         {"File 2 has an invalid stream (9)", "File 3 stream count does not match revision count",
          "File 5 has no stream information (orphaned file)", "File 5 appears to be orphaned"}},
        {"folders",
         [](T& t)
         {
             // No folder lists the new folder, which becomes folder 2 and is reported as an
             // orphan.
             CWorkspaceBuilder(t.Database()).AddFolder(1, 0, L"far");
             // The root gets a second revision before the first is deleted below, so the root
             // itself remains and only its older revision is missing.
             CWorkspaceBuilder(t.Database()).AddFolderRevision(1, t.m_nRoot, 2);
             VDB::CTransaction txn(t.Database().GetDB(), 60000);
             VDB::CIterator<VDB::TFolderRevRecord> revs(&t.Database().GetFolderRevTable(), 0, &txn);
             VDB::TFolderRevRecord rev;
             rev.ID = t.m_nRoot;
             rev.Stream = 1;
             rev.Revision = 1;
             ASSERT_TRUE(revs.GetEqual(&rev, true));
             revs.Delete(&rev);
             revs.Close();
             txn.Commit();
         },
         {"Folder 1, stream 1, revision 1 cannot be found\n", "Folder 2 appears to be orphaned"}},
        {"change items",
         [](T& t)
         {
             VDB::CTransaction txn(t.Database().GetDB(), 60000);
             VDB::CIterator<VDB::TChangeItemRecord> items(&t.Database().GetChangeItemTable(), 0,
                                                          &txn);
             VDB::TChangeItemRecord item;
             // Neither MakeSound nor this case adds a change 77, so the item points to nothing.
             item.ChangeID = 77;
             item.Item = 1;
             items.Add(&item);
             items.Close();
             txn.Commit();
         },
         {"Failed to find change ID 77"}},
    };
    return cases;
}

// Fails on the first expected line that is absent or out of order. An index outside the table
// makes at() throw, which fails the test.
void WorkspaceIntegDamageTest::RunCase(size_t index)
{
    const TDamageCase& c = DamageCases().at(index);
    {
        SCOPED_TRACE(c.m_pszName);
        MakeSound();
        try
        {
            // An assertion that fails inside the damage leaves only that function, and the report
            // is still checked below. An exception ends the case instead, with its message as the
            // failure text.
            c.m_fDamage(*this);
        }
        catch (const EBaseException& e)
        {
            FAIL() << Narrow(e.GetErrorMessage());
        }
        unsigned int errors = 0;
        const std::string report = Check(false, &errors);
        size_t at = 0;
        for (const std::string& line : c.m_astrLines)
        {
            // The text is matched from the start of an error line and may stop before its end, as
            // in the nesting case. The search resumes at the line just found, so the expected
            // lines of one case must differ from each other.
            const size_t found = report.find("\t[Error]: " + line, at);
            ASSERT_NE(found, std::string::npos) << line << "\n" << report;
            at = found;
        }
        // The number printed at the end of the report has to equal the count handed back to the
        // caller.
        EXPECT_NE(report.find("Tests completed (" + std::to_string(errors) + " errors)"),
                  std::string::npos)
            << report;
        // One damage may cause further errors beyond those listed, so the list sets a lower bound.
        EXPECT_GE(errors, c.m_astrLines.size()) << report;
    }
}

TEST_P(WorkspaceIntegDamageTest, Hash)
{
    // The number is the position in DamageCases. One test for each entry gives every damage a
    // fresh fixture.
    RunCase(0);
}

TEST_P(WorkspaceIntegDamageTest, MissingFullText)
{
    RunCase(1);
}

TEST_P(WorkspaceIntegDamageTest, BadDelta)
{
    RunCase(2);
}

TEST_P(WorkspaceIntegDamageTest, Options)
{
    RunCase(3);
}

TEST_P(WorkspaceIntegDamageTest, InvalidUTF8)
{
    RunCase(4);
}

TEST_P(WorkspaceIntegDamageTest, UnknownType)
{
    RunCase(5);
}

TEST_P(WorkspaceIntegDamageTest, MissingRevision)
{
    RunCase(6);
}

TEST_P(WorkspaceIntegDamageTest, ReferenceLoop)
{
    RunCase(7);
}

TEST_P(WorkspaceIntegDamageTest, OrphanAndCounts)
{
    RunCase(8);
}

TEST_P(WorkspaceIntegDamageTest, Folders)
{
    RunCase(9);
}

TEST_P(WorkspaceIntegDamageTest, ChangeItems)
{
    // Index 10 is the last of the eleven entries; a new case goes after it and needs a test of its
    // own.
    RunCase(10);
}

TEST_P(WorkspaceIntegTest, FixRemovesOnlyOrphansThatHoldNoWork)
{
    MakeSound();
    // Neither file is listed in a folder, so both are orphans. They differ in the stream: this one
    // has a revision in the parent stream 1, the next one in stream 2, which holds the unsubmitted
    // work.
    const unsigned int lost = NewFile(L"lost.txt");
    Store(lost, 1, {{"lost\n", REV_FULL}});
    const unsigned int work = NewFile(L"work.txt");
    Store(work, 2, {{"mine\n", REV_FULL}});

    unsigned int errors = 0;
    std::string report = Check(true, &errors);
    EXPECT_NE(report.find(Line("File " + std::to_string(lost) + " appears to be orphaned (fixed)")),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(Line("File " + std::to_string(work) + " appears to be orphaned (kept)")),
              std::string::npos)
        << report;
    // The repair has to take the revisions along with the file record, or they would stay behind
    // without an owner.
    EXPECT_FALSE(FileExists(lost));
    EXPECT_FALSE(RevisionExists(lost, 1, 1));
    EXPECT_TRUE(FileExists(work));
    // Regenerating the text shows that the data of the kept file survived, not just its record.
    EXPECT_EQ(Regenerate(work, 2, 1), "mine\n");
    EXPECT_EQ(Regenerate(m_nA, 1, 1), "one\n");

    // A run that is left fixes nothing: the second report names only the file that stays.
    report = Check(true, &errors);
    // The kept orphan counts as an error in every run, so the count stays at 1 and does not fall
    // to 0.
    EXPECT_EQ(errors, 1u) << report;
}

TEST_P(WorkspaceIntegTest, FixKeepsOrphansWhenTheWalkMissedAFolderRevision)
{
    MakeSound();
    CWorkspaceBuilder(DB()).AddFolderRevision(1, m_nRoot, 2);
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFolderRevRecord> revs(&DB().GetFolderRevTable(), 0, &txn);
        VDB::TFolderRevRecord rev;
        rev.ID = m_nRoot;
        rev.Stream = 1;
        rev.Revision = 2;
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        // Revision 2 must not name the files, or the walk would still find them there and they
        // would not look like orphans.
        rev.Files.RemoveAll();
        revs.Update(&rev);
        // The same record serves as the key for revision 1. Revision 2 has to be written back
        // before this, because the next read overwrites the record.
        rev.Revision = 1;
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        revs.Delete(&rev);
        revs.Close();
        txn.Commit();
    }
    // Revision 1 listed the files and is gone: they are not known to be orphans.
    unsigned int errors = 0;
    const std::string report = Check(true, &errors);
    EXPECT_NE(report.find("appears to be orphaned (kept)"), std::string::npos) << report;
    // A single "(fixed)" would mean that a file was dropped although the walk was incomplete.
    EXPECT_EQ(report.find("appears to be orphaned (fixed)"), std::string::npos) << report;
    EXPECT_TRUE(FileExists(m_nA));
    EXPECT_EQ(Regenerate(m_nA, 1, 1), "one\n");
}

TEST_P(WorkspaceIntegTest, FixRepairsStreamsAndFileStreamLists)
{
    MakeSound();
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TStreamRecord> streams(&DB().GetStreamTable(), 0, &txn);
        VDB::TStreamRecord stream;
        stream.ID = 1;
        ASSERT_TRUE(streams.GetEqual(&stream, true));
        // Two neighbouring entries without a stream record show that removing the first does not
        // make the checker skip the second.
        stream.ChildStreams.Add(40);
        stream.ChildStreams.Add(41);
        streams.Update(&stream);
        streams.Close();
        txn.Commit();
    }
    EditFile(m_nB,
             [](VDB::TFileRecord& f)
             {
                 // The invalid pair goes in front of the valid one in both lists. The repair has
                 // to remove the same position from each, or the valid stream would be paired with
                 // the wrong head revision.
                 f.Streams.InsertAt(0, 9);
                 f.HeadRevisions.InsertAt(0, 0u);
             });
    unsigned int errors = 0;
    std::string report = Check(false, &errors);
    EXPECT_NE(report.find(Line("Stream 1 has invalid child stream : 40")), std::string::npos);
    EXPECT_NE(report.find(Line("Stream 1 has invalid child stream : 41")), std::string::npos);
    // Two child streams and one file stream make three errors. Nothing is repaired in this run, so
    // the next one meets the same damage.
    EXPECT_EQ(errors, 3u) << report;

    report = Check(true, &errors);
    EXPECT_NE(report.find("Stream 1 has invalid child stream : 40 (removed)\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("Stream 1 has invalid child stream : 41 (removed)\n"), std::string::npos);
    EXPECT_NE(report.find(Line("File 2 has an invalid stream (9) (fixed)")), std::string::npos);
    // The removed child streams are not counted as errors, while the fixed file stream is, so the
    // count falls from 3 to 1.
    EXPECT_EQ(errors, 1u) << report;

    // A run without fix mode proves that the repairs were stored and not merely reported.
    report = Check(false, &errors);
    EXPECT_EQ(errors, 0u) << report;
    EXPECT_EQ(Regenerate(m_nB, 1, 1, L"b.bin"), std::string("\x00\xff", 2));
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceIntegTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);
// Parameterized tests are instantiated per suite, so the derived class needs its own line; without
// it the damage cases would not run on either engine.
INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceIntegDamageTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace
