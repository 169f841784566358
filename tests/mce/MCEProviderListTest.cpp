#include "mce/MCEProviderList.h"

#include "common/TestTempDir.h"
#include "vcm/VCMTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using TARNIX::MCE::CProvider;
using TARNIX::MCE::CProviderList;
using TARNIX::MCE::TProviderInfo;
using TARNIX::VCM::CDebugTrace;
using TARNIX::VCM::CString;

namespace fs = std::filesystem;

namespace
{

constexpr uid_t kStranger = 12345; // a user who is neither root nor the running user

const std::string kPlugin = TARNIX_TEST_CONVERTERS_DIR "/tarnix-em-test-prov.so";
const std::string kCreateOnly = TARNIX_TEST_CONVERTERS_DIR "/tarnix-em-test-create-only.so";

CString Wide(const std::string& text)
{
    return CString(text.c_str(), wxConvUTF8);
}

// A plug-in folder "parent/conv" inside a temporary folder, laid out as installed: folders
// 0755, files 0644, all owned by the running user.
class MCEProviderList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strParent = m_tDir.Sub("parent");
        m_strFolder = m_strParent + "/conv";
        fs::create_directories(m_strFolder);
        ::chmod(m_strParent.c_str(), 0755);
        ::chmod(m_strFolder.c_str(), 0755);
        Install(kPlugin, "tarnix-em-test-prov.so");
    }

    std::string Install(const std::string& from, const std::string& name)
    {
        const std::string to = m_strFolder + "/" + name;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        ::chmod(to.c_str(), 0644);
        return to;
    }

    // Loads the folder and answers the names of the loaded plug-ins, comma-separated.
    std::string Load(CProviderList& list, const std::string& folder)
    {
        list.SetFolder(Wide(folder));
        std::string names;
        TARNIX::__POSITION* pos = nullptr;
        TProviderInfo info;
        while (list.GetNext(pos, info))
            names += (names.empty() ? "" : ",") + info.m_strName.ToStdString();
        return names;
    }

    TARNIX::TEST::CTempDir m_tDir;
    std::string m_strParent, m_strFolder;
};

} // namespace

// The checks of the folder, its parents and the file, each refusal traced with its reason.
TEST_F(MCEProviderList, LoadsOnlyWhatNobodyElseCouldHaveWritten)
{
    struct TCase
    {
        const char* what;
        void (*prepare)(const std::string& parent, const std::string& folder);
        const char* loaded;  // names of the loaded plug-ins
        const char* refused; // the traced reason, or null when nothing is refused
        bool needsRoot;      // hands a folder or file to another owner
    };
    const std::string plugin = "/tarnix-em-test-prov.so";
    const TCase cases[] = {
        {"installed", [](const std::string&, const std::string&) {}, "test", nullptr, false},
        {"folder writable by group",
         [](const std::string&, const std::string& f) { ::chmod(f.c_str(), 0775); }, "",
         "conv' is writable by group or others", false},
        {"folder writable by others",
         [](const std::string&, const std::string& f) { ::chmod(f.c_str(), 0757); }, "",
         "conv' is writable by group or others", false},
        {"folder of another user",
         [](const std::string&, const std::string& f) { ::chown(f.c_str(), kStranger, 0); }, "",
         "conv' is owned by user 12345", true},
        {"sticky folder itself",
         [](const std::string&, const std::string& f) { ::chmod(f.c_str(), 01777); }, "",
         "conv' is writable by group or others", false},
        {"parent writable by others",
         [](const std::string& p, const std::string&) { ::chmod(p.c_str(), 0777); }, "",
         "parent' is writable by group or others", false},
        {"parent of another user",
         [](const std::string& p, const std::string&) { ::chown(p.c_str(), kStranger, 0); }, "",
         "parent' is owned by user 12345", true},
        {"root-owned sticky parent",
         [](const std::string& p, const std::string&) { ::chmod(p.c_str(), 01777); }, "test",
         nullptr, true},
        {"sticky parent of another user",
         [](const std::string& p, const std::string&)
         {
             ::chmod(p.c_str(), 01777);
             ::chown(p.c_str(), kStranger, 0);
         },
         "", "parent' is owned by user 12345", true},
        {"file writable by group",
         [](const std::string&, const std::string& f)
         { ::chmod((f + "/tarnix-em-test-prov.so").c_str(), 0664); },
         "", "tarnix-em-test-prov.so: is writable by group or others", false},
        {"file of another user",
         [](const std::string&, const std::string& f)
         { ::chown((f + "/tarnix-em-test-prov.so").c_str(), kStranger, 0); },
         "", "tarnix-em-test-prov.so: is owned by user 12345", true},
        {"file is a link",
         [](const std::string& p, const std::string& f)
         {
             const std::string file = f + "/tarnix-em-test-prov.so";
             fs::rename(file, p + "/real.so");
             fs::create_symlink(p + "/real.so", file);
         },
         "", "tarnix-em-test-prov.so: is a link", false},
        {"file is a folder",
         [](const std::string&, const std::string& f)
         { fs::create_directory(f + "/tarnix-em-dir.so"); },
         "test", "tarnix-em-dir.so: is not a regular file", false},
        {"file is not a library",
         [](const std::string&, const std::string& f)
         {
             const std::string junk = f + "/tarnix-em-junk.so";
             FILE* out = std::fopen(junk.c_str(), "w");
             std::fputs("not a library\n", out);
             std::fclose(out);
             ::chmod(junk.c_str(), 0644);
         },
         "test", "tarnix-em-junk.so: does not load", false},
        {"library without the options function",
         [](const std::string&, const std::string& f)
         {
             const std::string to = f + "/tarnix-em-test-create-only.so";
             fs::copy_file(kCreateOnly, to);
             ::chmod(to.c_str(), 0644);
         },
         "test",
         "tarnix-em-test-create-only.so: lacks the entry point "
         "tarnix_em_test_create_only_getoptions",
         false},
        {"entry points named by the file",
         [](const std::string&, const std::string& f)
         { fs::rename(f + "/tarnix-em-test-prov.so", f + "/tarnix-em-foo-bar.so"); },
         "", "tarnix-em-foo-bar.so: lacks the entry point tarnix_em_foo_bar_createprovider", false},
    };

    const unsigned int savedMask = CDebugTrace::GetTraceMask();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Only root can hand a folder or file to someone else.
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        TearDown();
        fs::remove_all(m_strParent);
        SetUp();
        c.prepare(m_strParent, m_strFolder);

        CProviderList list;
        CDebugTrace::SetTraceMask(CDebugTrace::TRACE_SHELL);
        testing::internal::CaptureStdout();
        const std::string loaded = Load(list, m_strFolder);
        const std::string traced = testing::internal::GetCapturedStdout();
        CDebugTrace::SetTraceMask(savedMask);

        EXPECT_EQ(loaded, c.loaded);
        if (!c.refused)
        {
            EXPECT_EQ(list.GetRefusals().GetCount(), 0);
            EXPECT_EQ(traced, "");
            continue;
        }
        ASSERT_EQ(list.GetRefusals().GetCount(), 1);
        EXPECT_NE(list.GetRefusals()[0].ToStdString().find(c.refused), std::string::npos)
            << list.GetRefusals()[0].ToStdString();
        EXPECT_NE(traced.find("Converter plug-in not loaded: "), std::string::npos) << traced;
        EXPECT_NE(traced.find(c.refused), std::string::npos) << traced;
    }
}

// The folder is judged by its real path: a link to a sound folder loads, a link into a folder
// that others may write does not; a missing folder is simply empty.
TEST_F(MCEProviderList, FolderJudgedByItsRealPath)
{
    const std::string link = m_tDir.Sub("link");
    fs::create_symlink(m_strFolder, link);
    {
        CProviderList list;
        EXPECT_EQ(Load(list, link), "test");
    }
    ::chmod(m_strParent.c_str(), 0777);
    {
        CProviderList list;
        EXPECT_EQ(Load(list, link), "");
        ASSERT_EQ(list.GetRefusals().GetCount(), 1);
        EXPECT_NE(list.GetRefusals()[0].ToStdString().find("parent' is writable"),
                  std::string::npos);
    }
    {
        CProviderList list;
        EXPECT_EQ(Load(list, m_tDir.Sub("missing")), "");
        EXPECT_EQ(list.GetRefusals().GetCount(), 0);
    }
    EXPECT_EQ(CProviderList().GetFolder(), L"/opt/tarnix/converters");
}

// Positions, a second list loading on its own, and providers that live as long as the list.
TEST_F(MCEProviderList, PositionsAndProvidersOfAList)
{
    CProviderList list;
    list.SetFolder(Wide(m_strFolder));
    TARNIX::__POSITION* pos = nullptr;
    TProviderInfo info;
    ASSERT_TRUE(list.GetNext(pos, info));
    EXPECT_EQ(info.m_strName, L"test");
    EXPECT_EQ(info.m_strDisplayName, L"Test history provider");
    EXPECT_EQ(info.m_nOptions, 7u);
    ASSERT_NE(info.m_pfnCreate, nullptr);

    // Past the end: nothing changes.
    TARNIX::__POSITION* const end = pos;
    TProviderInfo after;
    after.m_strName = L"kept";
    EXPECT_FALSE(list.GetNext(pos, after));
    EXPECT_EQ(pos, end);
    EXPECT_EQ(after.m_strName, L"kept");

    // Fetched again from a stored position.
    TARNIX::__POSITION* first = nullptr;
    TProviderInfo again;
    ASSERT_TRUE(list.GetNext(first, again));
    EXPECT_EQ(again.m_pfnCreate, info.m_pfnCreate);

    {
        CProviderList second;
        EXPECT_EQ(Load(second, m_strFolder), "test");
    }

    CProvider* provider = info.m_pfnCreate();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->GetProviderCode(), L"test");
    unsigned int count = 0;
    ASSERT_EQ(provider->EstablishStreams(count), 0u);
    EXPECT_EQ(count, 4u);
    TARNIX::__POSITION* streamPos = nullptr;
    CProvider::TStreamInfo stream;
    ASSERT_EQ(provider->GetNextStream(streamPos, stream, 0), 0u);
    EXPECT_EQ(stream.m_strName, L"main");
    provider->Destroy();
}

// Two plug-ins of one folder both load, each with its own entry points.
TEST_F(MCEProviderList, EveryPluginOfAFolderLoads)
{
    Install(TARNIX_TEST_CONVERTERS_DIR "/tarnix-em-import-count.so", "tarnix-em-import-count.so");
    CProviderList list;
    EXPECT_EQ(Load(list, m_strFolder), "count,test");
    EXPECT_EQ(list.GetRefusals().GetCount(), 0);
}

// A plug-in that fills its display-name buffer to the end gets it terminated.
TEST_F(MCEProviderList, OptionTextsAreTerminated)
{
    ::setenv("TARNIX_TEST_PROV_FILL", "1", 1);
    CProviderList list;
    list.SetFolder(Wide(m_strFolder));
    TARNIX::__POSITION* pos = nullptr;
    TProviderInfo info;
    const bool loaded = list.GetNext(pos, info);
    ::unsetenv("TARNIX_TEST_PROV_FILL");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(info.m_strDisplayName, CString(L'D', 511));
}

// A plug-in's table of operations, as the import wizard calls it: place 1 begins a stream
// detection, place 2 lists the streams.
TEST_F(MCEProviderList, TheTableHoldsTheStreamDetectionAtPlaceOne)
{
    const std::string plugin = Install(TARNIX_TEST_CONVERTERS_DIR "/tarnix-em-import-count.so",
                                       "tarnix-em-import-count.so");
    CProviderList list;
    ASSERT_EQ(Load(list, m_strFolder), "count,test");
    TARNIX::__POSITION* pos = nullptr;
    TProviderInfo info;
    ASSERT_TRUE(list.GetNext(pos, info));
    ASSERT_EQ(info.m_strName, L"count");
    CProvider* provider = info.m_pfnCreate();
    ASSERT_NE(provider, nullptr);
    void* library = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    using THanded = const char* (*)();
    THanded handed = nullptr;
    void* symbol = ::dlsym(library, "tarnix_em_import_count_handed");
    std::memcpy(&handed, &symbol, sizeof handed);
    ASSERT_NE(handed, nullptr);
    const std::string before = handed();

    void** table = *reinterpret_cast<void***>(provider);
    using TBegin = unsigned int (*)(CProvider*);
    using TNext =
        unsigned int (*)(CProvider*, TARNIX::__POSITION*&, CProvider::TStreamInfo&, unsigned int);
    TBegin begin = nullptr;
    TNext next = nullptr;
    std::memcpy(&begin, &table[1], sizeof begin);
    std::memcpy(&next, &table[2], sizeof next);
    begin(provider);
    EXPECT_EQ(std::string(handed()), before + "detect;");
    TARNIX::__POSITION* streamPos = nullptr;
    CProvider::TStreamInfo stream;
    ASSERT_EQ(next(provider, streamPos, stream, 0), 0u);
    EXPECT_EQ(stream.m_strName, L"Main");
    provider->Destroy();
    ::dlclose(library);
}
