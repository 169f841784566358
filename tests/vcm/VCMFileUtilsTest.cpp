/*
 * Runs the file utilities against real files, links and permission bits in temporary folders, and
 * compares the path and pattern helpers with tables of expected results. Small helpers widen text
 * and look at paths through lstat and stat, so results are checked independently of the code under
 * test. A shared fixture occupies the first candidate names, and both the exclusive-create and the
 * link-later tests must land on the next free one and leave the rest as it was. Process-wide state
 * such as the umask and the current folder is changed in places and put back, since tests in one
 * process share it.
 */
#include "vcm/VCMFileUtils.h"

#include "vcm/VCMFilePath.h"

#include "common/TestTempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using TARNIX::TEST::CTempDir;
using namespace TARNIX::VCM;

namespace
{

// Widens byte by byte without decoding, which gives the right text only for ASCII. The names the
// tests pass through here have to stay ASCII.
std::wstring W(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// lstat looks at the entry itself, so a dangling link counts as existing. With stat, a link left
// behind by a delete could pass for a removed one.
bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Follows links and keeps the setuid, setgid and sticky bits along with the permissions. A path
// that can't be read gives 0, which looks the same as a file with mode 0000.
mode_t Mode(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A value-returning function can't use ASSERT, so a failed parse is recorded and the path is still
// returned.
CFilePath P(const std::string& text)
{
    CFilePath path;
    EXPECT_TRUE(path.Parse(W(text).c_str()));
    return path;
}

// Runs body in a child process without root rights (the tests may run as root, who may
// write anywhere) and returns its exit code.
template <typename Body>
int AsUnprivileged(Body body)
{
    // The child leaves through _exit on both of its ways out, so it never returns into the test
    // runner or runs the destructors of objects it shares a copy of with the parent.
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // The group goes first: once the user id is dropped, the process no longer has the right
        // to change its group. Exit code 99 marks a failed drop, apart from the codes the body
        // returns.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code, so a crash in the body shows up as 98.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

} // namespace

TEST(FileUtils, EnsureDirectoryExists)
{
    CTempDir dir;
    // A fixed umask makes the expected modes predictable: a folder asked for with 0777 ends as
    // 0777 & ~022 = 0755.
    const mode_t old = ::umask(022);
    const std::string a = dir.Sub("a");
    ASSERT_EQ(::mkdir(a.c_str(), 0755), 0);
    // Without the recursive flag a missing parent is a failure, and no part of the path may be
    // left behind.
    EXPECT_FALSE(EnsureDirectoryExists(W(a + "/b/c").c_str(), false, 0700));
    EXPECT_FALSE(Exists(a + "/b"));
    // The requested mode goes to the intermediate folder b as well as to the last one.
    EXPECT_TRUE(EnsureDirectoryExists(W(a + "/b/c").c_str(), true, 0700));
    EXPECT_EQ(Mode(a + "/b"), 0700u);
    EXPECT_EQ(Mode(a + "/b/c"), 0700u);
    // The same folder spelled with a doubled slash and a backslash. Both count as separators, and
    // a folder that already exists is a success.
    EXPECT_TRUE(EnsureDirectoryExists(W(a + "//b\\c").c_str(), true, 0777));
    EXPECT_TRUE(EnsureDirectoryExists(W(a + "/d").c_str(), false, 0777));
    EXPECT_EQ(Mode(a + "/d"), 0755u); // the umask applies
    EXPECT_TRUE(EnsureDirectoryExists(L"/", true, 0777));
    // A file in the way, and a relative path taken below the current folder (not the root).
    dir.WriteFile("file", "x");
    EXPECT_FALSE(EnsureDirectoryExists(W(dir.Sub("file/sub")).c_str(), true, 0777));
    EXPECT_FALSE(EnsureDirectoryExists(W(dir.Sub("file")).c_str(), true, 0777));
    EXPECT_FALSE(EnsureDirectoryExists(W(dir.Sub("file")).c_str(), false, 0777));
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    // The result is kept in a variable so that the current folder is restored before it is judged.
    const bool made = EnsureDirectoryExists(L"rel/x", true, 0777);
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_TRUE(made);
    EXPECT_TRUE(Exists(dir.Sub("rel/x")));
    EXPECT_FALSE(Exists("/rel"));
    ::umask(old);
}

TEST(FileUtils, ReadOnlyAndWritable)
{
    CTempDir dir;
    const std::string f = dir.WriteFile("f", "x");
    struct
    {
        // Making a file read-only clears the write bits of owner, group and others, and setuid
        // goes too: 04775 becomes 0555. A mode without write bits, such as 0500, is left alone and
        // reported as unchanged.
        mode_t before;
        bool ok;
        bool changed;
        mode_t after;
    } readOnly[] = {{0644, true, true, 0444},
                    {0444, true, false, 0444},
                    {04775, true, true, 0555},
                    {0500, true, false, 0500}};
    for (const auto& c : readOnly)
    {
        ASSERT_EQ(::chmod(f.c_str(), c.before), 0);
        // Starts as the opposite of the expected value, so a call that forgets to set the flag
        // fails the check.
        bool changed = !c.changed;
        EXPECT_EQ(MakeFileReadOnly(W(f).c_str(), &changed), c.ok);
        EXPECT_EQ(changed, c.changed) << std::oct << c.before;
        EXPECT_EQ(Mode(f), c.after) << std::oct << c.before;
    }
    struct
    {
        // Owner and group write are added whatever the old mode: 0400 | 0220 = 0620. A file at
        // 0644 was not read-only, so its flag is false, yet it still gains group write and ends as
        // 0664.
        mode_t before;
        bool wasReadOnly;
        mode_t after;
    } writable[] = {
        {0444, true, 0664}, {0644, false, 0664}, {0664, false, 0664}, {0400, true, 0620}};
    for (const auto& c : writable)
    {
        ASSERT_EQ(::chmod(f.c_str(), c.before), 0);
        bool wasReadOnly = !c.wasReadOnly;
        EXPECT_TRUE(MakeFileWritable(W(f).c_str(), &wasReadOnly));
        EXPECT_EQ(wasReadOnly, c.wasReadOnly) << std::oct << c.before;
        EXPECT_EQ(Mode(f), c.after) << std::oct << c.before;
    }
    bool flag = true;
    EXPECT_FALSE(MakeFileReadOnly(W(dir.Sub("missing")).c_str(), &flag));
    EXPECT_FALSE(MakeFileWritable(W(dir.Sub("missing")).c_str(), &flag));
    EXPECT_TRUE(flag) << "the out flag is left alone on failure";
    EXPECT_FALSE(MakeFileReadOnly(nullptr));

    bool ro = true;
    ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
    EXPECT_TRUE(CheckFileExists(W(f).c_str(), &ro));
    EXPECT_TRUE(ro);
    ASSERT_EQ(::chmod(f.c_str(), 0644), 0);
    EXPECT_TRUE(CheckFileExists(W(f).c_str(), &ro));
    EXPECT_FALSE(ro);
    // A folder counts as existing too, and the flag pointer may be null.
    EXPECT_TRUE(CheckFileExists(W(dir.Path()).c_str(), nullptr));
    // Unlike the two calls that change the mode, this one resets its flag to false when the file
    // is missing.
    ro = true;
    EXPECT_FALSE(CheckFileExists(W(dir.Sub("missing")).c_str(), &ro));
    EXPECT_FALSE(ro);
}

TEST(FileUtils, TimesAndLinks)
{
    CTempDir dir;
    const std::string f = dir.WriteFile("f", "x");
    // Access time first, modification time second. They differ so that returning the wrong one is
    // noticed.
    struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    EXPECT_EQ(GetFileModificationTime(CString(W(f).c_str())), 1234567890);
    EXPECT_EQ(GetFileModificationTime(CString(W(dir.Sub("missing")).c_str())), 0);
    ASSERT_EQ(::symlink(f.c_str(), dir.Sub("link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", dir.Sub("dangling").c_str()), 0);
    EXPECT_TRUE(IsSymbolicLink(CString(W(dir.Sub("link")).c_str())));
    EXPECT_TRUE(IsSymbolicLink(CString(W(dir.Sub("dangling")).c_str())));
    EXPECT_FALSE(IsSymbolicLink(CString(W(f).c_str())));
    EXPECT_FALSE(IsSymbolicLink(CString(W(dir.Sub("missing")).c_str())));
    // The time is that of the link's target. The link itself was made just now, so reading its own
    // time would give a different number.
    EXPECT_EQ(GetFileModificationTime(CString(W(dir.Sub("link")).c_str())), 1234567890);
    EXPECT_FALSE(MoveFolder(W(dir.Path()).c_str(), L"/tmp/elsewhere"));
}

TEST(FileUtils, DeleteFolderCases)
{
    CTempDir dir;
    // Nothing to do: missing, or a file.
    EXPECT_TRUE(DeleteFolder(W(dir.Sub("missing")).c_str(), true, true));
    const std::string file = dir.WriteFile("plain", "x");
    EXPECT_TRUE(DeleteFolder(W(file).c_str(), true, true));
    EXPECT_TRUE(Exists(file));

    ASSERT_EQ(::mkdir(dir.Sub("empty").c_str(), 0755), 0);
    // With both flags off, only a folder without any entries is removed.
    EXPECT_TRUE(DeleteFolder(W(dir.Sub("empty")).c_str(), false, false));
    EXPECT_FALSE(Exists(dir.Sub("empty")));

    // A hidden file counts as content, so the folder must stay and the call must report failure.
    dir.WriteFile("hidden/.dot", "x");
    EXPECT_FALSE(DeleteFolder(W(dir.Sub("hidden")).c_str(), false, false));
    EXPECT_TRUE(Exists(dir.Sub("hidden/.dot")));
    // The folder directly holds nothing but a subfolder. The file further down still prevents the
    // delete while the first flag is off, even with the second one on.
    dir.WriteFile("nested/sub/f", "x");
    EXPECT_FALSE(DeleteFolder(W(dir.Sub("nested")).c_str(), false, true));
    EXPECT_TRUE(Exists(dir.Sub("nested/sub/f")));

    // A whole tree: read-only files, hidden folders, and links that must go as links.
    CTempDir other;
    // The target lies outside the tree and is read-only. A delete that walked through a link would
    // remove it, and one that made files writable through a link would change its mode; the two
    // checks at the end catch either.
    const std::string target = other.WriteFile("keep/data", "precious");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    dir.WriteFile("tree/a/.hid/deep/ro", "x");
    ASSERT_EQ(::chmod(dir.Sub("tree/a/.hid/deep/ro").c_str(), 0444), 0);
    dir.WriteFile("tree/b", "x");
    ASSERT_EQ(::symlink(other.Sub("keep").c_str(), dir.Sub("tree/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), dir.Sub("tree/a/filelink").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", dir.Sub("tree/dangling").c_str()), 0);
    EXPECT_TRUE(DeleteFolder(W(dir.Sub("tree")).c_str(), true, true));
    EXPECT_FALSE(Exists(dir.Sub("tree")));
    EXPECT_EQ(CTempDir::ReadFile(target), "precious");
    EXPECT_EQ(Mode(target), 0444u) << "a link's target keeps its mode";
}

TEST(FileUtils, DeleteFolderKeepsWhatItCannotRemove)
{
    CTempDir dir;
    // The child may run under another user id, so the folder has to let everyone create entries in
    // it.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string base = dir.Path();
    // Root may delete from a folder without write permission, which would make the locked folder
    // pointless. Codes 10 to 12 mean the setup failed, 1 to 3 name the expectation that was
    // broken, and 0 is success.
    const int code = AsUnprivileged(
        [&base]()
        {
            const std::string tree = base + "/t";
            if (::mkdir(tree.c_str(), 0755) != 0 || ::mkdir((tree + "/locked").c_str(), 0755))
                return 10;
            for (const char* name : {"/x1", "/x2", "/locked/stuck"})
            {
                const int fd = ::open((tree + name).c_str(), O_CREAT | O_WRONLY, 0444);
                if (fd < 0)
                    return 11;
                ::close(fd);
            }
            // Removing a file needs write permission on its folder, not on the file. At 0555 the
            // folder keeps "stuck" in place, while x1 and x2 can go although they are read-only
            // themselves.
            if (::chmod((tree + "/locked").c_str(), 0555) != 0)
                return 12;
            // The result is held until the locked folder has its write permission back, so every
            // later return leaves a tree that can be cleaned up.
            const bool deleted = DeleteFolder(W(tree).c_str(), true, true);
            ::chmod((tree + "/locked").c_str(), 0755);
            if (deleted)
                return 1;
            if (Exists(tree + "/x1") || Exists(tree + "/x2"))
                return 2; // every removable file goes
            if (!Exists(tree + "/locked/stuck"))
                return 3;
            return 0;
        });
    EXPECT_EQ(code, 0);
}

TEST(FileUtils, DeleteEmptyParentFolders)
{
    CTempDir dir;
    dir.WriteFile("a/keep.txt", "x");
    ASSERT_EQ(::mkdir(dir.Sub("a/b").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.Sub("a/b/c").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.Sub("a/b/c/d").c_str(), 0755), 0);
    // The named file doesn't exist; only its parents matter. The walk removes d, c and b, each
    // empty once the one below is gone, and stops at a because of keep.txt.
    DeleteEmptyParentFolders(P(dir.Sub("a/b/c/d/gone.txt")));
    EXPECT_FALSE(Exists(dir.Sub("a/b")));
    EXPECT_TRUE(Exists(dir.Sub("a/keep.txt")));
    // The path's own last item is not touched, and a hidden file stops the walk.
    dir.WriteFile("h/.hidden", "");
    ASSERT_EQ(::mkdir(dir.Sub("h/e").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.Sub("h/e/last").c_str(), 0755), 0);
    // Here "last" is the final item of the path, so it stays even though it is an empty folder,
    // and that in turn keeps its parent e non-empty.
    DeleteEmptyParentFolders(P(dir.Sub("h/e/last")));
    EXPECT_TRUE(Exists(dir.Sub("h/e/last")));
    // With one more item at the end, "last" is now a parent: it goes, then e, and h stays because
    // of its hidden file.
    DeleteEmptyParentFolders(P(dir.Sub("h/e/last/x")));
    EXPECT_FALSE(Exists(dir.Sub("h/e")));
    EXPECT_TRUE(Exists(dir.Sub("h/.hidden")));
}

TEST(FileUtils, GetFilesForDirWalksEverything)
{
    CTempDir dir;
    const std::string root = dir.Sub("root");
    dir.WriteFile("root/a.txt", "");
    dir.WriteFile("root/.hidden", "");
    dir.WriteFile("root/sub/.hd/b", "");
    dir.WriteFile("root/sub/c", "");
    ASSERT_EQ(::mkdir(dir.Sub("root/emptydir").c_str(), 0755), 0);
    // A link back to the root of the walk. Following it would lead round and round, so the link
    // must be neither entered nor listed.
    ASSERT_EQ(::symlink(root.c_str(), dir.Sub("root/sub/cycle").c_str()), 0);

    CArray<CFilePath> files;
    CArray<CFilePath> folders;
    files.Add(P(root + "/a.txt")); // already present: not added twice
    // The trailing slash must not show up as a doubled one in the generated paths.
    EXPECT_TRUE(GetFilesForDir(CString(W(root + "/").c_str()), files, folders));
    std::set<std::wstring> names;
    for (int i = 0; i < files.GetCount(); ++i)
        names.insert(files[i].GeneratePath().ToStdWstring());
    const std::set<std::wstring> expectedFiles = {W(root + "/a.txt"), W(root + "/.hidden"),
                                                  W(root + "/sub/.hd/b"), W(root + "/sub/c")};
    EXPECT_EQ(names, expectedFiles);
    // The set above would hide a duplicate, so the count is checked as well: five entries here
    // would mean a.txt was added a second time.
    EXPECT_EQ(files.GetCount(), 4);
    names.clear();
    for (int i = 0; i < folders.GetCount(); ++i)
        names.insert(folders[i].GeneratePath().ToStdWstring());
    // The root itself is listed, but emptydir is not, as no file was found in it.
    const std::set<std::wstring> expectedFolders = {W(root), W(root + "/sub"),
                                                    W(root + "/sub/.hd")};
    EXPECT_EQ(names, expectedFolders);
    EXPECT_EQ(folders.GetCount(), 3);

    CArray<CFilePath> none;
    // Finding no files gives false, whether the folder is empty or missing.
    EXPECT_FALSE(GetFilesForDir(CString(W(dir.Sub("root/emptydir")).c_str()), none, none));
    EXPECT_FALSE(GetFilesForDir(CString(W(dir.Sub("missing")).c_str()), none, none));
    EXPECT_EQ(none.GetCount(), 0);
}

TEST(FileUtils, MatchWildTable)
{
    struct
    {
        const wchar_t* pattern;
        const wchar_t* path;
        bool match;
    } cases[] = {
        {L"src/**", L"src/x", true},   {L"src/**", L"src/x/y.c", true},
        {L"src/**", L"src", false},    {L"**/*.c", L"a.c", true},
        {L"**/*.c", L"d/e/a.c", true}, {L"**/*.c", L"d/e/a.h", false},
        {L"a/**/z", L"a/z", true},     {L"a/**/z", L"a/b/c/z", true},
        {L"a/**/z", L"a/b/c", false},  {L"*.txt", L"A.TXT", false},
        {L"?b", L"ab", true},          {L"*", L".profile", true},
        {L"a/*", L"a/b/c", false},     {L"x**y", L"xa/b/cy", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchWild(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
    // An unprepared trailing "**" never swallows every remaining item.
    CFilePath pattern;
    pattern.Parse(L"a/**");
    CFilePath path;
    path.Parse(L"a/b");
    EXPECT_FALSE(MatchWild(pattern, path, false));
    EXPECT_TRUE(MatchWild(pattern, path, true));
    // One item of 200 characters is beyond what is accepted, so not even "*" matches it.
    const std::wstring tooLong(200, L'x');
    EXPECT_FALSE(MatchWild(L"*", tooLong.c_str()));
}

TEST(FileUtils, NamesAndShortForms)
{
    // The number acts as a set of bits. With 8 alone only the dot becomes an underscore, while 15,
    // which is 7 plus 8, also replaces the colon, the backslash and the space.
    EXPECT_EQ(FilePathToName(CString(L"/Users/x y/ws"), 7), L"_Users_x_y_ws");
    EXPECT_EQ(FilePathToName(CString(L"C:\\a.b c"), 8), L"C:\\a_b c");
    EXPECT_EQ(FilePathToName(CString(L"C:\\a.b c"), 15), L"C__a_b_c");

    struct
    {
        // The limit is not compared with the plain text length: "a/bb/c/dd/e" has 11 characters,
        // yet it is shortened at 12 and 14 and whole only at 16. The first and last items survive
        // even when the result exceeds the limit, as with limit 1, which still gives "a/.../e".
        const wchar_t* path;
        unsigned limit;
        const wchar_t* shortened;
    } cases[] = {
        {L"a/bb/c/dd/e", 12, L"a/bb/.../e"},  {L"a/bb/c/dd/e", 14, L"a/bb/.../dd/e"},
        {L"a/bb/c/dd/e", 16, L"a/bb/c/dd/e"}, {L"a/bb/c/dd/e", 8, L"a/.../e"},
        {L"a/bb/e", 1, L"a/.../e"},           {L"a/bb/e", 20, L"a/bb/e"},
    };
    for (const auto& c : cases)
    {
        CFilePath path;
        path.Parse(c.path);
        EXPECT_EQ(GetShortFilePath(path, c.limit).GeneratePath(L'/', false), c.shortened)
            << c.path << " " << c.limit;
    }
    // Shortening drops the leading slash, while a path that fits comes back exactly as given.
    EXPECT_EQ(GetShortPath(CString(L"/a/bb/c/dd/e"), 11, L'/'), L"a/bb/.../e");
    EXPECT_EQ(GetShortPath(CString(L"/a/bb/c/dd/e"), 40, L'/'), L"/a/bb/c/dd/e");
    // With two items there is no middle to leave out, so the text is returned unchanged despite
    // the limit.
    EXPECT_EQ(GetShortPath(CString(L"/aaaaaaa/bbbbbbbbbb"), 5, L'/'), L"/aaaaaaa/bbbbbbbbbb");
    // A path with an item that is too long also comes back as it was, not cut or emptied.
    const CString tooLong = CString(L"/a/") + CString(wxString(200, L'x')) + CString(L"/b/c");
    EXPECT_EQ(GetShortPath(tooLong, 10, L'/'), tooLong);
}

// Candidates 0 to 3 taken: a file with content, a folder, a link to a file of ours, a dangling
// link; Check tells that candidate 4 holds "new", 0600 and regular, and the others are kept.
struct TPlanted
{
    // The planted entries are checked with EXPECT because a constructor can't use ASSERT. The
    // folder is held by reference and has to outlive this object.
    explicit TPlanted(CTempDir& dir) : m_oDir(dir), m_strVictim(dir.WriteFile("victim", "keep"))
    {
        m_oDir.WriteFile("cand0", "taken");
        EXPECT_EQ(::mkdir(Name(1).c_str(), 0700), 0);
        EXPECT_EQ(::symlink(m_strVictim.c_str(), Name(2).c_str()), 0);
        EXPECT_EQ(::symlink(m_oDir.Sub("absent").c_str(), Name(3).c_str()), 0);
    }
    // Takes the attempt number the create functions pass to their callback, so candidates come up
    // in the planted order, starting at 0.
    std::string Name(unsigned long attempt) const
    {
        return m_oDir.Sub("cand" + std::to_string(attempt));
    }
    void Check() const
    {
        struct stat st;
        // lstat makes sure candidate 4 is a regular file itself and not a link to one.
        ASSERT_EQ(::lstat(Name(4).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(CTempDir::ReadFile(Name(4)), "new");
        EXPECT_EQ(CTempDir::ReadFile(Name(0)), "taken");
        EXPECT_EQ(CTempDir::ReadFile(m_strVictim), "keep");
        // The dangling link's target must still be missing. A create that followed the link would
        // have made it.
        EXPECT_NE(::lstat(m_oDir.Sub("absent").c_str(), &st), 0);
    }
    CTempDir& m_oDir;
    std::string m_strVictim; // the file of ours candidate 2 links to
};

// The exclusive-create step under every temporary name: whatever already holds a candidate (a
// file with content, a folder, a link to a file of ours, a dangling link) is skipped and left
// as it was; the file handed out is new, empty and ours alone.
// The file-system form of a text is the file-name conversion's, whichever way it is made:
// plain ASCII, the edges of ASCII, NUL, and texts beyond ASCII.
TEST(FileUtils, FileSystemNamesAreTheFileNameConversions)
{
    const wxString texts[] = {
        wxString(L"/work/ws/src/main.cpp"),
        wxString(L" ~!\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~\x7F"),
        wxString(L"\x01tab\there"),
        wxString(L"a\x80b"),
        wxString(L"caf\u00E9/\u65E5\u672C"),
        wxString(L"emoji \U0001F600"),
        wxString(L"x", 1) + wxString(L"\0", 1) + wxString(L"y"),
        wxString(L"\0", 1),
        wxString(),
    };
    // Long paths, plain and with one character that is not such ASCII at every place, as a
    // copy taken many characters at a time meets them.
    std::vector<wxString> all(std::begin(texts), std::end(texts));
    const wxString plain(L"/work/ws/a-much-longer-folder/Sub.Folder_2/and/a/file-name.ext");
    all.push_back(plain);
    // Moving the odd character through every position puts it at the start, inside and at the end
    // of any block a fast copy might handle, and in the remainder after the last block.
    for (const wchar_t odd : {L'\0', L'\x80', L'\u00E9', L'\u65E5', static_cast<wchar_t>(-1)})
        for (size_t at = 0; at < plain.length(); ++at)
        {
            wxString text = plain;
            text[at] = odd;
            all.push_back(text);
        }
    for (const wxString& text : all)
    {
        std::string expected;
        bool expectedOk = true;
        // Empty text is a success with an empty result. It skips the conversion because a
        // zero-length buffer is read below as a failed one.
        if (!text.empty())
        {
            const wxCharBuffer buffer = text.mb_str(*wxConvFileName);
            expected.assign(buffer.data(), buffer.length());
            // A NUL inside the name also counts as failure: system calls end a path at the first
            // NUL and would act on a shorter name.
            expectedOk = buffer.length() != 0 && expected.find('\0') == std::string::npos;
        }
        // Old content must be replaced, also by the empty result. After a failure the content is
        // not checked.
        std::string out = "stale";
        const bool ok = ToFileSystemName(text, out);
        EXPECT_EQ(ok, expectedOk) << text.utf8_str().data();
        if (expectedOk)
        {
            EXPECT_EQ(out, expected) << text.utf8_str().data();
        }
    }
}

TEST(FileUtils, ExclusiveCreateNeverFollowsOrTruncatesWhatIsPlanted)
{
    CTempDir dir;
    const TPlanted planted(dir);
    auto name = [&](unsigned long attempt) { return planted.Name(attempt); };

    CString chosen;
    // Candidates 0 to 3 are taken, so the callback is asked five times and the file is made at
    // number 4. The mode is left to the default, which the fixture expects to be 0600.
    const int fd = CreateExclusiveFile(
        [&](unsigned long attempt) { return CString(W(name(attempt)).c_str()); }, chosen);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    EXPECT_EQ(chosen.ToStdWstring(), W(name(4)));
    planted.Check();

    // Only a clash moves on: a folder that can't take a file ends the search at once, and so
    // do an empty candidate and the last allowed attempt.
    const struct
    {
        // The last name tried tells where the search stopped. The missing folder stops it at f0
        // although 100 attempts are allowed; the empty candidate stops it at attempt 2 after two
        // clashes; a limit of 4 covers attempts 0 to 3 and ends at number 3.
        std::function<CString(unsigned long)> candidate;
        unsigned long maxAttempts;
        std::wstring lastTried;
    } failing[] = {
        {[&](unsigned long a)
         { return CString(W(dir.Sub("missing/f" + std::to_string(a))).c_str()); },
         100, W(dir.Sub("missing/f0"))},
        {[&](unsigned long a) { return a < 2 ? CString(W(name(a)).c_str()) : CString(); }, 100,
         L""},
        {[&](unsigned long a) { return CString(W(name(a)).c_str()); }, 4, W(name(3))},
    };
    for (const auto& c : failing)
    {
        CString last;
        EXPECT_EQ(CreateExclusiveFile(c.candidate, last, 0600, c.maxAttempts), -1);
        EXPECT_EQ(last.ToStdWstring(), c.lastTried);
        // Reserving a name runs into the same obstacles and has to fail for each of them too.
        EXPECT_FALSE(ReserveExclusiveFile(c.candidate, last, c.maxAttempts));
    }
}

// An unnamed file is invisible in its folder until it is linked, then takes the first free
// candidate exactly as an exclusive create does; one closed unnamed leaves nothing.
TEST(FileUtils, UnnamedFileIsLinkedOnlyWhereNothingIsPlanted)
{
    CTempDir dir;
    // Not every file system can create a file without a name, so a failure here skips the test.
    const int fd = CreateUnnamedFsFile(dir.Sub(""), 0600);
    if (fd < 0)
        GTEST_SKIP() << "no unnamed files on this file system";
    const TPlanted planted(dir);
    auto name = [&](unsigned long attempt) { return planted.Name(attempt); };
    ASSERT_EQ(::write(fd, "new", 3), 3);
    // The count includes the "." and ".." entries, so only differences between two counts mean
    // anything.
    auto entries = [&]
    {
        int n = 0;
        if (DIR* folder = ::opendir(dir.Sub("").c_str()))
        {
            while (::readdir(folder))
                ++n;
            ::closedir(folder);
        }
        return n;
    };
    // Taken while the unnamed file is open and already written. Growth by exactly one after
    // linking shows that it was not listed before.
    const auto before = entries();

    std::string chosen;
    ASSERT_TRUE(LinkExclusiveFsFile(fd, name, chosen));
    ::close(fd);
    EXPECT_EQ(chosen, name(4));
    EXPECT_EQ(entries(), before + 1);
    planted.Check();

    // Every candidate taken, and a folder that is gone: nothing is linked, the reason is
    // given; a file closed unnamed leaves nothing.
    const int again = CreateUnnamedFsFile(dir.Sub(""), 0600);
    ASSERT_GE(again, 0);
    std::string last;
    // Candidate 4 now belongs to the first file, so a limit of 5 runs through numbers 0 to 4
    // without finding a free one.
    EXPECT_FALSE(LinkExclusiveFsFile(again, name, last, 5));
    // errno is read straight after the failed call, before another library call can change it.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(last, name(4));
    EXPECT_FALSE(LinkExclusiveFsFile(
        again, [&](unsigned long a) { return dir.Sub("missing/f" + std::to_string(a)); }, last));
    EXPECT_EQ(errno, ENOENT);
    ::close(again);
    // The second file was closed without ever being linked, so the count still shows only the
    // first one.
    EXPECT_EQ(entries(), before + 1);
    EXPECT_EQ(CreateUnnamedFsFile(dir.Sub("missing"), 0600), -1);
}

// The umask is read as it stands, and reading it leaves it as it was.
TEST(FileUtils, CreationMaskIsTheUmaskAndStaysIt)
{
    const mode_t old = ::umask(027);
    EXPECT_EQ(CreationMask(), 027u);
    ::umask(0);
    EXPECT_EQ(CreationMask(), 0u);
    // umask returns the mask it replaces, so this one call restores the old mask and also proves
    // that CreationMask left 0 in force.
    EXPECT_EQ(::umask(old), 0u);
}

// A private copy that is renamed over a file takes the file's mode: execute and group/other
// bits kept, write as asked; a copy for a file that does not exist yet takes a new file's.
TEST(FileUtils, ReplacementCopyTakesTheModeOfTheFileItReplaces)
{
    CTempDir dir;
    // The mask can only be read by setting another one, so it is put back at once. The expected
    // modes are then worked out from the mask the tests run under.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const unsigned int fresh = 0666 & ~mask;
    const struct
    {
        // Read-only clears all write bits and writable adds only the owner's: 0444 becomes 0644.
        // The extra execute bits are added last: 0640 with 0111 gives 0751. Setuid is not carried
        // over, and a symbolic link counts as no file. For a missing file under umask 022, fresh
        // is 0644, and writable with 0100 gives 0744.
        int target; // the replaced file's mode, -1 for none, -2 for a symbolic link
        TReplaceWrite write;
        unsigned int exec, expected;
    } cases[] = {
        {0755, ReplaceWriteKept, 0, 0755},      {0644, ReplaceWriteKept, 0, 0644},
        {0444, ReplaceWriteKept, 0, 0444},      {0640, ReplaceWriteKept, 0, 0640},
        {0755, ReplaceReadOnly, 0, 0555},       {0644, ReplaceReadOnly, 0, 0444},
        {0640, ReplaceReadOnly, 0, 0440},       {04755, ReplaceReadOnly, 0, 0555},
        {0444, ReplaceWritable, 0, 0644},       {0550, ReplaceWritable, 0, 0750},
        {0640, ReplaceWritable, 0111, 0751},    {-1, ReplaceWriteKept, 0, fresh},
        {-1, ReplaceReadOnly, 0, fresh & 0555}, {-1, ReplaceWritable, 0100, (fresh | 0200) | 0100},
        {-2, ReplaceWriteKept, 0, fresh},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.target) + " " + std::to_string(c.write));
        // A name of its own for each case keeps the file and mode of one from reaching the next.
        const std::string target = dir.Sub("t" + std::to_string(++n));
        CString copy;
        // The copy is reserved before the target exists, so its first mode can't come from the
        // target.
        ASSERT_TRUE(ReserveExclusiveFile(
            [&](unsigned long a) { return CString(W(target + "~" + std::to_string(a)).c_str()); },
            copy));
        struct stat st = {};
        ASSERT_EQ(::stat(copy.utf8_str().data(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the placeholder stays private while written";
        if (c.target >= 0)
        {
            dir.WriteFile("t" + std::to_string(n), "x");
            ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.target)), 0);
        }
        else if (c.target == -2)
        {
            ASSERT_EQ(::symlink(dir.Sub("elsewhere").c_str(), target.c_str()), 0);
        }
        // The calculation is checked by itself first, then through the call that applies it to the
        // copy.
        EXPECT_EQ(ReplacementFileMode(W(target).c_str(), c.write, c.exec), c.expected);
        EXPECT_TRUE(SetReplacementFileMode(copy.wc_str(), W(target).c_str(), c.write, c.exec));
        ASSERT_EQ(::lstat(copy.utf8_str().data(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        // The replaced file itself is never touched.
        if (c.target >= 0)
        {
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, static_cast<unsigned int>(c.target));
        }
    }
    // No copy, no mode given.
    EXPECT_FALSE(SetReplacementFileMode(W(dir.Sub("absent")).c_str(), W(dir.Sub("t1")).c_str(),
                                        ReplaceWriteKept));
}
