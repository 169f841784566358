// Start-up and shut-down of the application: the per-user folder, the language, the
// temporary folder.

#include "vwx/app/VWXApplication.h"
#include "mce/MCEProviderList.h"
#include "vfh/VFHZlib.h"
#include "vwx/VWXTestSupport.h"

#include <wx/dialog.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

#include <gtest/gtest-spi.h>

#include <cstring>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CApplication;

class ApplicationTest : public CGuiTest
{
};

mode_t ModeOf(const std::string& path)
{
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

TEST_F(ApplicationTest, StartUpCreatesThePrivateDataFolderAndKeepsARunningFrame)
{
    const std::string folder = m_tHome.Sub(".local/share/tarnix");
    EXPECT_EQ(ModeOf(folder), 0750u);
    // A second start while the main window exists changes nothing.
    ::rmdir(folder.c_str());
    EXPECT_TRUE(wxGetApp().OnInit());
    EXPECT_FALSE(CTempDir::Exists(folder));
    EXPECT_EQ(wxGetApp().GetAppName(), L"Tarnix Client");
    EXPECT_TRUE(wxGetApp().GetFileSysPath().EndsWith(L"tarnix-en-classic.prz#zip:"));
}

TEST_F(ApplicationTest, AnUnusableDataFolderEndsStartUpAfterAMessage)
{
    struct TCase
    {
        const char* name;     // what stands at the data folder
        const char* expected; // the message shown
    };
    const TCase cases[] = {
        {"unreadable folder", "You do not have access to the '%s' directory."},
        {"file in the way", "Failed to create the directory '%s'."},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Permission bits do not bind the superuser.
        if (std::string(c.name) == "unreadable folder" && ::geteuid() == 0)
            continue;
        const std::string folder = m_tHome.Sub(".local/share/tarnix");
        ::chmod(folder.c_str(), 0700);
        ::rmdir(folder.c_str());
        ::unlink(folder.c_str());
        if (std::string(c.name) == "unreadable folder")
            ASSERT_EQ(::mkdir(folder.c_str(), 0300), 0);
        else
        {
            m_tHome.WriteFile("blocker", "x");
            ASSERT_EQ(::symlink(m_tHome.Sub("blocker/sub").c_str(), folder.c_str()), 0);
        }
        CModalHook hook;
        wxString shown;
        hook.m_fAnswer = [&shown](wxDialog* dialog)
        {
            if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
                shown = box->GetMessage();
            return static_cast<int>(wxID_OK);
        };
        wxGetApp().SetFrame(nullptr);
        TakeLoggedErrors();
        EXPECT_FALSE(wxGetApp().OnInit());
        wxString expected;
        expected.Printf(wxString::FromUTF8(c.expected), wxString::FromUTF8(folder));
        EXPECT_EQ(shown, expected);
        const auto errors = TakeLoggedErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "Failed to access application directory " + folder);
        EXPECT_EQ(wxGetApp().GetFrame(), nullptr);
        ::chmod(folder.c_str(), 0700);
        ::rmdir(folder.c_str());
        ::unlink(folder.c_str());
        wxGetApp().SetFrame(m_pFrame);
    }
}

TEST_F(ApplicationTest, RightToLeftSystemLanguagesStartWithTheFixedLanguage)
{
    EXPECT_EQ(CApplication::ChooseLanguage(wxLANGUAGE_ARABIC), 57);
    EXPECT_EQ(CApplication::ChooseLanguage(wxLANGUAGE_HEBREW), 57);
    EXPECT_EQ(CApplication::ChooseLanguage(wxLANGUAGE_ENGLISH_US), wxLANGUAGE_DEFAULT);
    EXPECT_EQ(CApplication::ChooseLanguage(wxLANGUAGE_GERMAN), wxLANGUAGE_DEFAULT);
}

TEST_F(ApplicationTest, TheTemporaryFolderIsPrivateAndGoesAtExitWithAllItHolds)
{
    CApplication& app = wxGetApp();
    const VCM::CString folder = app.GetTempDirPath();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder.utf8_string();
    EXPECT_EQ(app.GetTempDirPath(), folder); // chosen once
    EXPECT_EQ(ModeOf(path), 0700u);
    EXPECT_TRUE(wxString(folder).AfterLast(L'/').StartsWith(L"Tarnix-"));

    const VCM::CString file = app.GetTempFilePath(L"txt");
    EXPECT_TRUE(file.StartsWith(folder + L"/tnx-"));
    EXPECT_TRUE(file.EndsWith(L".txt"));
    EXPECT_TRUE(app.GetTempFilePath(L"").EndsWith(L".tmp"));

    // A subfolder and a link to something outside: the folder goes, what the link points to
    // stays.
    CTempDir outside;
    const std::string kept = outside.WriteFile("kept.txt", "keep me");
    ASSERT_EQ(::mkdir((path + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(outside.Path().c_str(), (path + "/sub/link").c_str()), 0);
    app.OnExitBase();
    EXPECT_FALSE(CTempDir::Exists(path));
    EXPECT_TRUE(CTempDir::Exists(kept));
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

TEST_F(ApplicationTest, ShutDownReleasesThePooledCompressorsAndTheProviderList)
{
    CApplication& app = wxGetApp();
    // One idle inflater and deflater each in the pools.
    VFH::TInflateStream* inflater = VFH::TInflateStream::Allocate();
    inflater->Prepare();
    inflater->Release();
    VFH::TDeflateStream* deflater = VFH::TDeflateStream::Allocate();
    deflater->Prepare();
    deflater->Release();
    ASSERT_GE(VFH::TInflateStream::GetIdleCount(), 1);
    ASSERT_GE(VFH::TDeflateStream::GetIdleCount(), 1);
    MCE::CProviderList* providers = app.GetProviderList();
    ASSERT_NE(providers, nullptr);
    EXPECT_EQ(app.GetProviderList(), providers); // made once
    app.ReleasePooledResources();
    EXPECT_EQ(VFH::TInflateStream::GetIdleCount(), 0);
    EXPECT_EQ(VFH::TDeflateStream::GetIdleCount(), 0);
    EXPECT_FALSE(app.HasProviderList());
}

// The tests' main turns every GTK critical into a failure of the running test: a widget
// call the toolkit refuses (here, showing no widget) is caught, not only printed.
void ShowNoWidget()
{
    void* symbol = ::dlsym(RTLD_DEFAULT, "gtk_widget_show");
    ASSERT_NE(symbol, nullptr);
    void (*show)(void*) = nullptr;
    std::memcpy(&show, &symbol, sizeof show);
    show(nullptr);
}

TEST_F(ApplicationTest, ToolkitCriticalsFailTheRunningTest)
{
    EXPECT_NONFATAL_FAILURE(ShowNoWidget(), "Gtk-CRITICAL");
}

// A critical the toolkit writes straight to GLib's structured log (a widget allocated below
// its least size is reported so, past the handlers) fails the running test as well.
void WriteStructuredCritical()
{
    struct TField
    {
        const char* m_pKey;
        const void* m_pValue;
        long m_nLength;
    };
    void* symbol = ::dlsym(RTLD_DEFAULT, "g_log_structured_array");
    ASSERT_NE(symbol, nullptr);
    void (*write)(int, const TField*, size_t) = nullptr;
    std::memcpy(&write, &symbol, sizeof write);
    const TField fields[] = {{"GLIB_DOMAIN", "Gtk", -1},
                             {"MESSAGE", "assertion 'size >= 0' failed in GtkScrollbar", -1}};
    write(1 << 3, fields, 2);
}

TEST_F(ApplicationTest, StructuredToolkitCriticalsFailTheRunningTest)
{
    EXPECT_NONFATAL_FAILURE(WriteStructuredCritical(), "Gtk-CRITICAL: assertion 'size >= 0'");
}

} // namespace

} // namespace TARNIX::TEST
