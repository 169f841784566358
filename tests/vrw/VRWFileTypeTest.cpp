#include "vcm/VCMEncodingDetect.h"
#include "vrw/VRWWorkspaceFixture.h"

#include <array>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using TARNIX::VCM::CString;
using TARNIX::VRW::CWorkspace;
using TARNIX::VRW::CWorkspacePtr;

namespace
{

class FileTypeTest : public CWorkspaceFixture
{
protected:
    void SetUp() override
    {
        CWorkspaceFixture::SetUp();
        m_pHandle = std::make_unique<CWorkspacePtr>(&MakeWorkspace(ENGINE_SQLITE));
    }
    void TearDown() override
    {
        m_pHandle.reset();
        CWorkspaceFixture::TearDown();
    }
    std::string Write(const std::string& name, const std::string& bytes, int mode = 0644)
    {
        const std::string path = m_tRoots.WriteFile("ws/" + name, bytes);
        ::chmod(path.c_str(), static_cast<mode_t>(mode));
        return path;
    }
    CString TypeOf(const std::string& path, unsigned int tolerance = 30)
    {
        return DB().GetMIMETypeOfFile(Wide(path), true, tolerance);
    }

    std::unique_ptr<CWorkspacePtr> m_pHandle;
};

} // namespace

TEST_F(FileTypeTest, TypeOfADiskFile)
{
    AddTypes({{L"application/generic", L"b", L""},
              {L"application/symlink", L"sb", L""},
              {L"text/plain", L"A", L""},
              {L"text/keyword", L"k", L"*.kw"},
              {L"text/make", L"fu", L"*.mk"},
              {L"text/special", L"ud", L"special/*.dat"},
              {L"application/dat", L"b", L"*.dat"},
              {L"text/utf8bom", L"u", L"*.bom"},
              {L"text/utf16", L"U", L"*.u16"}});
    const std::string invalid = Write("bad.txt", "abc\xc3\x28"
                                                 "defghijk\n");
    ASSERT_NE(std::system(("iconv -f UTF-8 -t UTF-8 '" + invalid + "' >/dev/null 2>&1").c_str()), 0)
        << "the sample must be invalid UTF-8";
    ASSERT_EQ(::symlink("bad.txt", (RootText() + "/link").c_str()), 0);
    const struct
    {
        const char* name;
        std::string bytes;
        int mode;
        unsigned int tolerance;
        const wchar_t* type;
    } cases[] = {
        // A forcing type answers without the content, again for the next file of its kind.
        {"a.mk", std::string("\0\0\0", 3), 0644, 30, L"text/make"},
        {"b.mk", "all:\n", 0644, 30, L"text/make"},
        // A path pattern types only its folder's files, whatever came before.
        {"other/b.dat", std::string("\0\1\2", 3), 0644, 30, L"application/dat"},
        {"special/a.dat", "plain\n", 0644, 30, L"text/special"},
        {"other/c.dat", std::string("\0\1\2", 3), 0644, 30, L"application/dat"},
        // The byte-order mark a type asks for.
        {"x.bom", "\xef\xbb\xbfhi\n", 0644, 30, L"text/utf8bom"},
        {"y.bom", "hi\n", 0644, 30, L"text/plain"},
        {"z.u16", std::string("\xff\xfeh\0i\0", 6), 0644, 30, L"text/utf16"},
        // Without a type of its own: system text, executable or not, or generic.
        {"run.sh", "echo hi\n", 0755, 30, L"text/plain-exec"},
        {"notes", "hi\n", 0644, 30, L"text/plain"},
        {"blob.bin", std::string("\0\x80\xff\0", 4), 0644, 30, L"application/generic"},
        {"blob.exe", std::string("\0\x80\xff\0", 4), 0700, 30, L"application/generic-exec"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypeOf(Write(c.name, c.bytes, c.mode), c.tolerance), c.type) << c.name;
    // Invalid UTF-8 is single-byte text within the tolerance for odd bytes, else binary.
    EXPECT_EQ(TypeOf(invalid, 30), L"text/plain");
    EXPECT_EQ(TypeOf(invalid, 5), L"application/generic");
    EXPECT_EQ(TypeOf(RootText() + "/link"), L"application/symlink");

    // A workspace file the local stream knows has its revision's type, whatever is on disk;
    // any other is typed from the disk.
    CWorkspaceBuilder build(DB());
    const unsigned int root = build.AddFolder(1, 0, L"");
    build.AddFile(1, root, L"notes", L"text/keyword");
    build.SetStreamRoot(1, root);
    build.SetStreamRoot(2, root);
    VCM::CFilePath notes;
    notes.AddItem(L"notes");
    EXPECT_EQ(DB().GetMIMETypeOfFile(notes, true, 30), L"text/keyword");
    VCM::CFilePath script;
    script.AddItem(L"run.sh");
    EXPECT_EQ(DB().GetMIMETypeOfFile(script, true, 30), L"text/plain-exec");
}

TEST_F(FileTypeTest, TypesByNameAndTheirOptions)
{
    // An empty table has only the empty record.
    EXPECT_EQ(DB().GetMIMERecordFromType(L"text/plain")->Type, L"");
    AddTypes({{L"text/plain", L"", L""},
              {L"text/keyword", L"k", L"*.kw"},
              {L"application/x", L"b", L""},
              {L"text/raw", L"L", L""}});
    ForgetShown();
    EXPECT_EQ(DB().GetMIMERecordFromType(L"text/keyword")->Type, L"text/keyword");
    EXPECT_EQ(m_pConnection->m_aMessages.size(), 0u);
    // Neither the name nor the generic type: reported twice, the empty record.
    EXPECT_EQ(DB().GetMIMERecordFromType(L"image/none")->Type, L"");
    EXPECT_EQ(CountShown(L"W0044"), 2);
    AddTypes({{L"application/generic", L"b", L""}});
    ForgetShown();
    EXPECT_EQ(DB().GetMIMERecordFromType(L"image/none")->Type, L"application/generic");
    EXPECT_EQ(CountShown(L"W0044"), 1);
    EXPECT_EQ(DB().GetMIMERecordFromType(L"")->Type, L"application/generic");
    EXPECT_TRUE(WasShown(L"E0814"));

    Workspace().SetLineEnding(VDB::LINE_ENDING_CRLF);
    EXPECT_EQ(DB().GetMIMETypeOptions(L"text/keyword"), 0x0105);
    EXPECT_EQ(DB().GetMIMETypeOptions(L"application/x"), 0);
    Workspace().SetLineEnding(VDB::LINE_ENDING_LF);
    EXPECT_EQ(DB().GetMIMETypeOptions(L"text/plain"), 0x0009);
    EXPECT_EQ(DB().GetMIMETypeOptions(L"text/raw"), 0x1009);
    EXPECT_FALSE(DB().HasWritableMIMEType());
}

// A file typed generic is binary where the table lacks the type, empty or not (a server that
// serves no types): its bytes are read as they are, never converted as text; other unknown
// names keep the stand-in of the empty record.
TEST_F(FileTypeTest, TheGenericTypeIsBinaryWhereTheTableLacksIt)
{
    for (const bool empty : {true, false})
    {
        SCOPED_TRACE(empty ? "empty table" : "table without the generic type");
        if (!empty)
            AddTypes({{L"text/plain", L"", L"*.txt"}});
        EXPECT_TRUE(DB().GetMIMERecordFromType(L"application/generic")->IsBinary());
        const VDB::TMIMERecord* exec = DB().GetMIMERecordFromType(L"application/generic-exec");
        EXPECT_TRUE(exec->IsBinary());
        EXPECT_TRUE(exec->IsOwnerExec());
        EXPECT_EQ(DB().GetMIMETypeOptions(L"application/generic"), 0);
        EXPECT_FALSE(DB().GetMIMERecordFromType(L"image/none")->IsBinary());
    }
}

// A table read empty is not read again at each look-up, yet a type written to it afterwards
// is found at the next one, without the list being emptied by hand; a write rolled back
// leaves the name unknown.
TEST_F(FileTypeTest, ATypeWrittenAfterAnEmptyReadIsFound)
{
    for (const bool commit : {false, true})
    {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        EXPECT_FALSE(DB().GetMIMERecordFromType(L"text/x-new")->IsBinary());
        EXPECT_EQ(DB().GetMIMERecordCount(), 0);
        {
            VDB::CTransaction txn(DB().GetDB(), 60000);
            VDB::CIterator<VDB::TMIMERecord> it(&DB().GetMIMETable(), 0, &txn);
            VDB::TMIMERecord record;
            record.Type = L"text/x-new";
            record.Flags = L"b";
            it.Add(&record);
            it.Close();
            if (commit)
                txn.Commit();
            else
                txn.Abort();
        }
        EXPECT_EQ(DB().GetMIMERecordFromType(L"text/x-new")->IsBinary(), commit);
        EXPECT_EQ(DB().GetMIMERecordCount(), commit ? 1 : 0);
    }
}

// A text file of ASCII alone gets one type whether or not the workspace has learnt the server's
// UTF-8 type of its name yet, also where the system's encoding is not UTF-8: the test runs here
// and again in a child of this program in the C locale.
TEST_F(FileTypeTest, AsciiTextIsTypedAlikeBeforeAndAfterItsTypeIsLearnt)
{
    // The tests' main sets the UTF-8 locale; the child takes the C locale back before the
    // system's encoding is first asked for (and kept).
    const bool child = std::getenv("TARNIX_TEST_C_LOCALE_CHILD") != nullptr;
    if (child)
        ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(TypeOf(Write("early.txt", "seeded\n")), L"text/plain");
    AddTypes({{L"application/generic", L"b", L"*.bin"}, {L"text/plain", L"ud", L"*.txt"}});
    EXPECT_EQ(TypeOf(Write("late.txt", "seeded\n")), L"text/plain");
    EXPECT_EQ(TypeOf(Write("late.bin", "seeded\n")), L"application/generic");
    if (child)
    {
        EXPECT_NE(VCM::GetSystemEncoding(), VFH::ENC_UTF8) << "the child's locale is not C";
        return;
    }
    const std::string self = []
    {
        char path[4096] = {};
        const ssize_t got = ::readlink("/proc/self/exe", path, sizeof path - 1);
        return got > 0 ? std::string(path, static_cast<size_t>(got)) : std::string();
    }();
    ASSERT_FALSE(self.empty());
    const std::string command =
        "env TARNIX_TEST_C_LOCALE_CHILD=1 '" + self +
        "' --gtest_filter=FileTypeTest.AsciiTextIsTypedAlikeBeforeAndAfterItsTypeIsLearnt "
        ">/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "the run in the C locale failed";
}
