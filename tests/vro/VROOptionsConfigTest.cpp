#include "vro/VROOptionsConfig.h"

#include "common/TestTempHome.h"

#include <wx/convauto.h>
#include <wx/log.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

using namespace TARNIX::VRO;
using TARNIX::TEST::CTempDir;
using TARNIX::VCM::CString;

namespace
{

class VROOptionsStore : public TARNIX::TEST::CTempHomeTest
{
protected:
    bool FileExists(const std::string& path) const
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
};

struct TFlagOption
{
    const char* key;                                // key in "/Options"
    bool def;                                       // default from the option table
    std::function<bool(const COptionsConfig&)> get; // the getter
    std::function<void(COptionsConfig&, bool)> set; // the setter; empty when none
};

struct TIntOption
{
    const char* key;
    long def;
    std::function<long(const COptionsConfig&)> get;
    std::function<void(COptionsConfig&, long)> set;
};

struct TTextOption
{
    const char* key;
    const wchar_t* def;
    std::function<CString(const COptionsConfig&)> get;
    std::function<void(COptionsConfig&, const CString&)> set;
};

#define FLAG(key, def, get, set)                                                                   \
    TFlagOption                                                                                    \
    {                                                                                              \
        key, def, [](const COptionsConfig& o) { return o.get(); },                                 \
            [](COptionsConfig& o, bool v) { o.set(v); }                                            \
    }
#define FLAG_RO(key, def, get)                                                                     \
    TFlagOption                                                                                    \
    {                                                                                              \
        key, def, [](const COptionsConfig& o) { return o.get(); }, nullptr                         \
    }
#define INT(key, def, get, set, type)                                                              \
    TIntOption                                                                                     \
    {                                                                                              \
        key, def, [](const COptionsConfig& o) { return static_cast<long>(o.get()); },              \
            [](COptionsConfig& o, long v) { o.set(static_cast<type>(v)); }                         \
    }
#define TEXT(key, def, get, set)                                                                   \
    TTextOption                                                                                    \
    {                                                                                              \
        key, def, [](const COptionsConfig& o) { return o.get(); },                                 \
            [](COptionsConfig& o, const CString& v) { o.set(v); }                                  \
    }

const std::vector<TFlagOption>& Flags()
{
    static const std::vector<TFlagOption> flags = {
        FLAG("FetchAllChangesets", true, IsFetchAllChangesets, SetFetchAllChangesets),
        FLAG("FetchAllIssues", true, IsFetchAllIssues, SetFetchAllIssues),
        FLAG("FetchAllEvents", true, IsFetchAllEvents, SetFetchAllEvents),
        FLAG("FetchAllMessages", false, IsFetchAllMessages, SetFetchAllMessages),
        FLAG("FetchAllChanges", true, IsFetchAllChanges, SetFetchAllChanges),
        FLAG("AutoCheckConsistency", false, GetAutoCheckConsistency, SetAutoCheckConsistency),
        FLAG("PreSubmitUpdate", false, GetPreSubmitUpdate, SetPreSubmitUpdate),
        FLAG("PostSubmitUpdate", true, GetPostSubmitUpdate, SetPostSubmitUpdate),
        FLAG("RevertUnchanged", true, GetRevertUnchanged, SetRevertUnchanged),
        FLAG("CheckItemsInChangesetDlg", true, CheckItemsInChangesetDlg,
             SetCheckItemsInChangesetDlg),
        FLAG("PromptActiveIssueCreate", true, PromptActiveIssueCreate, SetPromptActiveIssueCreate),
        FLAG("UpdatePreviews", true, GetUpdatePreviews, SetUpdatePreviews),
        FLAG("AutoMerge", false, GetAutoMerge, SetAutoMerge),
        FLAG("CreateNewChangeset", true, GetCreateNewChangeset, SetCreateNewChangeset),
        FLAG("KeepMergeChangesetDescription", true, GetKeepMergeChangesetDescription,
             SetKeepMergeChangesetDescription),
        FLAG("ShowUpdateIntegType", true, ShowUpdateIntegType, SetShowUpdateIntegType),
        FLAG("ShowIntegIntegType", true, ShowIntegIntegType, SetShowIntegIntegType),
        FLAG("SubmitFromSCC", true, ShouldSubmitFromSCC, SetSubmitFromSCC),
        FLAG("SubmitFromSCCDelete", false, ShouldSubmitFromSCCDelete, SetSubmitFromSCCDelete),
        FLAG("StoreWorkspaceInHomeDir", true, GetStoreWorkspaceInHomeDir,
             SetStoreWorkspaceInHomeDir),
        FLAG("MakeCheckInReadOnly", true, GetMakeCheckInReadOnly, SetMakeCheckInReadOnly),
        FLAG("DownloadHistoricData", false, DownloadHistoricData, SetDownloadHistoricData),
        FLAG("MonitorWorkspaces", false, GetMonitorWorkspaces, SetMonitorWorkspaces),
        FLAG("ShowChangesCountInWS", true, ShowChangesCountInWS, SetShowChangesCountInWS),
        FLAG("ShowDeletedMappingItems", false, ShowDeletedMappingItems, SetShowDeletedMappingItems),
        FLAG("DeleteWSFiles", true, GetDeleteWSFiles, SetDeleteWSFiles),
        FLAG("DeleteWSParentFolders", true, GetDeleteWSParentFolders, SetDeleteWSParentFolders),
        FLAG("WSMonAutoConnect", true, GetWSMonAutoConnect, SetWSMonAutoConnect),
        FLAG("ReadEntireFileOnAdd2", true, ReadEntireFileOnAdd, SetReadEntireFileOnAdd),
        FLAG("SendDeltasForBigFiles", false, SendDeltasForBigFiles, SetSendDeltasForBigFiles),
        FLAG("InitialisedWordMIMEApps", false, InitialisedWordMIMEApps, SetInitialisedWordMIMEApps),
        FLAG("ShowGroupsInMyIssues", true, ShowGroupsInMyIssues, SetShowGroupsInMyIssues),
        FLAG("ShowOpenProjectItems", true, ShowOpenProjectItems, SetShowOpenProjectItems),
        FLAG("ShowUnavailableMergePaths", false, ShowUnavailableMergePaths,
             SetShowUnavailableMergePaths),
        FLAG("FindSelected", true, FindSelected, SetFindSelected),
        FLAG("HideFind", false, HideOnFind, SetHideOnFind),
        FLAG("CompareAutoLoad", true, GetCompareAutoLoad, SetCompareAutoLoad),
        FLAG("ShowLineNumbersInEditor", true, GetShowLineNumbersInEditor,
             SetShowLineNumbersInEditor),
        FLAG("DetectLineLength", true, GetDetectLineLength, SetDetectLineLength),
        FLAG_RO("NoTimeout", false, NoMethodCallTimeout),
        FLAG_RO("IgnoreProxyReferrals", false, IgnoreProxyReferrals),
        FLAG_RO("NoBackgroundSync", false, NoBackgroundSync),
        FLAG_RO("ShowInternalOperations", false, ShowInternalOperations),
        FLAG_RO("DebugDBAttaches", false, GetDebugDBAttaches),
        FLAG("AllowMarkup", false, AllowMarkup, SetAllowMarkup),
    };
    return flags;
}

const std::vector<TIntOption>& Ints()
{
    static const std::vector<TIntOption> ints = {
        INT("FetchChangesetCountInt", 100, FetchChangesetCount, SetFetchChangesetCount, uint32_t),
        INT("FetchIssueCountInt", 100, FetchIssueCount, SetFetchIssueCount, uint32_t),
        INT("FetchEventCountInt", 100, FetchEventCount, SetFetchEventCount, uint32_t),
        INT("FetchMessageCountInt", 25, FetchMessageCount, SetFetchMessageCount, uint32_t),
        INT("FetchChangeCountInt", 500, FetchChangeCount, SetFetchChangeCount, uint32_t),
        INT("ConsistencyCheckFlags", 0x3e, GetConsistencyCheckFlags, SetConsistencyCheckFlags,
            uint32_t),
        INT("UpdateIntegType", 1, GetUpdateIntegType, SetUpdateIntegType, TIntegType),
        INT("IntegIntegType", 1, GetIntegIntegType, SetIntegIntegType, TIntegType),
        INT("DefaultLineEnding", 1, GetDefaultLineEnding, SetDefaultLineEnding,
            TARNIX::VDB::TLineEnding),
        INT("FileAddBinaryTolerance", 5, FileAddBinaryTolerance, SetFileAddBinaryTolerance,
            uint32_t),
        INT("CompareListOptions", 15, GetCompareListOptions, SetCompareListOptions, int32_t),
    };
    return ints;
}

const std::vector<TTextOption>& Texts()
{
    static const std::vector<TTextOption> texts = {
        TEXT("LastStreamImportPath", L"", GetLastStreamImportPath, SetLastStreamImportPath),
        TEXT("SCCLastWorkspaceDir", L"", GetSCCLastWorkspaceDir, SetSCCLastWorkspaceDir),
        TEXT("DisplayLineLength", L"70", GetDisplayLineLength, SetDisplayLineLength),
        TEXT("FileMsgLimit", L"100", GetFileMsgLimit, SetFileMsgLimit),
    };
    return texts;
}

} // namespace

TEST_F(VROOptionsStore, MissingFileGivesEveryDefaultAndWritesNothing)
{
    {
        COptionsConfig options;
        for (const TFlagOption& o : Flags())
            EXPECT_EQ(o.def, o.get(options)) << o.key;
        for (const TIntOption& o : Ints())
            EXPECT_EQ(o.def, o.get(options)) << o.key;
        for (const TTextOption& o : Texts())
            EXPECT_EQ(CString(o.def), o.get(options)) << o.key;
        EXPECT_EQ(0u, options.GetTraceMask());
    }
    EXPECT_FALSE(FileExists(OptionsFile()));
}

TEST_F(VROOptionsStore, FlagsRoundTripThroughTheFile)
{
    {
        COptionsConfig options;
        for (const TFlagOption& o : Flags())
            if (o.set)
                o.set(options, !o.def);
        // A store sees its own writes before it is destroyed.
        for (const TFlagOption& o : Flags())
        {
            if (o.set)
            {
                EXPECT_EQ(!o.def, o.get(options)) << o.key;
            }
        }
    }
    const std::string text = CTempDir::ReadFile(OptionsFile());
    ASSERT_NE(std::string::npos, text.find("[Options]"));
    for (const TFlagOption& o : Flags())
    {
        if (o.set)
        {
            EXPECT_NE(std::string::npos,
                      text.find(std::string("\n") + o.key + "=" + (o.def ? "0" : "1")))
                << o.key;
        }
    }
    COptionsConfig reread;
    for (const TFlagOption& o : Flags())
        EXPECT_EQ(o.set ? !o.def : o.def, o.get(reread)) << o.key;
}

TEST_F(VROOptionsStore, IntegersAndTextsRoundTripThroughTheFile)
{
    {
        COptionsConfig options;
        long value = 7;
        for (const TIntOption& o : Ints())
            o.set(options, value++);
        for (const TTextOption& o : Texts())
            o.set(options, CString(L"v ") + CString(o.key, wxConvUTF8));
    }
    const std::string text = CTempDir::ReadFile(OptionsFile());
    EXPECT_NE(std::string::npos, text.find("\nFetchChangesetCountInt=7"));
    COptionsConfig reread;
    long value = 7;
    for (const TIntOption& o : Ints())
        EXPECT_EQ(value++, o.get(reread)) << o.key;
    for (const TTextOption& o : Texts())
        EXPECT_EQ(CString(L"v ") + CString(o.key, wxConvUTF8), o.get(reread)) << o.key;
}

TEST_F(VROOptionsStore, HandEditedValuesReadAsTheToolkitConvertsThem)
{
    m_tHome.WriteFile("tarnix/tarnix-clientrc", "[Options]\n"
                                                "FetchAllMessages=2\n"
                                                "FetchChangeCountInt=abc\n"
                                                "ConsistencyCheckFlags=0\n"
                                                "CompareListOptions=-3\n"
                                                "TraceMask=4294967295\n"
                                                "NoTimeout=1\n");
    COptionsConfig options;
    EXPECT_TRUE(options.IsFetchAllMessages());
    EXPECT_EQ(500u, options.FetchChangeCount());
    EXPECT_EQ(0x3eu, options.GetConsistencyCheckFlags());
    EXPECT_EQ(-3, options.GetCompareListOptions());
    EXPECT_EQ(0xFFFFFFFFu, options.GetTraceMask());
    EXPECT_TRUE(options.NoMethodCallTimeout());
    options.SetConsistencyCheckFlags(1);
    EXPECT_EQ(1u, options.GetConsistencyCheckFlags());
}

TEST_F(VROOptionsStore, StoresAliveTogetherKeepEachOthersChanges)
{
    auto first = std::make_unique<COptionsConfig>();
    {
        COptionsConfig second;
        second.SetAutoMerge(true);
        second.SetFetchChangeCount(42);
    }
    // Made before the writer was destroyed: still the old image.
    EXPECT_FALSE(first->GetAutoMerge());
    first->SetPreSubmitUpdate(true);
    first.reset();

    COptionsConfig reread;
    EXPECT_TRUE(reread.GetAutoMerge());
    EXPECT_EQ(42u, reread.FetchChangeCount());
    EXPECT_TRUE(reread.GetPreSubmitUpdate());
}

TEST_F(VROOptionsStore, UnrelatedContentOfTheFileSurvivesAWrite)
{
    m_tHome.WriteFile("tarnix/tarnix-clientrc", "[Options]\nAutoMerge=1\n[Elsewhere]\nKeep=me\n");
    {
        COptionsConfig options;
        options.SetFetchIssueCount(9);
    }
    const std::string text = CTempDir::ReadFile(OptionsFile());
    EXPECT_NE(std::string::npos, text.find("Keep=me"));
    EXPECT_NE(std::string::npos, text.find("AutoMerge=1"));
    EXPECT_NE(std::string::npos, text.find("FetchIssueCountInt=9"));
}

namespace
{

// The text in an encoding, as a user's editor may have saved it: its byte-order mark, then
// each character as the encoding writes it (ASCII and Latin-1 characters only).
std::string Encoded(const std::wstring& text, const std::string& mark, int width, bool bigEndian)
{
    std::string bytes = mark;
    for (const wchar_t c : text)
    {
        if (width == 1)
        {
            bytes += wxString(c).ToStdString(wxConvUTF8);
            continue;
        }
        for (int i = 0; i < width; ++i)
        {
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            bytes += static_cast<char>((static_cast<uint32_t>(c) >> shift) & 0xff);
        }
    }
    return bytes;
}

} // namespace

// A settings file another editor saved in UTF-8 with a mark, UTF-16 or UTF-32 keeps its
// encoding and its byte-order mark when the store writes its changes back, so that every
// setting reads again (the toolkit's writer dropped the mark, and the next read lost them all).
// A file that does not decode stays as it was.
TEST_F(VROOptionsStore, AWriteBackKeepsTheFilesEncodingAndByteOrderMark)
{
    const std::wstring text = L"[Options]\nAutoMerge=1\n[Elsewhere]\nKeep=caf\u00e9\n";
    const struct
    {
        const char* name;
        std::string mark;
        int width;
        bool bigEndian;
    } rows[] = {
        {"UTF-8", "", 1, false},
        {"UTF-8 with a mark", "\xef\xbb\xbf", 1, false},
        {"UTF-16 LE", "\xff\xfe", 2, false},
        {"UTF-16 BE", "\xfe\xff", 2, true},
        {"UTF-32 LE", std::string("\xff\xfe\0\0", 4), 4, false},
        {"UTF-32 BE", std::string("\0\0\xfe\xff", 4), 4, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_tHome.WriteFile("tarnix/tarnix-clientrc",
                          Encoded(text, row.mark, row.width, row.bigEndian));
        {
            COptionsConfig options;
            EXPECT_TRUE(options.GetAutoMerge());
            options.SetFetchIssueCount(9);
        }
        const std::string bytes = CTempDir::ReadFile(OptionsFile());
        ASSERT_GE(bytes.size(), row.mark.size());
        EXPECT_EQ(row.mark, bytes.substr(0, row.mark.size()));
        const wxString written =
            wxString(bytes.data(), wxConvAuto(), bytes.size()); // the toolkit's own reading
        EXPECT_NE(wxNOT_FOUND, written.Find(L"Keep=caf\u00e9")) << bytes;
        EXPECT_NE(wxNOT_FOUND, written.Find(L"FetchIssueCountInt=9")) << bytes;
        // Every character in the file's own width: the old and the new lines alike.
        EXPECT_EQ(Encoded(std::wstring(written.wc_str()), row.mark, row.width, row.bigEndian),
                  bytes);
        COptionsConfig reread;
        EXPECT_TRUE(reread.GetAutoMerge());
        EXPECT_EQ(9u, reread.FetchIssueCount());
    }

    // A UTF-16 file cut inside a character does not decode: nothing is written over it.
    const std::string torn = Encoded(text, "\xff\xfe", 2, false) + "\x41";
    m_tHome.WriteFile("tarnix/tarnix-clientrc", torn);
    {
        wxLogNull quiet;
        COptionsConfig options;
        options.SetFetchIssueCount(9);
    }
    EXPECT_EQ(torn, CTempDir::ReadFile(OptionsFile()));
}
