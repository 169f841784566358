/*
 * Checks where the program looks for its resources and user folders, and how it creates temporary
 * files and folders. Several tests prepare the outside state first, such as environment variables,
 * a copy of the test program or names already taken on disk, and then look at the result with
 * lstat, which doesn't follow links. CounterWindow and TnxName work together to predict the names
 * the temporary-file counter would try first, so that a test can occupy them.
 */
#include "vcm/VCMResources.h"

#include "vcm/VCMFilePath.h"

#include "common/TestTempDir.h"

#include <gtest/gtest.h>

#include <wx/utils.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace TARNIX::VCM;
using TTestDir = TARNIX::TEST::CTempDir;

namespace
{

// lstat looks at the entry itself, so a link to a regular file answers false.
bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Also true for a link whose target doesn't exist, because the link itself is looked at.
bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string Narrow(const CString& text)
{
    return std::string(text.utf8_str());
}

// Names the time-based counter may start from during the next few seconds.
std::vector<unsigned long> CounterWindow(int count)
{
    std::vector<unsigned long> window;
    // The start value changes every second, so the window has to be built just before the call
    // under test. Several following numbers allow for seconds that pass in between.
    const unsigned long seed = static_cast<unsigned long>(std::time(nullptr)) % 0x8000;
    for (int i = 0; i < count; ++i)
        window.push_back(seed + i);
    return window;
}

// The number is written in lower-case hex without padding: 31 and "tmp" give "/tnx-1f.tmp" behind
// the folder.
std::string TnxName(const std::string& folder, unsigned long n, const char* extension)
{
    char name[64];
    std::snprintf(name, sizeof name, "/tnx-%lx.%s", n, extension);
    return folder + name;
}

} // namespace

TEST(VCMResources, ResourceFolderIsShareTarnixBesideTheProgramFolder)
{
    const CString folder = GetResourcesDir();
    ASSERT_FALSE(folder.empty()) << "resources are staged into <build>/share/tarnix";
    EXPECT_TRUE(folder.EndsWith(L"/share/tarnix"));
    EXPECT_TRUE(IsRegularFile(Narrow(folder) + "/tarnix-en-classic.prz"));
    EXPECT_TRUE(IsRegularFile(Narrow(folder) + "/client-msgs.xml"));
}

// A program without a share folder of its own finds its resources in the first absolute
// folder of the search path that holds the classic archive. The cases run in a copy of this
// program placed where no share folder lies beside it.
TEST(VCMResources, ResourceFolderFallsBackToTheSearchPath)
{
    // The test starts itself again as a child process. In the child this variable is set, so it
    // writes the folder it found into the named file and returns; without the return it would
    // start children of its own without end.
    if (const char* out = std::getenv("TARNIX_TEST_RESOURCES_OUT"))
    {
        const std::string found = Narrow(GetResourcesDir());
        FILE* file = std::fopen(out, "w");
        ASSERT_NE(file, nullptr);
        std::fputs(found.c_str(), file);
        std::fclose(file);
        return;
    }
    // readlink doesn't add a closing zero. The array is zeroed and one byte is held back, so the
    // path is terminated.
    char self[4096] = {};
    const ssize_t got = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(got, 0);
    TTestDir dir;
    ASSERT_EQ(0, ::mkdir(dir.Sub("bin").c_str(), 0755));
    const std::string program = dir.Sub("bin/test_vcm");
    // A hard link is quick but can't cross file systems, so a copy is the fallback. A symbolic
    // link wouldn't serve, since /proc/self/exe names the file it leads to.
    if (::link(self, program.c_str()) != 0)
    {
        const std::string copy = "cp '" + std::string(self) + "' '" + program + "'";
        ASSERT_EQ(0, std::system(copy.c_str()));
    }
    dir.WriteFile("empty/readme", "no archive here\n");
    dir.WriteFile("first/tarnix-en-classic.prz", "archive");
    dir.WriteFile("second/tarnix-en-classic.prz", "archive");
    dir.WriteFile("relative/tarnix-en-classic.prz", "archive");
    // The first case skips a folder without the archive and takes the earlier of two that have it.
    // The second and third contain a relative entry that does hold an archive but must be ignored,
    // as must the empty entry between the colons. With nothing suitable the result is empty.
    const struct
    {
        std::string path;
        std::string expected;
    } cases[] = {
        {dir.Sub("empty") + ":" + dir.Sub("first") + ":" + dir.Sub("second"), dir.Sub("first")},
        {"relative::" + dir.Sub("second"), dir.Sub("second")},
        {dir.Sub("empty") + ":relative", ""},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        // The result of the previous case is deleted below, so a child that wrote nothing can't
        // pass with an old answer.
        const std::string out = dir.Sub("found.txt");
        ::unlink(out.c_str());
        // The child starts inside the test folder, where "relative" would really resolve; its
        // rejection is therefore due to the form of the path. The program is given by its full
        // path, so it starts whatever PATH holds.
        const std::string command = "cd '" + dir.Path() + "' && env TARNIX_TEST_RESOURCES_OUT='" +
                                    out + "' PATH='" + c.path + "' '" + program +
                                    "' --gtest_filter=VCMResources." +
                                    "ResourceFolderFallsBackToTheSearchPath >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(command.c_str())) << c.path;
        EXPECT_EQ(TTestDir::ReadFile(out), c.expected) << c.path;
    }
}

TEST(VCMResources, ArchiveNamesIgnoreTheLanguageAndFollowTheTheme)
{
    const CString folder = GetResourcesDir();
    EXPECT_EQ(GetResourcePath(GUI_THEME_DARK, nullptr, L"de", false),
              folder + L"/tarnix-en-dark.prz");
    // With the last argument true the path comes as an address into the archive, ready for an
    // entry name to be appended.
    EXPECT_EQ(GetResourcePath(GUI_THEME_CLASSIC, nullptr, L"fr", true),
              L"file:" + folder + L"/tarnix-en-classic.prz#zip:");
    // A theme value outside the known ones falls back to classic instead of failing.
    EXPECT_EQ(GetResourcePath(static_cast<TGUITheme>(7), nullptr, L"en", false),
              folder + L"/tarnix-en-classic.prz");
    const struct
    {
        int theme;
        const wchar_t* name;
    } themes[] = {{0, L"classic"}, {1, L"light"}, {2, L"dark"}, {7, L"classic"}, {-1, L"classic"}};
    for (const auto& t : themes)
        EXPECT_STREQ(GetGUIThemeString(static_cast<TGUITheme>(t.theme)), t.name);
    EXPECT_EQ(GetLanguage(L"de"), L"en");
}

TEST(VCMResources, LayoutNamesAndAppDataFolder)
{
    CResourcePath::SetZipPath(L"file:/r/tarnix-en-classic.prz#zip:");
    EXPECT_EQ(CResourcePath(L"dlg_options"), L"file:/r/tarnix-en-classic.prz#zip:dlg_options.xrc");
    // The archive path is static and would otherwise stay set for tests that run later in the same
    // process.
    CResourcePath::SetZipPath(L"");

    EXPECT_FALSE(AddCatalog(nullptr));
}

// The per-user folders follow the base-folder variables; one unset, empty or relative falls
// back to its default below the home folder.
TEST(VCMResources, UserFoldersFollowTheBaseFolderVariables)
{
    const char* names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    std::string saved[2];
    // Remembers whether a variable was set at all, since an unset one and an empty one both save
    // as empty text but must be restored differently.
    bool had[2];
    for (int i = 0; i < 2; ++i)
    {
        const char* value = std::getenv(names[i]);
        had[i] = value != nullptr;
        saved[i] = value ? value : "";
    }
    const wxString home = wxGetHomeDir();
    // A null config or data entry means that no default applies and the result is the given base
    // folder with "/tarnix" added.
    const struct
    {
        const char* value; // nullptr: unset
        const char* config;
        const char* data;
    } cases[] = {
        {nullptr, "/.config/tarnix", "/.local/share/tarnix"},
        {"", "/.config/tarnix", "/.local/share/tarnix"},
        {"relative/base", "/.config/tarnix", "/.local/share/tarnix"},
        {"/x/base", nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "unset");
        for (const char* name : names)
            c.value ? setenv(name, c.value, 1) : unsetenv(name);
        CString data;
        EXPECT_TRUE(GetAppDataDir(data));
        EXPECT_EQ(GetUserConfigDir(), c.config ? home + c.config : wxString(L"/x/base/tarnix"));
        EXPECT_EQ(data, c.data ? home + c.data : wxString(L"/x/base/tarnix"));
    }
    // The checks above don't end the test when they fail, so the variables are put back in that
    // case too.
    for (int i = 0; i < 2; ++i)
        had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
    EXPECT_EQ(GetOldAppDataDir(), home + L"/.tarnix");
}

TEST(VCMResources, SystemTempFileIsNewAndEmpty)
{
    const CTempFilePath first;
    const CTempFilePath second;
    ASSERT_FALSE(first.empty());
    // Both files exist at the same time, so the second can't reuse the name of the first.
    EXPECT_NE(first, second);
    for (const CTempFilePath* file : {&first, &second})
    {
        EXPECT_TRUE(IsRegularFile(Narrow(*file)));
        EXPECT_TRUE(file->GetFileName().StartsWith(L"tarnix"));
        EXPECT_EQ(TTestDir::ReadFile(Narrow(*file)), "");
        ::unlink(Narrow(*file).c_str());
    }
}

TEST(VCMResources, TempFileInFolderSkipsTakenNamesAndNeverFollowsLinks)
{
    TTestDir dir;
    const std::string victim = dir.WriteFile("victim.txt", "keep");
    // Every name the counter may start from is taken: some by files, some by links that an
    // attacker planted towards a file of ours.
    const auto window = CounterWindow(6);
    // Even positions become files and odd ones links to the victim, so both kinds of taken name
    // are met whichever number the counter starts from.
    for (size_t i = 0; i < window.size(); ++i)
    {
        const std::string name = TnxName(dir.Path(), window[i], "tmp");
        if (i % 2)
            ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
        else
            dir.WriteFile(name.substr(dir.Path().size() + 1), "taken");
    }
    // An empty extension gives ".tmp".
    const CTempFilePath file(CString(dir.Path().c_str(), wxConvUTF8), L"");
    const std::string path = Narrow(file);
    EXPECT_TRUE(IsRegularFile(path));
    EXPECT_EQ(TTestDir::ReadFile(path), "");
    // Opening one of the links for writing would have changed or emptied this file.
    EXPECT_EQ(TTestDir::ReadFile(victim), "keep");
    EXPECT_TRUE(file.GetFileName().StartsWith(L"tnx-"));
    EXPECT_TRUE(file.GetFileName().EndsWith(L".tmp"));
    for (unsigned long n : window)
        EXPECT_NE(path, TnxName(dir.Path(), n, "tmp"));

    const CTempFilePath other(CString(dir.Path().c_str(), wxConvUTF8), L"xml");
    EXPECT_TRUE(other.EndsWith(L".xml"));
    EXPECT_TRUE(IsRegularFile(Narrow(other)));
}

// The constructor doesn't throw when the folder is missing: it still gives a name of the usual
// form, but no file exists under it. A caller can't take a non-empty path as proof of a file.
TEST(VCMResources, TempFileInMissingFolderKeepsTheNameOnly)
{
    TTestDir dir;
    const CTempFilePath file(CString((dir.Path() + "/missing").c_str(), wxConvUTF8), L"txt");
    EXPECT_TRUE(file.StartsWith(CString((dir.Path() + "/missing/tnx-").c_str(), wxConvUTF8)));
    EXPECT_FALSE(Exists(Narrow(file)));
}

// A generated name is handed out only once a new empty file of ours holds it: a dangling link
// planted at a candidate counts as taken and is never written through.
TEST(VCMResources, GeneratedTempNameIsReservedAndLinksAreNeverFollowed)
{
    TTestDir dir;
    // Nothing creates this file, so the links lead nowhere. An ordinary create call would follow
    // such a link and make the target, which the later check on it would reveal.
    const std::string target = dir.Sub("target");
    const auto window = CounterWindow(4);
    for (unsigned long n : window)
        ASSERT_EQ(::symlink(target.c_str(), TnxName(dir.Path(), n, "tmp").c_str()), 0);
    const CString name =
        CTempFilePath::GenerateTempFileName(CString(dir.Path().c_str(), wxConvUTF8), L"");
    EXPECT_TRUE(IsRegularFile(Narrow(name)));
    EXPECT_EQ(TTestDir::ReadFile(Narrow(name)), "");
    struct stat st;
    ASSERT_EQ(::lstat(Narrow(name).c_str(), &st), 0);
    // The new file can be read and written by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(Exists(target));
    for (unsigned long n : window)
        EXPECT_NE(Narrow(name), TnxName(dir.Path(), n, "tmp")); // dangling links count as taken
    // A second request gets a name of its own.
    EXPECT_NE(CTempFilePath::GenerateTempFileName(CString(dir.Path().c_str(), wxConvUTF8), L""),
              name);
}

TEST(VCMResources, TempDirNamesCreatesAndRemoves)
{
    TTestDir dir;
    const CString parent(dir.Path().c_str(), wxConvUTF8);
    // The constructor just picks a free name; the folder itself appears with EnsureExists.
    CTempDir free(parent, L"work");
    EXPECT_EQ(free, parent + L"/work");
    EXPECT_FALSE(free.Exists());
    ASSERT_TRUE(free.EnsureExists(false, 0700));
    EXPECT_TRUE(free.Exists());
    EXPECT_TRUE(free.EnsureExists(false, 0700)); // our own folder is accepted again

    const CTempDir taken(parent, L"work");
    EXPECT_TRUE(taken.StartsWith(parent + L"/work-"));
    // "work-" is one character longer than "work", so the comparison demands at least one more
    // character behind the dash.
    EXPECT_GT(taken.GetLength(), free.GetLength() + 1);

    // Gives the folder nested content, so RemoveDir has to delete a whole tree and not just an
    // empty folder.
    dir.WriteFile("work/a/b/file.txt", "x");
    {
        const CTempDir copy = free; // destroying a copy leaves the folder
    }
    EXPECT_TRUE(free.Exists());
    EXPECT_TRUE(free.RemoveDir());
    EXPECT_FALSE(free.Exists());

    CTempDir nested(parent + L"/x/y", L"z");
    // With false a missing parent makes the call fail; with true the folders x and y are created
    // on the way.
    EXPECT_FALSE(nested.EnsureExists(false, 0700));
    EXPECT_TRUE(nested.EnsureExists(true, 0700));
    // The path has x, y and z below the common parent where the other has "work", which makes two
    // items more.
    EXPECT_EQ(nested.GetFilePath().GetItemCount(), free.GetFilePath().GetItemCount() + 2);
}

TEST(VCMResources, TempDirRefusesALinkPlantedAtItsName)
{
    TTestDir dir;
    const CString parent(dir.Path().c_str(), wxConvUTF8);
    CTempDir work(parent, L"work");
    dir.WriteFile("elsewhere/keep.txt", "x");
    // The link appears after the name was chosen and before the folder is created. EnsureExists
    // must notice that the entry is a link, although the folder it leads to exists.
    ASSERT_EQ(::symlink(dir.Sub("elsewhere").c_str(), Narrow(work).c_str()), 0);
    EXPECT_FALSE(work.EnsureExists(false, 0700));
    EXPECT_FALSE(work.EnsureExists(true, 0700));
    EXPECT_EQ(TTestDir::ReadFile(dir.Sub("elsewhere/keep.txt")), "x");
}
