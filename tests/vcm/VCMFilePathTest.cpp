/*
 * Runs CFilePath through parsing, text generation, comparison, editing, placement below a root and
 * checks against links on disk, largely from tables of cases. Paths are usually built with P and
 * read back through Items, which gives the decoded texts, or Stored, which gives the raw bytes, so
 * meaning and storage are both compared. Two randomised tests apply the same operations to paths
 * and to plain vectors of strings and compare the two at intervals. The tests that touch the disk
 * plant files and links in temporary folders first, and their expected answers depend on that
 * order.
 */
#include "vcm/VCMFilePath.h"

#include "common/TestTempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using TARNIX::TEST::CTempDir;
using namespace TARNIX::VCM;

namespace
{

// Items of a path joined by "|", so a whole path compares in one assertion.
std::wstring Items(const CFilePath& path)
{
    std::wstring out;
    for (unsigned long i = 0; i < path.GetItemCount(); ++i)
    {
        if (i > 0)
            out += L"|";
        out += path.GetItemText(i);
    }
    return out;
}

// A failed parse is recorded as a test failure but does not stop the caller, which then goes on
// with whatever the path holds.
CFilePath P(const wchar_t* text)
{
    CFilePath path;
    EXPECT_TRUE(path.Parse(text));
    return path;
}

std::string Stored(const CFilePath& path)
{
    // The length is passed explicitly because every stored item ends in a NUL; building the string
    // from the pointer alone would stop after the first item.
    return std::string(static_cast<const char*>(path.GetBuffer()), path.GetBufferLength());
}

// Widens byte by byte, which is right for ASCII text only. A UTF-8 "ö" would become two
// characters, so non-ASCII names have to be added as wide literals.
std::wstring W(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

} // namespace

TEST(FilePath, ParseTable)
{
    // Both slash kinds separate items and empty items are dropped, so "/a//b/" gives a and b. A
    // doubled separator at the very start is the exception: it is kept as a first item holding one
    // separator, which marks a server path. Without normalising, ".." stays an ordinary item.
    struct
    {
        const wchar_t* text;
        const wchar_t* items;
    } cases[] = {
        {L"", L""},
        {L"/", L""},
        {L"/a//b/", L"a|b"},
        {L"a/b", L"a|b"},
        {L"/usr//local/", L"usr|local"},
        {L"\\\\server\\share\\x", L"\\|server|share|x"},
        {L"//", L"/"},
        {L"C:\\dir", L"C:|dir"},
        {L"a/../b", L"a|..|b"},
        {L"/\u00e9t\u00e9/\U0001F600", L"\u00e9t\u00e9|\U0001F600"},
        {L"/ascii/then/\u00fc/x", L"ascii|then|\u00fc|x"},
    };
    for (const auto& c : cases)
    {
        CFilePath path;
        // The old item shows that Parse replaces the content and does not append to it.
        path.AddItem(L"old");
        EXPECT_TRUE(path.Parse(c.text)) << c.text;
        EXPECT_EQ(Items(path), c.items) << c.text;
        // A path that held nothing, or one shared with a copy, reads the same.
        CFilePath fresh;
        EXPECT_TRUE(fresh.Parse(c.text)) << c.text;
        EXPECT_EQ(Stored(fresh), Stored(path)) << c.text;
        // While the copy is alive the record may be shared, so parsing again must produce the same
        // bytes without disturbing what the copy sees.
        const CFilePath copy(fresh);
        EXPECT_TRUE(fresh.Parse(c.text)) << c.text;
        EXPECT_EQ(Stored(fresh), Stored(copy)) << c.text;
    }
    // A length stops the text early, and so does an embedded NUL.
    CFilePath path;
    // Five characters of "/ab/cd/ef" are "/ab/c", so the second item is cut to "c".
    EXPECT_TRUE(path.Parse(L"/ab/cd/ef", 5));
    EXPECT_EQ(Items(path), L"ab|c");
}

TEST(FilePath, FailedParseLeavesPathUnchanged)
{
    // The two lengths sit on either side of the limit for an item: 127 characters are accepted,
    // 128 make Parse return false.
    const std::wstring item127(127, L'x');
    const std::wstring item128(128, L'y');
    CFilePath path;
    EXPECT_TRUE(path.Parse((L"/a/" + item127).c_str()));
    EXPECT_EQ(path.GetItemLength(1), 127u);

    const CFilePath before(path);
    // The oversized item comes after items that were already read ("p" and "q"), once in the
    // middle and once at the end. Those earlier items must not survive the failure.
    for (const std::wstring& bad : {L"/p/q/" + item128 + L"/r", L"/p/" + item128})
    {
        EXPECT_FALSE(path.Parse(bad.c_str()));
        EXPECT_TRUE(path.IsEqualTo(before, true)) << "items of a failed parse were kept";
    }
    // A lone surrogate has no UTF-8 form. This is reported by an exception, unlike an item that is
    // too long, which gives a false return.
    const wchar_t surrogate[] = {L'/', L'a', L'/', static_cast<wchar_t>(0xD800), 0};
    EXPECT_THROW(path.Parse(surrogate), EFilePathEncodingError);
    EXPECT_TRUE(path.IsEqualTo(before, true));
    EXPECT_THROW(path.AddItem(surrogate), EFilePathEncodingError);
    EXPECT_TRUE(path.IsEqualTo(before, true));
    // Items are judged in order: the first one that fails decides how the parse fails.
    const std::wstring bad(1, static_cast<wchar_t>(0xD800));
    EXPECT_THROW(path.Parse((L"/a/" + bad + L"/" + item128).c_str()), EFilePathEncodingError);
    EXPECT_FALSE(path.Parse((L"/\u00fc/" + item128 + L"/" + bad).c_str()));
    EXPECT_TRUE(path.IsEqualTo(before, true));
    // The same two failures on a path that never held anything must leave neither items nor stored
    // bytes behind.
    CFilePath fresh;
    EXPECT_THROW(fresh.Parse(surrogate), EFilePathEncodingError);
    EXPECT_FALSE(fresh.Parse(item128.c_str()));
    EXPECT_EQ(fresh.GetItemCount(), 0u);
    EXPECT_EQ(fresh.GetBufferLength(), 0u);
    EXPECT_EQ(EFilePathEncodingError().GetErrorMessage(), L"File path encoding error detected");
}

TEST(FilePath, NormaliseMakesAbsolute)
{
    CTempDir dir;
    char buffer[4096];
    // The current folder belongs to the whole process, so it is remembered here and restored as
    // soon as the relative path has been parsed.
    ASSERT_NE(::getcwd(buffer, sizeof(buffer)), nullptr);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    CFilePath path;
    // The third argument asks for normalising: "." disappears, "x/.." cancels out, and the current
    // folder goes in front, which leaves "sub/file.txt" below the temporary folder.
    EXPECT_TRUE(path.Parse(L"sub/./x/../file.txt", -1, true));
    ASSERT_EQ(::chdir(buffer), 0);
    CFilePath expected = P(W(dir.Path()).c_str());
    expected.AddItem(L"sub");
    expected.AddItem(L"file.txt");
    EXPECT_EQ(path.GeneratePath(), expected.GeneratePath());
}

TEST(FilePath, GenerationForms)
{
    // With backslashes the last argument decides whether a plain path gets a leading separator.
    // Server and drive paths ignore it: "C:\x" reads the same either way. The default form with
    // "/" puts a slash before the first item whatever that item is, hence "/C:/x".
    struct
    {
        const wchar_t* text;
        const wchar_t* slash;
        const wchar_t* relative;
        const wchar_t* absolute;
    } cases[] = {
        {L"", L"", L"", L""},
        {L"/usr//local/", L"/usr/local", L"usr\\local", L"\\usr\\local"},
        {L"\\\\srv\\share", L"/\\/srv/share", L"\\\\srv\\share", L"\\\\srv\\share"},
        {L"C:\\x", L"/C:/x", L"C:\\x", L"C:\\x"},
    };
    for (const auto& c : cases)
    {
        const CFilePath path = P(c.text);
        EXPECT_EQ(path.GeneratePath(), c.slash) << c.text;
        EXPECT_EQ(path.GeneratePath(L'\\', false), c.relative) << c.text;
        EXPECT_EQ(path.GeneratePath(L'\\', true), c.absolute) << c.text;
        // GetPathStringLen must be an upper bound for the generated text, so that a buffer sized
        // from it is large enough.
        EXPECT_LE(static_cast<unsigned long>(path.GeneratePath().length()) + 1,
                  path.GetPathStringLen() + 1);
    }
    const CFilePath base = P(L"/ws/root");
    const CFilePath rel = P(L"src/a.c");
    EXPECT_EQ(rel.GeneratePath(base, 0UL), L"/ws/root/src/a.c");
    // The number is how many leading items of the relative path are skipped: with 1, "src" is left
    // out and "a.c" follows the base directly.
    EXPECT_EQ(rel.GeneratePath(base, 1UL), L"/ws/root/a.c");
    EXPECT_EQ(rel.GeneratePath(base, L'\\', true), L"\\ws\\root\\src\\a.c");
    EXPECT_EQ(CFormattedFilePath(base, rel).GetText(), L"/ws/root/src/a.c");
    // The second argument asks for a trailing separator. It matters most for a file directly below
    // the top: its folder is "/" with it and an empty text without it.
    EXPECT_EQ(P(L"/a/b/c.txt").GenerateFolderPath(false, true), L"/a/b/");
    EXPECT_EQ(P(L"/a").GenerateFolderPath(false, true), L"/");
    EXPECT_EQ(P(L"/a").GenerateFolderPath(false, false), L"");
    EXPECT_EQ(rel.GenerateFolderPath(base), L"/ws/root/src");
}

TEST(FilePath, ComparisonsFollowTheFileSystem)
{
    const CFilePath upper = P(L"/A/b");
    const CFilePath lower = P(L"/a/B");
    // Names differing in case are different names on this file system.
    EXPECT_EQ(upper == lower, FileSystemIgnoresCase());
    EXPECT_EQ(upper.IsEqualTo(lower, false), FileSystemIgnoresCase());
    EXPECT_FALSE(upper.IsEqualTo(lower, true));
    EXPECT_TRUE(P(L"/a/b") == P(L"a//b/"));
    EXPECT_TRUE(CFilePath() == P(L"/"));
    EXPECT_FALSE(P(L"/a") == P(L"/a/b"));

    CFilePath rest;
    // The rest starts with an item in it, because a failed comparison has to empty it and not
    // leave an old remainder for the caller to use.
    rest.AddItem(L"junk");
    EXPECT_FALSE(P(L"/A/b/c").IsSupersetOf(P(L"/a/b"), &rest, false));
    EXPECT_EQ(rest.GetItemCount(), 0u);
    EXPECT_EQ(P(L"/A/b/c").IsSupersetOf(P(L"/a/b"), &rest, true), FileSystemIgnoresCase());
    // The longer path is the superset: it holds all items of the folder given, and the rest
    // receives what follows them, here c and d.
    EXPECT_TRUE(P(L"/a/b/c/d").IsSupersetOf(P(L"/a/b"), &rest));
    EXPECT_EQ(Items(rest), L"c|d");
    EXPECT_TRUE(P(L"/a/b").IsSupersetOf(P(L"/a/b"), &rest));
    EXPECT_EQ(rest.GetItemCount(), 0u);
    EXPECT_FALSE(P(L"/a").IsSupersetOf(P(L"/a/b")));
    // Items are compared whole, so "/ab" does not count as lying below "/a" although its text
    // begins with it.
    EXPECT_FALSE(P(L"/ab/c").IsSupersetOf(P(L"/a")));
    // The empty path is a prefix of any path, so the rest is then the complete path.
    EXPECT_TRUE(P(L"/a").IsSupersetOf(CFilePath(), &rest));
    EXPECT_EQ(Items(rest), L"a");
    // The remainder may be the path itself.
    CFilePath self = P(L"/x/y/z");
    EXPECT_TRUE(self.IsSupersetOf(P(L"/x"), &self));
    EXPECT_EQ(Items(self), L"y|z");

    // Only the folders count here, that is, all items but the last. "/a/x" and "/a/x/y" differ
    // because their folders are "/a" and "/a/x".
    EXPECT_TRUE(P(L"/a/x").IsPathSame(P(L"/a/y")));
    EXPECT_FALSE(P(L"/a/x").IsPathSame(P(L"/b/x")));
    EXPECT_TRUE(P(L"x").IsPathSame(P(L"y")));
    EXPECT_FALSE(P(L"/a/x").IsPathSame(P(L"/a/x/y")));

    CFilePath file = P(L"/src/Main.c");
    // Taking over the spelling of another path makes sense only where both name the same file.
    // Where case matters the call returns false and the path keeps its own spelling.
    EXPECT_EQ(file.CorrectCaseFrom(P(L"/SRC/main.c")), FileSystemIgnoresCase());
    EXPECT_EQ(file.GeneratePath(), FileSystemIgnoresCase() ? L"/SRC/main.c" : L"/src/Main.c");
}

TEST(FilePath, ItemQueries)
{
    // The extension is what follows the last dot of the last item. Without a dot it is the whole
    // item, so a pattern can still be matched against "Makefile", and the leading dot of
    // ".profile" counts like any other.
    struct
    {
        const wchar_t* path;
        const wchar_t* extension;
    } cases[] = {{L"/a/file.tar.gz", L"gz"},
                 {L"/a/Makefile", L"Makefile"},
                 {L"/a/.profile", L"profile"},
                 {L"", L""}};
    for (const auto& c : cases)
        EXPECT_EQ(P(c.path).GetExtension(), c.extension) << c.path;

    const CFilePath path = P(L"/\u00e9/*.c/**/x");
    unsigned long length = 99;
    EXPECT_STREQ(path.GetItemText(0, &length), L"\u00e9");
    // The length handed back with the text counts characters, while GetItemLength counts stored
    // UTF-8 bytes: "é" is 1 against 2.
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(path.GetItemLength(0), 2u);
    // An index past the end gives an empty text and also resets the length, which still holds 1
    // from the call above.
    EXPECT_STREQ(path.GetItemText(10, &length), L"");
    EXPECT_EQ(length, 0u);
    EXPECT_STREQ(path.GetLastItemText(), L"x");
    EXPECT_STREQ(CFilePath().GetLastItemText(), L"");
    EXPECT_EQ(path.GetPatternPrecedence(), 2u);
    // One plus, for each item, its stored bytes and a separator or terminator: "é" 2+1, "*.c" 3+1,
    // "**" 2+1 and "x" 1+1, together 13.
    EXPECT_EQ(path.GetPathStringLen(), 1u + 3 + 4 + 3 + 2);
}

TEST(FilePath, ChangingItems)
{
    CFilePath path = P(L"/a/b");
    path.RemoveFirstItem();
    // Removing the first item also moves the remaining bytes to the front: nothing of "a" may stay
    // in the stored form, as callers read it as a whole.
    EXPECT_EQ(Stored(path), std::string("b\0", 2));
    path.RemoveLastItem();
    EXPECT_EQ(path.GetItemCount(), 0u);
    // Removing from an empty path, at either end, does nothing.
    path.RemoveLastItem();
    path.RemoveFirstItem();
    EXPECT_EQ(path.GeneratePath(), L"");

    path = P(L"/a/bb/c");
    // SetItemText overwrites an item in place, so it takes only a text of the same length at an
    // existing index. The two calls after this one break one condition each and change nothing;
    // ReplaceItem is the call that can alter the length.
    path.SetItemText(1, L"xy");
    EXPECT_EQ(path.GeneratePath(), L"/a/xy/c");
    path.SetItemText(1, L"xyz"); // another length: kept
    path.SetItemText(7, L"q");
    EXPECT_EQ(path.GeneratePath(), L"/a/xy/c");
    path.ReplaceItem(1, L"longer");
    EXPECT_EQ(path.GeneratePath(), L"/a/longer/c");
    path.Prepend(P(L"/r/s"));
    EXPECT_EQ(path.GeneratePath(), L"/r/s/a/longer/c");
    path.RemoveUnion(P(L"/r/s"));
    EXPECT_EQ(path.GeneratePath(), L"/a/longer/c");
    // Source and target are one object, so the items to copy must be fixed before the path grows:
    // three items become six, not an endless or torn sequence.
    path.Append(path);
    EXPECT_EQ(path.GeneratePath(), L"/a/longer/c/a/longer/c");
    // A null text adds an empty item, so the count still goes up by one, to 7.
    path.AddItem(nullptr);
    EXPECT_EQ(path.GetItemCount(), 7u);
    EXPECT_EQ(path.GetItemLength(6), 0u);
}

TEST(FilePath, AssignFromBufferKeepsItemLengthsRight)
{
    // In the raw form each item ends in a NUL. Empty items are dropped and bytes after the last
    // NUL are ignored, so "a\0b" keeps only "a". Separators and ".." inside an item are stored as
    // they stand, which Parse would not do for a separator. The sizes are given because the
    // literals contain NULs.
    struct
    {
        std::string bytes;
        const wchar_t* items;
        std::string stored;
    } cases[] = {
        {std::string("a\0\0b\0", 5), L"a|b", std::string("a\0b\0", 4)},
        {std::string("a\0b", 3), L"a", std::string("a\0", 2)},
        {std::string("\0\0", 2), L"", std::string()},
        {std::string("..\0x/y\0", 7), L"..|x/y", std::string("..\0x/y\0", 7)},
    };
    for (const auto& c : cases)
    {
        CFilePath path = P(L"/old/items");
        path.AssignFromBuffer(c.bytes.data(), static_cast<unsigned long>(c.bytes.size()));
        EXPECT_EQ(Items(path), c.items);
        EXPECT_EQ(Stored(path), c.stored);
        for (unsigned long i = 0; i < path.GetItemCount(); ++i)
            EXPECT_EQ(path.GetItemLength(i), std::wcslen(path.GetItemText(i)));
    }
    CFilePath path;
    // A null buffer counts as empty whatever length comes with it.
    path.AssignFromBuffer(nullptr, 10);
    EXPECT_EQ(path.GetItemCount(), 0u);
    // Round trip through the stored form, and assignment from its own buffer.
    path = P(L"/x/\u00fc/z");
    const std::string stored = Stored(path);
    // The source is the path's own memory, which must be read before it is released or
    // overwritten.
    path.AssignFromBuffer(path.GetBuffer(), path.GetBufferLength());
    EXPECT_EQ(Stored(path), stored);
    // Stored bytes that are not UTF-8 throw when read.
    const char bad[] = {'o', 'k', 0, static_cast<char>(0xFF), 0};
    path.AssignFromBuffer(bad, sizeof(bad));
    EXPECT_STREQ(path.GetItemText(0), L"ok");
    EXPECT_THROW(path.GetItemText(1), EFilePathEncodingError);
    EXPECT_THROW(path.GeneratePath(), EFilePathEncodingError);
    // The output text must keep its old value when generation throws, so that a caller does not go
    // on with half a path.
    CString text(L"kept");
    EXPECT_THROW(path.GeneratePath(P(L"/a"), text, 0), EFilePathEncodingError);
    EXPECT_EQ(text, L"kept");
    EXPECT_THROW(path.GeneratePath(text), EFilePathEncodingError);
}

// Random operations on paths (plain and pooled, shared by copies) checked against vectors of
// strings: catches copy-on-write, pool and offset bookkeeping faults.
TEST(FilePath, ModelBasedCopyOnWrite)
{
    std::mt19937 rng(1234);
    // The pools are declared before the paths and so are destroyed after them; a path allocated in
    // a pool needs that pool for as long as it uses its memory.
    CFilePathMemPool pool;
    CFilePathMemPool otherPool;
    const int kPaths = 6;
    std::vector<CFilePath> paths;
    for (int i = 0; i < kPaths; ++i)
        paths.emplace_back(i % 3 == 0 ? &pool : (i % 3 == 1 ? &otherPool : nullptr));
    std::vector<std::vector<std::wstring>> model(kPaths);
    auto name = [&rng]()
    {
        std::wstring s;
        // Length 0 is wanted here: AddItem and ReplaceItem keep empty items, unlike Parse.
        const int n = static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k)
            s += static_cast<wchar_t>(L'a' + rng() % 26);
        if (rng() % 5 == 0)
            s += L'\u00e9';
        return s;
    };
    for (int step = 0; step < 20000; ++step)
    {
        const int a = static_cast<int>(rng() % kPaths);
        // Both indexes may be equal, which turns the assignments, Append and Prepend below into
        // operations of a path on itself.
        const int b = static_cast<int>(rng() % kPaths);
        CFilePath& p = paths[a];
        auto& m = model[a];
        switch (rng() % 10)
        {
        case 0:
        case 1:
        {
            const std::wstring s = name();
            p.AddItem(s.c_str());
            m.push_back(s);
            break;
        }
        case 2:
            p.RemoveLastItem();
            if (!m.empty())
                m.pop_back();
            break;
        case 3:
            p.RemoveFirstItem();
            if (!m.empty())
                m.erase(m.begin());
            break;
        case 4:
            p = paths[b];
            model[a] = model[b];
            break;
        case 5:
            // The pool is chosen anew for each call, so a path can move between pooled and heap
            // storage during the run.
            p.Assign(paths[b], rng() % 2 ? &pool : nullptr);
            model[a] = model[b];
            break;
        case 6:
            if (!m.empty())
            {
                const unsigned long i = rng() % m.size();
                const std::wstring s = name();
                p.ReplaceItem(i, s.c_str());
                m[i] = s;
            }
            break;
        case 7:
            // The limit holds back growth: a path appended to itself doubles, so without a cap a
            // few dozen such steps would exhaust memory.
            if (m.size() + model[b].size() < 60)
            {
                // The items are copied first because model[b] may be m itself, and a vector must
                // not be given its own range to insert.
                const auto other = model[b];
                p.Append(paths[b]);
                m.insert(m.end(), other.begin(), other.end());
            }
            break;
        case 8:
            if (m.size() + model[b].size() < 60)
            {
                const auto other = model[b];
                p.Prepend(paths[b]);
                m.insert(m.begin(), other.begin(), other.end());
            }
            break;
        case 9:
            // Emptying is made rarer than the other operations, about one step in 40, so that
            // paths have time to grow and be shared.
            if (rng() % 4 == 0)
            {
                p.Empty();
                m.clear();
            }
            break;
        }
        // Comparing every path is costly, so it is done on every 97th step and on each of the last
        // 99, where a late fault would otherwise go unseen. All paths are checked, not just the
        // one changed, since a faulty write would damage the paths sharing its record.
        if (step % 97 == 0 || step > 19900)
        {
            for (int i = 0; i < kPaths; ++i)
            {
                ASSERT_EQ(paths[i].GetItemCount(), model[i].size()) << "step " << step;
                for (size_t k = 0; k < model[i].size(); ++k)
                    ASSERT_EQ(paths[i].GetItemText(k), model[i][k]) << "step " << step;
            }
        }
    }
    // Paths kept beyond the pools' life hold heap data once changed.
    paths.clear();
}

// Random operations that rebuild a path from paths that may be itself, share its record or
// live in another pool (AssignUnderRoot, AssignFromBuffer of a stored form, IsSupersetOf with
// the rest, Parse, moves), with items short and long so that records grow, shrink and are
// reused between sizes; checked against vectors of strings.
TEST(FilePath, ModelBasedRebuildFromSelfAndShared)
{
    std::mt19937 rng(4321);
    CFilePathMemPool pool;
    const int kPaths = 5;
    std::vector<CFilePath> paths;
    for (int i = 0; i < kPaths; ++i)
        paths.emplace_back(i == 0 ? &pool : nullptr);
    std::vector<std::vector<std::wstring>> model(kPaths);
    auto name = [&rng]()
    {
        std::wstring s;
        // One name in three has 1 to 120 characters, the others 1 to 6. With the accent added the
        // longest is 121, still below the limit of 127 for Parse. Names are never empty, because
        // Parse and AssignFromBuffer would drop such an item and the model would no longer agree.
        const int n = 1 + static_cast<int>(rng() % 3 == 0 ? rng() % 120 : rng() % 6);
        for (int k = 0; k < n; ++k)
            s += static_cast<wchar_t>(L'a' + rng() % 26);
        if (rng() % 6 == 0)
            s += L'\u00e9';
        return s;
    };
    // Builds the text that GeneratePath should give for a model: a slash before each item, and
    // nothing at all for an empty path.
    auto text = [](const std::vector<std::wstring>& m)
    {
        std::wstring out;
        for (const std::wstring& item : m)
            out += L"/" + item;
        return out;
    };
    for (int step = 0; step < 20000; ++step)
    {
        const int a = static_cast<int>(rng() % kPaths);
        const int b = static_cast<int>(rng() % kPaths);
        const int c = static_cast<int>(rng() % kPaths);
        CFilePath& p = paths[a];
        auto& m = model[a];
        switch (rng() % 9)
        {
        case 0:
        case 1:
        {
            const std::wstring s = name();
            p.AddItem(s.c_str());
            m.push_back(s);
            break;
        }
        case 2:
            if (m.size() > 3)
            {
                p.RemoveFirstItem();
                m.erase(m.begin());
            }
            p.RemoveLastItem();
            if (!m.empty())
                m.pop_back();
            break;
        case 3:
        {
            // root and outside may be the path itself or each other.
            const auto root = model[b];
            const auto outside = model[c];
            const bool placed = p.AssignUnderRoot(paths[b], paths[c]);
            // The names consist of letters only, so an empty outside path is the one reason left
            // for a refusal. The path and its model then both stay as they were.
            ASSERT_EQ(placed, !outside.empty()) << "step " << step;
            if (placed)
            {
                m = root;
                m.insert(m.end(), outside.begin(), outside.end());
            }
            break;
        }
        case 4:
        {
            // The stored form of any path, this one's own included.
            const std::string bytes = Stored(paths[b]);
            // When both indexes agree the path is given its own live buffer, not the copy made
            // above, so that the overlapping case is really exercised.
            if (b == a)
                p.AssignFromBuffer(p.GetBuffer(), p.GetBufferLength());
            else
                p.AssignFromBuffer(bytes.data(), static_cast<unsigned long>(bytes.size()));
            m = model[b];
            break;
        }
        case 5:
        {
            // The rest may be the path itself or the folder.
            const size_t n = model[b].size() ? rng() % (model[b].size() + 1) : 0;
            CFilePath folder(paths[b]);
            for (size_t k = n; k < model[b].size(); ++k)
                folder.RemoveLastItem();
            // The rest may be paths[b] itself, in which case its model is overwritten by the
            // assign below; the copy keeps the source range valid.
            const auto whole = model[b];
            CFilePath* rest = rng() % 2 ? &p : &paths[c];
            auto& restModel = rest == &p ? m : model[c];
            ASSERT_TRUE(paths[b].IsSupersetOf(folder, rest)) << "step " << step;
            restModel.assign(whole.begin() + static_cast<long>(n), whole.end());
            break;
        }
        case 6:
            // Long paths are left out to keep the generated texts, and with them the cost of this
            // step, within bounds.
            if (model[b].size() < 30)
            {
                const std::wstring generated = paths[b].GeneratePath().ToStdWstring();
                ASSERT_EQ(generated, text(model[b])) << "step " << step;
                ASSERT_TRUE(p.Parse(generated.c_str())) << "step " << step;
                m = model[b];
            }
            break;
        case 7:
        {
            // Copies share, then take over each other's record.
            CFilePath copy(paths[b]);
            CFilePath taken(std::move(copy));
            // A path that was moved from must read as empty; the class promises more here than the
            // unspecified state the language would allow.
            EXPECT_EQ(copy.GetItemCount(), 0u);
            p = std::move(taken);
            m = model[b];
            break;
        }
        case 8:
            // Cases 3 and 7 can build long paths from others, so any that pass 60 items are
            // emptied when this case picks them.
            if (m.size() > 60)
            {
                p.Empty();
                m.clear();
            }
            break;
        }
        if (step % 89 == 0 || step > 19900)
        {
            for (int i = 0; i < kPaths; ++i)
            {
                ASSERT_EQ(paths[i].GetItemCount(), model[i].size()) << "step " << step;
                for (size_t k = 0; k < model[i].size(); ++k)
                    ASSERT_EQ(paths[i].GetItemText(k), model[i][k]) << "step " << step;
                // The stored form must be exactly the items' own stored forms laid end to end.
                // Comparing bytes finds gaps or leftovers from an earlier, longer record that
                // reading item by item would miss.
                std::string expected;
                for (const std::wstring& item : model[i])
                {
                    const CFilePath one = P((L"/" + item).c_str());
                    expected += Stored(one);
                }
                ASSERT_EQ(Stored(paths[i]), expected) << "step " << step;
            }
        }
    }
    paths.clear();
}

TEST(FilePath, CopiesAreIndependent)
{
    CFilePath a = P(L"/a/b");
    CFilePath b(a);
    a.AddItem(L"c");
    EXPECT_EQ(b.GeneratePath(), L"/a/b");
    b.RemoveFirstItem();
    EXPECT_EQ(a.GeneratePath(), L"/a/b/c");
    EXPECT_EQ(b.GeneratePath(), L"/b");
    CFilePath c;
    c = a;
    c = std::as_const(c);
    EXPECT_EQ(c.GeneratePath(), L"/a/b/c");
    // Taken over, also from itself; a path taken from is empty and usable.
    CFilePath& self = c;
    // Moving from itself must not empty the path first and then take over nothing. The reference
    // keeps the two sides textually different while naming one object.
    c = std::move(self);
    EXPECT_EQ(c.GeneratePath(), L"/a/b/c");
    CFilePath d(std::move(c));
    EXPECT_EQ(c.GetItemCount(), 0u);
    c.AddItem(L"x");
    EXPECT_EQ(c.GeneratePath(), L"/x");
    EXPECT_EQ(d.GeneratePath(), L"/a/b/c");
    EXPECT_EQ(a.GeneratePath(), L"/a/b/c");
    // Folders and files dropped in place, also when another path shares the record.
    CFilePath e = P(L"/a/b/c/d");
    const CFilePath shared(e);
    // RemoveUnion goes by the number of items, not by their text: "/x/y" has two, so "a" and "b"
    // are dropped although they do not match. Removing the first item then leaves only "d".
    e.RemoveUnion(P(L"/x/y"));
    e.RemoveFirstItem();
    EXPECT_EQ(e.GeneratePath(), L"/d");
    EXPECT_EQ(shared.GeneratePath(), L"/a/b/c/d");
    CFilePath f(shared);
    // The argument shares its record with the path being changed; removing all items must detach f
    // without emptying the other.
    f.RemoveUnion(shared);
    EXPECT_EQ(f.GetItemCount(), 0u);
    EXPECT_EQ(shared.GeneratePath(), L"/a/b/c/d");
}

TEST(FilePath, WildcardPreparation)
{
    // Preparing a pattern makes "**" stand as an item of its own: "a**b" becomes "a*", "**" and
    // "*b". A "**" at the end gets a "*" after it, so that it asks for a last item. Without case
    // sensitivity the texts are put in upper case.
    struct
    {
        const wchar_t* pattern;
        bool caseSensitive;
        const wchar_t* items;
    } cases[] = {
        {L"src/**", false, L"SRC|**|*"},
        {L"a**b", true, L"a*|**|*b"},
        {L"x/**/y", true, L"x|**|y"},
        {L"**/*.c", true, L"**|*.c"},
        {L"Mixed/*.Txt", false, L"MIXED|*.TXT"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Items(P(c.pattern).InitPatternForMatchWild(c.caseSensitive)), c.items)
            << c.pattern;
    // The file name has to be prepared with the same case setting as the pattern, or the
    // upper-case pattern would not meet its match.
    EXPECT_EQ(Items(P(L"/a/Bc").InitFileForMatchWild(false)), L"A|BC");
    EXPECT_EQ(Items(P(L"/a/Bc").InitFileForMatchWild(true)), L"a|Bc");
    EXPECT_EQ(Items(P(L"/w*/x?y").ReplaceForbiddenChars(L'_')), L"w_|x_y");
}

TEST(FilePath, AssignUnderRootRefusesEscapes)
{
    const CFilePath root = P(L"/ws/root");
    // Builds a path from raw bytes, because Parse would split "a/b" into two items and could not
    // produce several of the cases below.
    auto stored = [](const std::string& bytes)
    {
        CFilePath path;
        path.AssignFromBuffer(bytes.data(), static_cast<unsigned long>(bytes.size()));
        return path;
    };
    // An outside path is refused if it is empty, has an item "." or "..", has a separator inside
    // an item, starts with a drive or server mark, or is not valid UTF-8. One such item is enough,
    // wherever it stands: "a", "..", "b" would end inside the root again and is refused all the
    // same.
    const std::vector<CFilePath> refused = {
        CFilePath(),
        stored(std::string("..\0etc\0", 7)),
        stored(std::string("a\0..\0b\0", 7)),
        stored(std::string(".\0", 2)),
        stored(std::string("a/b\0", 4)),
        stored(std::string("a\\..\\b\0", 7)),
        stored(std::string("/\0etc\0", 6)),
        stored(std::string("C:\0x\0", 5)),
        stored(std::string("\xff\0", 2)),
        stored(std::string("ok\0a\xc0\xaf\0", 7)),    // an overlong "/"
        stored(std::string("ok\0\xed\xa0\x80\0", 7)), // a surrogate
        stored(std::string("ok\0\xc3\0", 5)),         // a cut sequence
        P(L"//server/share"),
    };
    for (const CFilePath& outside : refused)
    {
        // The target starts with known content, since a refusal has to leave it alone and not half
        // built.
        CFilePath target = P(L"/unchanged");
        EXPECT_FALSE(target.AssignUnderRoot(root, outside)) << Stored(outside);
        EXPECT_EQ(target.GeneratePath(), L"/unchanged");
        // The same items already below the root are refused there too.
        if (outside.GetItemCount() > 0)
        {
            // Because each stored item carries its own NUL, the two byte forms can simply be
            // joined, which gives a path that AssignUnderRoot would not have made.
            EXPECT_FALSE(stored(Stored(root) + Stored(outside)).IsPlacedUnder(root))
                << Stored(outside);
        }
    }
    CFilePath target;
    EXPECT_TRUE(target.AssignUnderRoot(root, P(L"/src/a.c")));
    EXPECT_EQ(target.GeneratePath(), L"/ws/root/src/a.c");
    EXPECT_TRUE(target.IsPlacedUnder(root));
    EXPECT_TRUE(target.AssignUnderRoot(root, P(L"/\u00fc/\U0001F600.c")));
    EXPECT_TRUE(target.IsPlacedUnder(root));
    // Only a whole item ".." is refused: "..z" is an ordinary name, and so is a name with a colon
    // further down the path.
    EXPECT_TRUE(target.AssignUnderRoot(root, P(L"dir/x:y/..z")));
    EXPECT_EQ(target.GeneratePath(), L"/ws/root/dir/x:y/..z");
    // The target may be the root or the outside path itself.
    CFilePath self = P(L"rel/f");
    // The outside path is also the target here, so its items must still be available after the
    // root has been written in front of them.
    EXPECT_TRUE(self.AssignUnderRoot(root, self));
    EXPECT_EQ(self.GeneratePath(), L"/ws/root/rel/f");
}

TEST(FilePath, WriteSafetyFollowsLinksOnDisk)
{
    CTempDir dir;
    CTempDir outside;
    const std::string root = dir.Sub("root");
    dir.WriteFile("root/inside/file", "x");
    outside.WriteFile("secret", "s");
    ASSERT_EQ(::symlink((root + "/inside").c_str(), (root + "/in-link").c_str()), 0);
    ASSERT_EQ(::symlink(outside.Path().c_str(), (root + "/out-link").c_str()), 0);
    // From root/inside this leads up two levels, to the folder that holds the root, so it escapes
    // although it is relative and contains no absolute path.
    ASSERT_EQ(::symlink("../..", (root + "/inside/up").c_str()), 0);
    ASSERT_EQ(::symlink((outside.Path() + "/secret").c_str(), (root + "/file-out").c_str()), 0);
    // The link's target would lie inside the root but does not exist. Writing through such a link
    // would create a file at a place that cannot be resolved beforehand, so it is refused.
    ASSERT_EQ(::symlink((root + "/missing").c_str(), (root + "/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("file", (root + "/inside/rel").c_str()), 0);

    const CFilePath rootPath = P(W(root).c_str());
    // Names that do not exist yet are accepted, with missing folders above them too, as long as
    // the part that exists stays in the root. "inside/file/below" is refused because a regular
    // file stands where a folder is needed.
    struct
    {
        const wchar_t* rel;
        bool safe;
    } cases[] = {
        {L"inside/file", true}, {L"inside/new/deeper", true},  {L"in-link/file", true},
        {L"inside/rel", true},  {L"new-file", true},           {L"out-link/secret", false},
        {L"out-link", false},   {L"inside/up/x", false},       {L"file-out", false},
        {L"dangling", false},   {L"inside/file/below", false},
    };
    for (const auto& c : cases)
    {
        CFilePath target;
        ASSERT_TRUE(target.AssignUnderRoot(rootPath, P(c.rel)));
        EXPECT_EQ(target.IsWriteSafeUnder(rootPath), c.safe) << c.rel;
    }
    // Renaming or deleting acts on the last item itself: a link there may point anywhere,
    // but the folders on its way are still followed.
    struct
    {
        const wchar_t* rel;
        bool safe;
    } itself[] = {
        {L"out-link", true},         {L"file-out", true},      {L"dangling", true},
        {L"out-link/secret", false}, {L"inside/up/x", false},  {L"inside/file/below", false},
        {L"inside/rel", true},       {L"in-link", true},       {L"in-link/file", true},
        {L"dangling/x", false},      {L"out-link/new", false}, {L"inside/up", true},
    };
    for (const auto& c : itself)
    {
        CFilePath target;
        ASSERT_TRUE(target.AssignUnderRoot(rootPath, P(c.rel)));
        EXPECT_EQ(target.IsWriteSafeUnder(rootPath, false), c.safe) << "itself: " << c.rel;
    }
    // With the folders checked kept, twice over (the second round meets what the first one
    // found): the same answers.
    CCheckedFolders folders;
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& c : cases)
        {
            CFilePath target;
            ASSERT_TRUE(target.AssignUnderRoot(rootPath, P(c.rel)));
            EXPECT_EQ(target.IsWriteSafeUnder(rootPath, true, &folders), c.safe)
                << "known folders, round " << round << ": " << c.rel;
        }
        for (const auto& c : itself)
        {
            CFilePath target;
            ASSERT_TRUE(target.AssignUnderRoot(rootPath, P(c.rel)));
            EXPECT_EQ(target.IsWriteSafeUnder(rootPath, false, &folders), c.safe)
                << "known folders, itself, round " << round << ": " << c.rel;
        }
    }
    // Only real folders are ever known: no link, no file.
    EXPECT_TRUE(folders.Knows(root + "/inside"));
    for (const char* never : {"/in-link", "/out-link", "/dangling", "/inside/file", "/inside/up"})
        EXPECT_FALSE(folders.Knows(root + never)) << never;
    // The root is not below itself, so it is refused in both modes.
    EXPECT_FALSE(rootPath.IsWriteSafeUnder(rootPath));
    EXPECT_FALSE(rootPath.IsWriteSafeUnder(rootPath, false));
    EXPECT_FALSE(P(L"/elsewhere/x").IsWriteSafeUnder(rootPath));
    // The items are added one by one because AssignUnderRoot would refuse the "..", and the check
    // on disk has to reject it on its own.
    CFilePath dotted = rootPath;
    dotted.AddItem(L"..");
    dotted.AddItem(L"x");
    EXPECT_FALSE(dotted.IsWriteSafeUnder(rootPath));

    // A root that is not there holds nothing safely; one reached through a link is resolved
    // before links below it are judged.
    const CFilePath absent = P(W(dir.Sub("absent")).c_str());
    CFilePath below;
    ASSERT_TRUE(below.AssignUnderRoot(absent, P(L"x")));
    EXPECT_FALSE(below.IsWriteSafeUnder(absent));
    ASSERT_EQ(::symlink(root.c_str(), dir.Sub("root-link").c_str()), 0);
    const CFilePath linked = P(W(dir.Sub("root-link")).c_str());
    for (const auto& c : cases)
    {
        CFilePath target;
        ASSERT_TRUE(target.AssignUnderRoot(linked, P(c.rel)));
        EXPECT_EQ(target.IsWriteSafeUnder(linked), c.safe) << "through the link: " << c.rel;
    }
    // A root whose name is not ASCII is found on disk by its converted name, with the
    // folders checked kept or not.
    ASSERT_EQ(::symlink(root.c_str(), dir.Sub("r\xc3\xb6ot").c_str()), 0);
    // The "ö" is appended as a wide literal; passed through W, its two UTF-8 bytes would turn into
    // two characters and name another folder.
    const CFilePath wide = P((W(dir.Path()) + L"/r\u00f6ot").c_str());
    CCheckedFolders wideFolders;
    for (const auto& c : cases)
    {
        CFilePath target;
        ASSERT_TRUE(target.AssignUnderRoot(wide, P(c.rel)));
        EXPECT_EQ(target.IsWriteSafeUnder(wide), c.safe) << "non-ASCII root: " << c.rel;
        EXPECT_EQ(target.IsWriteSafeUnder(wide, true, &wideFolders), c.safe)
            << "non-ASCII root, known folders: " << c.rel;
    }
}

// A folder an operation found is known for its step only; one it made, until it changes it.
// Whatever is put in the place of a folder no longer known is met by the next check.
TEST(FilePath, CheckedFoldersKeepWhatTheStepFoundAndWhatTheOperationMade)
{
    CTempDir dir;
    CTempDir outside;
    const std::string root = dir.Sub("root");
    dir.WriteFile("root/found/file", "x");
    dir.WriteFile("root/plain", "x");
    const CFilePath rootPath = P(W(root).c_str());
    auto under = [&](const wchar_t* rel)
    {
        CFilePath path;
        EXPECT_TRUE(path.AssignUnderRoot(rootPath, P(rel))) << rel;
        return path;
    };
    // Moves the real folder aside and puts a link to the outside folder under its old name, which
    // is the change a remembered answer would fail to notice.
    auto linkOut = [&](const std::string& folder)
    {
        ASSERT_EQ(0, ::rename((root + folder).c_str(), (root + folder + ".moved").c_str()));
        ASSERT_EQ(0, ::symlink(outside.Path().c_str(), (root + folder).c_str()));
    };

    CCheckedFolders folders;
    {
        // The inner scope sets the length of the step: when it ends, folders merely found are
        // dropped, while those made by EnsureFolder remain known.
        CCheckedFolders::CStep step(folders);
        EXPECT_TRUE(under(L"found/file").IsWriteSafeUnder(rootPath, true, &folders));
        EXPECT_TRUE(folders.Knows(root + "/found"));
        // None of the three folders exists yet, so each level is created and each is remembered,
        // not only the last.
        EXPECT_TRUE(folders.EnsureFolder(under(L"made/a/b"), 0777));
        // "plain" is a regular file, so no folder can be made below it, and the call has to report
        // that.
        EXPECT_FALSE(folders.EnsureFolder(under(L"plain/sub"), 0777));
    }
    struct stat st;
    ASSERT_EQ(0, ::lstat((root + "/made/a/b").c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_NE(0, ::lstat((root + "/plain/sub").c_str(), &st));
    EXPECT_FALSE(folders.Knows(root + "/found"));
    for (const char* made : {"/made", "/made/a", "/made/a/b"})
        EXPECT_TRUE(folders.Knows(root + made)) << made;

    // The found folder, now a link out of the root, is met by the next step.
    linkOut("/found");
    {
        // With "found" no longer known, the disk is asked again. Both modes refuse, because the
        // link is now a folder on the way and not the last item.
        CCheckedFolders::CStep step(folders);
        EXPECT_FALSE(under(L"found/file").IsWriteSafeUnder(rootPath, true, &folders));
        EXPECT_FALSE(under(L"found/new").IsWriteSafeUnder(rootPath, false, &folders));
    }
    // A made folder the operation replaces is forgotten with everything below it.
    folders.Forget(root + "/made/a");
    EXPECT_TRUE(folders.Knows(root + "/made"));
    EXPECT_FALSE(folders.Knows(root + "/made/a"));
    EXPECT_FALSE(folders.Knows(root + "/made/a/b"));
    linkOut("/made/a");
    EXPECT_FALSE(under(L"made/a/b/x").IsWriteSafeUnder(rootPath, true, &folders));
    // Forgetting "made/a" leaves its parent usable: "made" is still the folder the operation
    // created.
    EXPECT_TRUE(under(L"made/x").IsWriteSafeUnder(rootPath, true, &folders));
    folders.Clear();
    EXPECT_FALSE(folders.Knows(root + "/made"));
}

// Link targets are judged on their text from the folder that holds the link.
TEST(FilePath, LinkTargetsStayInsideTheRoot)
{
    const CFilePath root = P(L"/ws/root");
    // The target is walked item by item from the link's folder, and may not rise above the root
    // even for a moment. For "d/a" the text "x/../../y" goes d/x, d, root, root/y and is accepted.
    // For "a" the text "../root/b" leaves the root at once and is refused, although it would come
    // back. Absolute and empty targets are refused too.
    struct
    {
        const wchar_t* link;
        const char* target;
        bool inside;
    } cases[] = {
        {L"a", "b", true},
        {L"a", "sub/../b", true},
        {L"a", "./b", true},
        {L"a", "..", false},
        {L"a", "../root/b", false},
        {L"a", "sub/../../x", false},
        {L"d/a", "../b", true},
        {L"d/a", "../..", false},
        {L"d/a", "x/../../y", true},
        {L"d/a", "../../../etc/passwd", false},
        {L"a", "/etc/passwd", false},
        {L"a", "", false},
        {L"a", "b//c/", true},
    };
    for (const auto& c : cases)
    {
        CFilePath link;
        ASSERT_TRUE(link.AssignUnderRoot(root, P(c.link)));
        EXPECT_EQ(c.inside, link.IsLinkTargetInside(root, c.target)) << c.target;
    }
    EXPECT_FALSE(root.IsLinkTargetInside(root, "b")) << "the root itself holds no link";
    EXPECT_FALSE(P(L"/elsewhere/a").IsLinkTargetInside(root, "b"));
}

TEST(FilePath, ResolveSymLinks)
{
    CTempDir dir;
    const std::string base = dir.Path();
    dir.WriteFile("real/sub/f.txt", "x");
    ASSERT_EQ(::symlink((base + "/real").c_str(), (base + "/abs").c_str()), 0);
    ASSERT_EQ(::symlink("real/sub", (base + "/rel").c_str()), 0);
    // The target is relative to the folder holding the link, so "real/up" means "real" again, and
    // "real/up/sub/f.txt" must come down to "real/sub/f.txt".
    ASSERT_EQ(::symlink("../real", (base + "/real/up").c_str()), 0);
    ASSERT_EQ(::symlink("loop2", (base + "/loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", (base + "/loop2").c_str()), 0);
    // The real base (the temporary folder may itself lie behind a link).
    CFilePath realBase = P(W(base).c_str());
    realBase.ResolveSymLinks();
    const std::wstring expected = realBase.GeneratePath().ToStdWstring() + L"/real/sub/f.txt";

    for (const char* rel : {"abs/sub/f.txt", "rel/f.txt", "real/up/sub/f.txt"})
    {
        CFilePath path = P(W(base + "/" + rel).c_str());
        EXPECT_TRUE(path.ResolveSymLinks()) << rel;
        EXPECT_EQ(path.GeneratePath(), expected) << rel;
    }
    // The return value tells whether anything changed: this path is already resolved and has no
    // link in it, so the answer is false.
    CFilePath plain = realBase;
    plain.AddItem(L"real");
    EXPECT_FALSE(plain.ResolveSymLinks());
    // Removing "." and ".." counts as a change as well, and the result is the same path as through
    // the links.
    CFilePath dots = P(W(base + "/real/./sub/../sub/f.txt").c_str());
    EXPECT_TRUE(dots.ResolveSymLinks());
    EXPECT_EQ(dots.GeneratePath(), expected);
    // A cycle ends, with a path that still generates.
    CFilePath loop = P(W(base + "/loop1/x").c_str());
    loop.ResolveSymLinks();
    EXPECT_GE(loop.GetItemCount(), 1u);
    EXPECT_FALSE(loop.GeneratePath().empty());
}

TEST(FilePath, FreeNamesBesideFiles)
{
    CTempDir dir;
    const std::string file = dir.WriteFile("f.txt", "x");
    const CFilePath path = P(W(file).c_str());
    EXPECT_EQ(CFileEditTempPath(path).GetText(), W(file + ".tnx~1"));
    dir.WriteFile("f.txt.tnx~1", "");
    // The three constructors take a path, a text, and a base with a relative path; all of them
    // search the same sequence of numbers beside the file.
    EXPECT_EQ(CFileEditTempPath(CString(W(file).c_str())).GetText(), W(file + ".tnx~2"));
    // Each name handed out is held by a new empty file, so the next request moves on.
    EXPECT_EQ(CFileEditTempPath(P(W(dir.Path()).c_str()), P(L"f.txt")).GetText(),
              W(file + ".tnx~3"));

    CString temp;
    // This form puts the prefix and a number before the name, counting from 0, whereas the edit
    // temporaries put theirs after it and count from 1.
    path.GenerateTempPath(temp, L"tmp");
    EXPECT_EQ(temp, W(dir.Sub("tmp0f.txt")));
    dir.WriteFile("tmp0f.txt", "");
    dir.WriteFile("tmp1f.txt", "");
    path.GenerateTempPath(temp, L"tmp");
    EXPECT_EQ(temp, W(dir.Sub("tmp2f.txt")));
    // An empty path has no name to put a prefix on, so the result is the base alone.
    CFilePath().GenerateTempPath(P(L"/base"), temp, L"t");
    EXPECT_EQ(temp, L"/base");

    // A name near the limits of an item (127 characters) or of the file system (255 bytes)
    // gets a temporary beside it too, of a name cut to fit.
    for (const std::string& longName : {std::string(127, 'n'), []
                                        {
                                            std::string two;
                                            for (int i = 0; i < 127; ++i)
                                                two += "\xc3\xa9";
                                            return two;
                                        }()})
    {
        const std::string target = dir.WriteFile(longName, "x");
        CFilePath targetPath;
        // The name is converted as UTF-8 here, since the second one is not ASCII.
        ASSERT_TRUE(targetPath.Parse(CString(target.c_str(), wxConvUTF8)));
        const CString made = CFileEditTempPath(targetPath).GetText();
        ASSERT_FALSE(made.empty()) << longName.size();
        CFilePath madePath;
        ASSERT_TRUE(madePath.Parse(made)) << longName.size();
        // An equal number of items shows that the temporary lies in the same folder as the target,
        // which a rename over the target depends on.
        EXPECT_EQ(madePath.GetItemCount(), targetPath.GetItemCount());
        EXPECT_LE(madePath.GetItemLength(madePath.GetItemCount() - 1), 255u);
        const std::string native = made.ToStdString(wxConvUTF8);
        EXPECT_EQ(CTempDir::ReadFile(native), "");
        EXPECT_EQ(CTempDir::ReadFile(target), "x");
    }
}

// The temporaries' mark: after at least one character of the name and before the number (and
// a link's "l" and number), in the last item only.
TEST(FilePath, TemporaryNamesCarryTheMark)
{
    // In "f.tnx~3l0" the number 3 is followed by "l" and a second number, and both numbers are
    // required: "f.tnx~3l" and "f.tnx~l0" are ordinary names. ".tnx~1" has no character before the
    // mark, and in "/w/a.tnx~1/f" the mark is on a folder.
    const struct
    {
        const wchar_t* m_pName;
        bool m_bTemporary;
    } cases[] = {
        {L"f.txt.tnx~1", true},     {L"/w/f.txt.tnx~12", true}, {L"f.tnx~3l0", true},
        {L"f.txt~1", false},        {L"notes~2", false},        {L".tnx~1", false},
        {L"f.txt.tnx~", false},     {L"/w/a.tnx~1/f", false},   {L"f.tnx-1", false},
        {L"plan.tnx~draft", false}, {L"f.tnx~3l", false},       {L"f.tnx~3x", false},
        {L"f.tnx~l0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTemporaryName(c.m_pName), c.m_bTemporary) << CString(c.m_pName).utf8_string();
}

// Free names beside a file are taken in a folder others may write to: whatever is planted at a
// candidate (a file with content, a link to a file of ours, a dangling link) is skipped, never
// opened, followed or truncated, and the name handed out is a new empty file of ours alone.
TEST(FilePath, FreeNamesNeverFollowOrTruncateWhatIsPlanted)
{
    CTempDir dir;
    const std::string file = dir.WriteFile("f.txt", "x");
    const std::string victim = dir.WriteFile("victim", "keep");
    const std::string absent = dir.Sub("absent");
    dir.WriteFile("f.txt.tnx~1", "taken");
    ASSERT_EQ(::symlink(victim.c_str(), (file + ".tnx~2").c_str()), 0);
    // A test for existence that follows links would report this name as free, and creating the
    // file would then write to the link's target.
    ASSERT_EQ(::symlink(absent.c_str(), (file + ".tnx~3").c_str()), 0);
    dir.WriteFile("tmp0f.txt", "taken");
    ASSERT_EQ(::symlink(victim.c_str(), dir.Sub("tmp1f.txt").c_str()), 0);
    ASSERT_EQ(::symlink(absent.c_str(), dir.Sub("tmp2f.txt").c_str()), 0);

    const CFilePath path = P(W(file).c_str());
    CString temp;
    path.GenerateTempPath(temp, L"tmp");
    // Each pair holds the name handed out and the one expected: three candidates are taken in both
    // sequences, so the first goes on to 4 and the second, which counts from 0, to 3.
    const std::vector<std::pair<std::wstring, std::string>> cases = {
        {CFileEditTempPath(path).GetText().ToStdWstring(), file + ".tnx~4"},
        {temp.ToStdWstring(), dir.Sub("tmp3f.txt")},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.first, W(c.second));
        struct stat st;
        // lstat looks at the entry itself; stat would follow a link and describe a regular file
        // behind it.
        ASSERT_EQ(::lstat(c.second.c_str(), &st), 0) << c.second;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.second;
        // Read and write for the owner and nothing for others, so that no other user can read what
        // is later written there.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.second;
        EXPECT_EQ(CTempDir::ReadFile(c.second), "") << c.second;
    }
    EXPECT_EQ(CTempDir::ReadFile(victim), "keep");
    EXPECT_EQ(CTempDir::ReadFile(dir.Sub("f.txt.tnx~1")), "taken");
    EXPECT_EQ(CTempDir::ReadFile(dir.Sub("tmp0f.txt")), "taken");
    struct stat st;
    EXPECT_NE(::lstat(absent.c_str(), &st), 0); // no dangling link was written through
}

// Joining texts of local paths: one separator between folder and item, whatever the folder.
TEST(FilePath, JoinTable)
{
    // A separator at the end of the folder is not doubled, and an empty folder is treated like
    // "/". The item is taken as it stands, so it may hold several levels.
    const struct
    {
        const wchar_t* folder;
        const wchar_t* item;
        const wchar_t* joined;
    } cases[] = {
        {L"/home/u", L".tarnix", L"/home/u/.tarnix"},
        {L"/home/u/", L"x", L"/home/u/x"},
        {L"/", L"x", L"/x"},
        {L"", L"x", L"/x"},
        {L"rel/dir", L"sub/f.c", L"rel/dir/sub/f.c"},
        {L"C:", L"x", L"C:/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFilePath::Join(c.folder, c.item), c.joined) << c.folder << " + " << c.item;
}

// The workspace code places server paths with the database folders refused: ".tarnix" and
// "_tarnix" in any case, at any depth, but nothing that merely resembles them.
TEST(FilePath, AssignUnderRootCanRefuseTheDatabaseFolders)
{
    const CFilePath root = P(L"/ws");
    const struct
    {
        const wchar_t* outside;
        bool refusedWithOption;
    } cases[] = {
        {L".tarnix", true},     {L"_tarnix", true},       {L".TARNIX/workspace", true},
        {L"src/_TarNix", true}, {L"a/b/.tArNiX/c", true}, {L".tarnix2", false},
        {L"x.tarnix", false},   {L"tarnix", false},       {L"-tarnix", false},
        {L"..tarnix", false},   {L".tarni", false},       {L"src/.tarnixignore", false},
        {L".tnxignore", false},
    };
    // Each name is placed twice: without the option it must succeed, which shows that a refusal
    // with the option comes from the folder name alone.
    for (const auto& c : cases)
    {
        const CFilePath outside = P(c.outside);
        CFilePath plain;
        EXPECT_TRUE(plain.AssignUnderRoot(root, outside)) << c.outside;
        CFilePath guarded = P(L"/unchanged");
        EXPECT_EQ(guarded.AssignUnderRoot(root, outside, CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER),
                  !c.refusedWithOption)
            << c.outside;
        EXPECT_EQ(guarded.GeneratePath(),
                  c.refusedWithOption ? CString(L"/unchanged") : plain.GeneratePath())
            << c.outside;
    }
    // The other refusals still hold with the option.
    CFilePath target;
    CFilePath dots;
    // The five bytes are "a", NUL, "..", NUL; the NUL the compiler adds to the literal is not
    // counted.
    dots.AssignFromBuffer("a\0..\0", 5);
    EXPECT_FALSE(target.AssignUnderRoot(root, dots, CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER));
}

TEST(FilePath, GenerateFolderPathCreates)
{
    CTempDir dir;
    const CFilePath path = P(W(dir.Sub("a/b/c/file.txt")).c_str());
    // The first argument asks for the folders to be created. Three levels are missing here, and
    // the last item, the file name, is not made a folder.
    EXPECT_EQ(path.GenerateFolderPath(true, true), W(dir.Sub("a/b/c/")));
    struct stat st;
    EXPECT_EQ(::stat(dir.Sub("a/b/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(FilePath, PoolAllocation)
{
    CFilePathMemPool pool;
    // Three bytes leave the pool at a position that does not suit a 64-bit value, so the next
    // allocation has to skip ahead to an aligned one.
    char* a = pool.AllocString(3);
    uint64_t* b = pool.AllocOffsets(2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % alignof(uint64_t), 0u);
    EXPECT_NE(static_cast<void*>(a), static_cast<void*>(b));
    void* big = pool.AllocData(300000); // larger than a block: a block of its own
    // Writing over the full size shows that all of the memory can be used, not just its beginning.
    std::memset(big, 1, 300000);
    CFilePath pooled(&pool);
    // Adding 2000 items makes the pooled record outgrow its space many times, so the items must
    // survive being moved to larger memory.
    for (int i = 0; i < 2000; ++i)
        pooled.AddItem(L"item-of-some-length");
    EXPECT_EQ(pooled.GetItemCount(), 2000u);
    // Texts long and short one after another come out whole.
    EXPECT_EQ(pooled.GeneratePath().length(), 2000u * 20u);
    EXPECT_EQ(P(L"/a/b").GeneratePath(), L"/a/b");
    // A heap copy shares the data; its first change gives it heap data that outlives the pool.
    CFilePath heap(pooled, nullptr);
    // Assigning the same content again, to a path that already has it, must leave the items
    // intact.
    heap.Assign(pooled, nullptr);
    EXPECT_TRUE(heap.IsEqualTo(pooled, true));
}
