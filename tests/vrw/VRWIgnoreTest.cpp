#include "vrw/VRWWorkspaceFixture.h"

#include "vrw/VRWExcludeFileMgr.h"

#include <sys/stat.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using TARNIX::VCM::CFilePath;
using TARNIX::VCM::CString;
using TARNIX::VRW::CExcludeFileMgr;
using TARNIX::VRW::CPathFilter;
using TARNIX::VRW::CWorkspace;
using TARNIX::VRW::CWorkspacePtr;

namespace
{

CFilePath P(const wchar_t* text)
{
    CFilePath path;
    path.Parse(text);
    return path;
}

} // namespace

// The expression each pattern becomes: the golden table of the rewriting, the anchoring with
// the folder quoted, the folder rules and the refusals.
TEST(PathFilter, ExpressionOfEachPattern)
{
    const struct
    {
        const wchar_t* pattern;
        const wchar_t* folder;
        const wchar_t* expression; // null: refused before compiling
        bool folderOnly;
    } cases[] = {
        {L"*.o", L"", L"/[^/]*\\.o$", false},
        {L"build/", L"", L"/build/", true},
        {L"/build", L"/src", L"^/src/build$", false},
        {L"/out/", L"/src/", L"^/src/out/", true},
        {L"/x", L"\\d", L"^/d/x$", false},
        {L"/a.b", L"/x.y(z", L"^/x\\.y\\(z/a\\.b$", false},
        {L"/f", L"/[a]|b^$+{}*?", L"^/\\[a\\]\\|b\\^\\$\\+\\{\\}\\*\\?/f$", false},
        {L"a\\b", L"", L"/a/b$", false},
        {L"?x", L"", L"/.x$", false},
        {L"a+{b}(c)", L"", L"/a\\+\\{b\\}\\(c\\)$", false},
        {L"[ab]*", L"", L"/[ab][^/]*$", false},
        {L"**", L"", L"/[^/]*[^/]*$", false},
        {L" x", L"", L"/ x$", false},
        {L"", L"", nullptr, false},
    };
    for (const auto& c : cases)
    {
        CString expression;
        bool folderOnly = !c.folderOnly;
        const bool built =
            CPathFilter::BuildExpression(c.pattern, c.folder, expression, folderOnly);
        EXPECT_EQ(built, c.expression != nullptr) << c.pattern;
        if (!c.expression)
            continue;
        EXPECT_EQ(expression, c.expression) << c.pattern;
        EXPECT_EQ(folderOnly, c.folderOnly) << c.pattern;
        CPathFilter filter;
        EXPECT_TRUE(filter.Parse(c.pattern, c.folder, folderOnly)) << c.pattern;
    }
    // Ignore files come from the repository: long patterns and many wildcards are refused.
    CString expression;
    bool folderOnly = false;
    EXPECT_TRUE(CPathFilter::BuildExpression(CString(std::wstring(1024, L'a')), L"", expression,
                                             folderOnly));
    EXPECT_FALSE(CPathFilter::BuildExpression(CString(std::wstring(1025, L'a')), L"", expression,
                                              folderOnly));
    EXPECT_TRUE(
        CPathFilter::BuildExpression(CString(std::wstring(64, L'*')), L"", expression, folderOnly));
    EXPECT_FALSE(
        CPathFilter::BuildExpression(CString(std::wstring(65, L'?')), L"", expression, folderOnly));
    CPathFilter broken;
    EXPECT_FALSE(broken.Parse(L"[a", L"", folderOnly));
    EXPECT_FALSE(broken.IncludePath(L"/[a"));
}

namespace
{

class IgnoreFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pConnection = VCM::TObjectInvokeRef<CTestConnectionProxy>(new CTestConnectionProxy);
    }
    void Write(const std::string& name, const std::string& content)
    {
        m_tRoot.WriteFile(name, content);
    }
    bool File(const wchar_t* path)
    {
        return m_oManager.ExcludeFile(P(path), Root(), m_pConnection.GetObject());
    }
    bool Folder(const wchar_t* path)
    {
        return m_oManager.ExcludeFolder(P(path), Root(), m_pConnection.GetObject());
    }
    CFilePath Root() const { return P(CString(m_tRoot.Path().c_str(), wxConvUTF8).wc_str()); }
    std::vector<std::wstring> Warnings() const
    {
        std::vector<std::wstring> texts;
        for (const auto& shown : m_pConnection->m_aMessages)
            if (shown.m_eShown == CTestConnectionProxy::SHOWN_WARNING)
                texts.push_back(shown.m_strText);
        return texts;
    }

    CTempDir m_tRoot;
    CExcludeFileMgr m_oManager;
    VCM::TObjectInvokeRef<CTestConnectionProxy> m_pConnection;
};

} // namespace

TEST_F(IgnoreFileTest, RulesAndTheirPrecedence)
{
    Write(".tnxignore", "# comment\n"
                        "  *.o  \n"
                        "!keep.o\n"
                        "build/\n"
                        "/top.txt\n"
                        "doc/a.txt\n"
                        "?x\n"
                        "sub?y\n"
                        "\n");
    Write(".gitignore", "*\n"); // hidden by the .tnxignore beside it
    Write("sub/.tnxignore", "!*.o\n/local\n");
    Write("sub/deep/.gitignore", "*.tmp\n");
    Write("x(y/.tnxignore", "/z\n");
    Write("empty/.tnxignore", "# nothing\n");
    const struct
    {
        const wchar_t* path;
        bool folder;
        bool excluded;
    } cases[] = {
        {L"/a.o", false, true},
        {L"/keep.o", false, false},        // an include beats an exclude
        {L"/a.c", false, false},           // the hidden .gitignore would exclude it
        {L"/sub/b.o", false, false},       // the nearest file with a matching rule decides
        {L"/sub/deep/c.o", false, false},  // its own file has no matching rule: sub's does
        {L"/sub/deep/c.tmp", false, true}, // a lone .gitignore is used
        {L"/build", true, true},           // a folder rule, at any depth
        {L"/sub/build", true, true},
        {L"/sub/build/x.c", false, true}, // and everything below it
        {L"/build", false, false},        // but not a file of that name
        {L"/a.o", true, false},           // a file rule never excludes a folder
        {L"/top.txt", false, true},       // anchored to the file's folder
        {L"/sub/top.txt", false, false},
        {L"/sub/local", false, true},
        {L"/local", false, false},
        {L"/doc/a.txt", false, true}, // a "/" inside: not anchored
        {L"/x/doc/a.txt", false, true},
        {L"/ax", false, true},    // "?" is one character
        {L"/sub/y", false, true}, // a "/" included
        {L"/sub/x", false, false},
        {L"/x(y/z", false, true},     // the folder name is taken literally
        {L"/empty/a.o", false, true}, // an empty file adds nothing
        {L"/a.o/b", false, false},    // "*" stays within one item
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.folder ? Folder(c.path) : File(c.path), c.excluded)
            << (c.folder ? "folder " : "file ") << CString(c.path).utf8_str().data();
    EXPECT_TRUE(Warnings().empty());
}

// An ignore file in each Unicode form its mark names, with lines ended by LF and CR LF: every
// form gives the same rules (the mark none of them), and none is refused.
TEST_F(IgnoreFileTest, EveryMarkedUnicodeFormGivesItsRules)
{
    const std::u32string text = U"*.o\r\n!keep\u00e9.o\nbuild/\r\n\U0001F600*.txt\n";
    const auto encode = [&](int width, bool bigEndian)
    {
        std::u32string units;
        for (char32_t c : text)
            if (width == 2 && c > 0xFFFF)
            {
                units += static_cast<char32_t>(0xD800 + ((c - 0x10000) >> 10));
                units += static_cast<char32_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            else
                units += c;
        std::string bytes;
        for (char32_t unit : U"\uFEFF" + units)
            for (int i = 0; i < width; ++i)
            {
                const int shift = 8 * (bigEndian ? width - 1 - i : i);
                bytes += static_cast<char>((unit >> shift) & 0xFF);
            }
        return bytes;
    };
    const struct
    {
        const char* form;
        std::string bytes;
    } forms[] = {
        {"UTF-8", "\xEF\xBB\xBF*.o\r\n!keep\xC3\xA9.o\nbuild/\r\n\xF0\x9F\x98\x80*.txt\n"},
        {"UTF-16 LE", encode(2, false)},
        {"UTF-16 BE", encode(2, true)},
        {"UTF-32 LE", encode(4, false)},
        {"UTF-32 BE", encode(4, true)},
    };
    for (const auto& f : forms)
    {
        Write(".tnxignore", f.bytes);
        m_oManager.Reset();
        EXPECT_TRUE(File(L"/a.o")) << f.form;
        EXPECT_FALSE(File(L"/keep\u00e9.o")) << f.form;
        EXPECT_TRUE(Folder(L"/build")) << f.form;
        EXPECT_TRUE(File(L"/\U0001F600x.txt")) << f.form;
        EXPECT_FALSE(File(L"/a.c")) << f.form;
    }
    EXPECT_TRUE(Warnings().empty());
}

// One manager asked of files one after the other, the same folder again, another folder of
// the same name in a second root, a folder above and one below, answers each as a manager
// asked of that file alone does: the folder last asked for is never taken for another.
TEST_F(IgnoreFileTest, FilesOneAfterAnotherAnswerAsAlone)
{
    CTempDir other;
    Write(".tnxignore", "*.o\n");
    Write("sub/.tnxignore", "*.c\n!keep.o\n");
    other.WriteFile("sub/.tnxignore", "*.h\n");
    other.WriteFile("sub/deep/.gitignore", "*.txt\n");
    const CFilePath first = Root();
    const CFilePath second = P(CString(other.Path().c_str(), wxConvUTF8).wc_str());
    const struct
    {
        const wchar_t* path;
        bool second; // in the second root
    } walk[] = {
        {L"/sub/a.c", false},
        {L"/sub/b.c", false},
        {L"/sub/a.c", true},
        {L"/sub/a.h", true},
        {L"/sub/a.h", false},
        {L"/sub/keep.o", false},
        {L"/sub/keep.o", true},
        {L"/a.o", false},
        {L"/sub/deep/a.txt", true},
        {L"/sub/a.txt", true},
        {L"/sub/deep/a.txt", false},
        {L"/subx/a.c", false},
        {L"/su/a.c", false},
        {L"/sub/a.c", false},
        {L"/a.c", true},
    };
    CExcludeFileMgr walked;
    for (const auto& w : walk)
    {
        const CFilePath& root = w.second ? second : first;
        CExcludeFileMgr alone;
        EXPECT_EQ(walked.ExcludeFile(P(w.path), root, nullptr),
                  alone.ExcludeFile(P(w.path), root, nullptr))
            << CString(w.path).utf8_str().data() << (w.second ? " second" : " first");
    }
    // The answers themselves, as the rules say.
    EXPECT_TRUE(walked.ExcludeFile(P(L"/sub/a.c"), first, nullptr));
    EXPECT_FALSE(walked.ExcludeFile(P(L"/sub/a.c"), second, nullptr));
    EXPECT_TRUE(walked.ExcludeFile(P(L"/sub/a.h"), second, nullptr));
    EXPECT_FALSE(walked.ExcludeFile(P(L"/sub/keep.o"), first, nullptr));
    EXPECT_FALSE(walked.ExcludeFile(P(L"/sub/keep.o"), second, nullptr));
    EXPECT_TRUE(walked.ExcludeFile(P(L"/sub/deep/a.txt"), second, nullptr));
    EXPECT_FALSE(walked.ExcludeFile(P(L"/sub/deep/a.txt"), first, nullptr));
    EXPECT_FALSE(walked.ExcludeFile(P(L"/subx/a.c"), first, nullptr));
    // Emptied, the manager reads the files again.
    walked.Reset();
    Write("sub/.tnxignore", "*.h\n");
    EXPECT_FALSE(walked.ExcludeFile(P(L"/sub/a.c"), first, nullptr));
    EXPECT_TRUE(walked.ExcludeFile(P(L"/sub/a.h"), first, nullptr));
}

// Rules that don't compile and files that can't be read are reported, and the rest applies.
TEST_F(IgnoreFileTest, BrokenRulesAreReportedAndSkipped)
{
    Write(".tnxignore", "!\n[a\n*.o\n");
    Write("locked/.tnxignore", "*.c\n");
    ASSERT_EQ(::chmod(m_tRoot.Sub("locked/.tnxignore").c_str(), 0), 0);
    const bool root = ::geteuid() == 0;
    EXPECT_TRUE(File(L"/a.o"));
    EXPECT_EQ(File(L"/locked/a.c"), root);
    const std::wstring file = CString(m_tRoot.Sub(".tnxignore").c_str(), wxConvUTF8).ToStdWstring();
    const std::vector<std::wstring> warnings = Warnings();
    ASSERT_GE(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], L"Failed to add include filter '' from ignore file '" + file + L"'");
    EXPECT_EQ(warnings[1], L"Failed to add exclude filter '[a' from ignore file '" + file + L"'");
    EXPECT_EQ(warnings.size(), root ? 2u : 3u);

    // Cached until a reset, which reads the files again.
    Write(".tnxignore", "*.c\n");
    EXPECT_TRUE(File(L"/a.o"));
    m_oManager.Reset();
    EXPECT_FALSE(File(L"/a.o"));
    EXPECT_TRUE(File(L"/b.c"));
}

namespace
{

class StreamIgnoreTest : public CWorkspaceFixture
{
protected:
    void SetIgnoreText(const wchar_t* text)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TStreamRecord> it(&DB().GetStreamTable(), 0, &txn);
        VDB::TStreamRecord parent;
        parent.ID = 1;
        ASSERT_TRUE(it.GetEqual(&parent, true));
        parent.Props.SetProperty(1, CString(text));
        it.Update(&parent);
        it.Close();
        txn.Commit();
        DB().FlushStreamCache();
        DB().LoadIgnorePaths(true);
    }
};

} // namespace

// The stream's patterns are wildcards over the whole workspace path; then the ignore files of
// the root that manages the path decide.
TEST_F(StreamIgnoreTest, StreamPatternsThenTheIgnoreFiles)
{
    CWorkspace& ws = MakeWorkspace(
        ENGINE_SQLITE, {{L"/src", m_tRoots.Sub("one")}, {L"/doc", m_tRoots.Sub("two")}});
    CWorkspacePtr handle(&ws);
    m_tRoots.WriteFile("two/.gitignore", "*.txt\n");
    m_tRoots.WriteFile("one/.tnxignore", "*.c\n");
    SetIgnoreText(L"*.o;/build/*;build/*;*.O;;x");
    const struct
    {
        const wchar_t* path;
        bool folder;
        bool ignored;
    } cases[] = {
        {L"/src/a.o", false, true}, {L"/build", true, true},         {L"/build/x", false, true},
        {L"/buildx", true, false},  {L"/src/build/y", false, false}, {L"/a.c", false, false},
        {L"/x", false, false}, // every path text starts with "/"
    };
    for (const auto& c : cases)
        EXPECT_EQ(DB().ShouldFileBeIgnored(P(c.path), c.folder), c.ignored)
            << CString(c.path).utf8_str().data();
    EXPECT_EQ(DB().GetIgnorePatterns().GetCount(), 8); // "/build/*" twice, "" once

    // An ignore file in the second root governs the paths mapped there, not the first root's.
    EXPECT_TRUE(DB().ShouldFileBeIgnored(P(L"/doc/readme.txt"), false));
    EXPECT_FALSE(DB().ShouldFileBeIgnored(P(L"/src/readme.txt"), false));
    EXPECT_TRUE(DB().ShouldFileBeIgnored(P(L"/src/main.c"), false));
    EXPECT_FALSE(DB().ShouldFileBeIgnored(P(L"/doc/main.c"), false));
    EXPECT_FALSE(DB().ShouldFileBeIgnored(P(L"/other/main.c"), false));

    EXPECT_FALSE(DB().ShouldCreateSCCFile(L"/src"));
}
