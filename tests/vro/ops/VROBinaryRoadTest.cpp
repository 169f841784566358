// Binary files on the roads the windows take, against the stateful test server on both
// workspace engines: the add of a file the user names without a type (the add command of the
// workspace and file views) and the consistency check's adds of the new files it finds (the
// check the workspace view runs) decide the type from the name and the content; content that
// is no text (random bytes under a binary, a text and an unknown name, text with one NUL byte)
// is submitted as binary, also where the workspace's type table lacks the generic type, and
// goes to the server, to the other user's update and back through an edit byte for byte.

#include "VROTestServerSides.h"

#include "vdb/VDBMIMETable.h"

#include <random>

namespace TARNIX::TEST
{

namespace
{

class CBinaryRoad : public CTestServerSides
{
protected:
    // n bytes of noise from the seed.
    static std::string Noise(size_t n, unsigned int seed)
    {
        std::mt19937 random(seed);
        std::string bytes(n, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() & 0xff);
        return bytes;
    }
    // Adds the file as the add command does: no type given, the client decides it.
    unsigned int AddUntyped(TSide& side, const std::string& name)
    {
        unsigned int result = 255;
        Record(side,
               [&](VRW::CChangeProxy& proxy)
               {
                   VCM::CFilePath path = WSPath(name);
                   result =
                       proxy.AddFile(path, false, nullptr, false, VCM::CString(), VCM::CString());
               });
        return result;
    }
    // The consistency check's road: the new files it finds below the root are added, with
    // no type given.
    std::vector<std::string> AddFoundFiles(TSide& side)
    {
        VRW::CConsistencyCheck check{VRW::CWorkspacePtr(side.m_oWorkspace.GetObject())};
        VCM::CArray<VCM::CFilePath> roots, none;
        roots.Add(VCM::CFilePath());
        EXPECT_TRUE(check.Analyse(roots, VRW::CConsistencyCheck::CHECK_NEW, true, none, none));
        std::vector<std::string> found;
        for (int i = 0; i < check.GetNewFiles().GetCount(); ++i)
            found.push_back(check.GetNewFiles()[i].GeneratePath().ToStdString());
        const VCM::CArray<VCM::CFilePath> empty;
        EXPECT_EQ(VRW::CConsistencyCheck::ACTIONS_APPLIED,
                  check.PerformActions(check.GetNewFiles(), VCM::CArray<VCM::CString>(), empty,
                                       empty, empty, empty, false, empty, empty, empty, empty,
                                       empty, VCM::CString()))
            << Shown();
        return found;
    }
    // The type the server stored for the file's last revision.
    std::string ServedType(const std::string& name)
    {
        const auto file = m_oServed.m_oModel.FindFileAt(m_oServed.m_nMainStream, "/" + name);
        return file ? file->m_aRevisions.back().m_strType : std::string("<not on the server>");
    }
    // Takes the generic type out of the side's type table, as a workspace holds it whose
    // server never sent it.
    void DropGenericType(TSide& side)
    {
        VDB::CTransaction txn(side.DB().GetDB(), 60000);
        VDB::CIterator<VDB::TMIMERecord> types(&side.DB().GetMIMETable(), 0, &txn);
        VDB::TMIMERecord type;
        for (bool more = types.GetFirst(&type, true); more; more = types.GetNext(&type, true))
            if (type.Type == L"application/generic")
                types.Delete(&type);
        types.Close();
        txn.Commit();
        side.DB().ClearMIMEEntries();
    }
};

struct TBinaryRow
{
    const char* m_pName;
    size_t m_nBytes;      // of noise; 0: the text with one NUL byte
    bool m_bFoundByCheck; // added by the consistency check, else by the add command
};

TEST_P(CBinaryRoad, BinaryContentIsSubmittedAsBinaryAndComesBackByteForByte)
{
    const TBinaryRow rows[] = {
        {"noise.bin", 1024, false}, {"noise.txt", 65536, false}, {"photo.png", 1 << 20, true},
        {"nul.txt", 0, true},       {"more.bin", 4096, true},    {"notes.txt", 0, false},
    };
    JoinAs(m_oB, L"bob", L"hunter2", "wsB");
    LogIn();
    unsigned int seed = 1;
    for (const TBinaryRow& row : rows)
        Write(m_oA, row.m_pName,
              row.m_nBytes ? Noise(row.m_nBytes, seed++)
                           : std::string("a text\nwith one \0 byte\n", 23));
    for (const TBinaryRow& row : rows)
        if (!row.m_bFoundByCheck)
        {
            EXPECT_EQ(0u, AddUntyped(m_oA, row.m_pName)) << row.m_pName << "\n" << Shown();
        }
    std::vector<std::string> expectedFound;
    for (const TBinaryRow& row : rows)
        if (row.m_bFoundByCheck)
            expectedFound.push_back(std::string("/") + row.m_pName);
    std::vector<std::string> found = AddFoundFiles(m_oA);
    std::sort(found.begin(), found.end());
    std::sort(expectedFound.begin(), expectedFound.end());
    EXPECT_EQ(expectedFound, found);
    ASSERT_EQ(0, Submit(m_oA, L"binary files")) << Shown();
    for (const TBinaryRow& row : rows)
        EXPECT_EQ("application/generic", ServedType(row.m_pName)) << row.m_pName;
    EXPECT_EQ(Model(), Disk(m_oA));
    // A's update brings the changeset back as its own.
    bool conflicts = true;
    ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
    EXPECT_FALSE(conflicts);
    EXPECT_EQ(Model(), Disk(m_oA));

    ASSERT_TRUE(Update(m_oB, conflicts)) << Shown();
    EXPECT_FALSE(conflicts);
    EXPECT_EQ(Model(), Disk(m_oB));
    ExpectConsistent(m_oB);

    // An edit of each goes the same way back; A's table no longer holds the generic type.
    DropGenericType(m_oA);
    Write(m_oA, "late.txt", Noise(3000, 99));
    EXPECT_EQ(0u, AddUntyped(m_oA, "late.txt")) << Shown();
    for (const TBinaryRow& row : rows)
    {
        CheckOut(m_oA, row.m_pName);
        Write(m_oA, row.m_pName, Noise(row.m_nBytes ? row.m_nBytes / 2 + 1 : 100, seed++));
    }
    ASSERT_EQ(0, Submit(m_oA, L"binary edits")) << Shown();
    EXPECT_EQ("application/generic", ServedType("late.txt"));
    for (const TBinaryRow& row : rows)
    {
        const auto file =
            m_oServed.m_oModel.FindFileAt(m_oServed.m_nMainStream, std::string("/") + row.m_pName);
        ASSERT_TRUE(file.has_value()) << row.m_pName;
        EXPECT_EQ(2u, file->m_aRevisions.size()) << row.m_pName;
        EXPECT_EQ("application/generic", file->m_aRevisions.back().m_strType) << row.m_pName;
    }
    ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
    EXPECT_EQ(Model(), Disk(m_oA));
    ExpectConsistent(m_oA);
    ASSERT_TRUE(Update(m_oB, conflicts)) << Shown();
    EXPECT_FALSE(conflicts);
    EXPECT_EQ(Model(), Disk(m_oB));
    ExpectConsistent(m_oB);
    ExpectIntegrityClean(m_oA.DB());
    ExpectIntegrityClean(m_oB.DB());
}

INSTANTIATE_TEST_SUITE_P(Engines, CBinaryRoad, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
