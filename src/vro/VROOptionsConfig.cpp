/*
 * Gives typed access to the user's options, kept as named values in one group of a local settings
 * file. Getters ask the config object at every call and fall back to a built-in default, so no
 * option value is cached in a member. Setters write to the same object, and the destructor calls
 * its WriteBack. Macros generate the plain accessors on top of ReadFlag, ReadLong, ReadText and
 * their writing counterparts. The name of the GUI group is shared by all instances and read in the
 * constructor, so SetGUIPath has to run before an instance that should use the new name is
 * created.
 */
#include "vro/VROOptionsConfig.h"

#include "vro/VROJournalConfig.h"
#include "vro/VROMIMEAppConfig.h"
#include "vro/VROUserFiles.h"

namespace TARNIX::VRO
{

using VCM::CString;

namespace
{
// The leading slash makes the path absolute, so it does not depend on the group the config object
// is in.
const wchar_t* const kOptionsGroup = L"/Options";
} // namespace

CString COptionsConfig::s_strGUIPath(L"GUI");

COptionsConfig::COptionsConfig()
    : m_pConfig(std::make_unique<CJournalFileConfig>(UserSettingsFile(kOptionsFileName),
                                                     wxCONFIG_USE_LOCAL_FILE))
{
    // The group has to be entered first: the next line builds on the current path, and the plain
    // keys used by the accessors are resolved against it. With the default name the GUI group
    // becomes /Options/GUI.
    m_pConfig->SetPath(kOptionsGroup);
    m_strGUIGroup.Format(L"%s/%s", m_pConfig->GetPath(), s_strGUIPath);
}

COptionsConfig::~COptionsConfig()
{
    // Failures are in the toolkit's log already; nothing may leave a destructor.
    m_pConfig->WriteBack();
}

void COptionsConfig::SetGUIPath(const wchar_t* name)
{
    // A null name is stored as an empty one. Instances that exist already keep the group they
    // computed when they were constructed.
    s_strGUIPath = name ? name : L"";
    // The MIME application settings get the same name, so that both classes change over together.
    CMIMEAppConfig::SetSubPath(s_strGUIPath);
}

bool COptionsConfig::ReadFlag(const wchar_t* key, bool def) const
{
    bool value = def;
    m_pConfig->Read(key, &value, def);
    return value;
}

long COptionsConfig::ReadLong(const wchar_t* key, long def) const
{
    long value = def;
    // A failed read may still have changed value: text such as 12abc is no valid number, yet the
    // conversion can leave 12 behind. Putting the default back makes a malformed entry behave like
    // a missing one.
    if (!m_pConfig->Read(key, &value))
        value = def;
    return value;
}

CString COptionsConfig::ReadText(const wchar_t* key, const wchar_t* def) const
{
    wxString value;
    // The default stands in for a missing key only; a key stored with empty text gives empty text.
    m_pConfig->Read(key, &value, def);
    return value;
}

bool COptionsConfig::WriteFlag(const wchar_t* key, bool value)
{
    // Stored as the number 1 or 0, the form in which wxConfig itself keeps a bool, so ReadFlag
    // gets the same value back.
    return m_pConfig->Write(key, value ? 1L : 0L);
}

bool COptionsConfig::WriteLong(const wchar_t* key, long value)
{
    return m_pConfig->Write(key, value);
}

bool COptionsConfig::WriteText(const wchar_t* key, const CString& value)
{
    // The cast selects the text overload of Write; without it the overload would be chosen by
    // CString's own type.
    return m_pConfig->Write(key, static_cast<const wxString&>(value));
}

// Builds an absolute key, which works whatever the current group is: Width becomes
// /Options/GUI/Width with the default name.
CString COptionsConfig::GUIKey(const wchar_t* key) const
{
    CString full = m_strGUIGroup;
    full += L'/';
    full += key;
    return full;
}

// One flag, integer or text option of the options group: key, default, getter and setter.
#define TNX_FLAG_GET(getter, key, def)                                                             \
    bool COptionsConfig::getter() const                                                            \
    {                                                                                              \
        return ReadFlag(key, def);                                                                 \
    }
// Both accessors take the key from one argument, so they cannot drift apart. The generated setter
// drops the result of the write; where a caller needs it, the getter comes from TNX_FLAG_GET and
// the setter is written by hand.
#define TNX_FLAG(getter, setter, key, def)                                                         \
    TNX_FLAG_GET(getter, key, def)                                                                 \
    void COptionsConfig::setter(bool value)                                                        \
    {                                                                                              \
        WriteFlag(key, value);                                                                     \
    }
// Values pass through a signed long. Where long has 32 bits, 4294967295 is stored as -1, and the
// cast in the getter turns it back into 4294967295.
#define TNX_UINT(getter, setter, key, def)                                                         \
    uint32_t COptionsConfig::getter() const                                                        \
    {                                                                                              \
        return static_cast<uint32_t>(ReadLong(key, def));                                          \
    }                                                                                              \
    void COptionsConfig::setter(uint32_t value)                                                    \
    {                                                                                              \
        WriteLong(key, static_cast<long>(value));                                                  \
    }
// The file holds the enumerator's number, so renumbering an enumeration changes the meaning of
// settings already stored. The getter does not check the range: a number that matches no
// enumerator reaches the caller as it is.
#define TNX_ENUM(type, getter, setter, key, def)                                                   \
    type COptionsConfig::getter() const                                                            \
    {                                                                                              \
        return static_cast<type>(ReadLong(key, def));                                              \
    }                                                                                              \
    void COptionsConfig::setter(type value)                                                        \
    {                                                                                              \
        WriteLong(key, static_cast<long>(value));                                                  \
    }
// Text is stored and returned as given; a caller that needs a number converts it and has to cope
// with text that is none.
#define TNX_TEXT(getter, setter, key, def)                                                         \
    CString COptionsConfig::getter() const                                                         \
    {                                                                                              \
        return ReadText(key, def);                                                                 \
    }                                                                                              \
    void COptionsConfig::setter(const CString& value)                                              \
    {                                                                                              \
        WriteText(key, value);                                                                     \
    }

// The key strings are the stored format: renaming one makes existing settings fall back to the
// default. The flag and the count of a fetch pair are independent keys, so setting one leaves the
// other alone, and the count is returned whatever the flag says. With nothing stored, changesets
// give true and 100, while messages give false and 25.
TNX_FLAG(IsFetchAllChangesets, SetFetchAllChangesets, L"FetchAllChangesets", true)
TNX_UINT(FetchChangesetCount, SetFetchChangesetCount, L"FetchChangesetCountInt", 100)
TNX_FLAG(IsFetchAllIssues, SetFetchAllIssues, L"FetchAllIssues", true)
TNX_UINT(FetchIssueCount, SetFetchIssueCount, L"FetchIssueCountInt", 100)
TNX_FLAG(IsFetchAllEvents, SetFetchAllEvents, L"FetchAllEvents", true)
TNX_UINT(FetchEventCount, SetFetchEventCount, L"FetchEventCountInt", 100)
TNX_FLAG(IsFetchAllMessages, SetFetchAllMessages, L"FetchAllMessages", false)
TNX_UINT(FetchMessageCount, SetFetchMessageCount, L"FetchMessageCountInt", 25)
TNX_FLAG(IsFetchAllChanges, SetFetchAllChanges, L"FetchAllChanges", true)
TNX_UINT(FetchChangeCount, SetFetchChangeCount, L"FetchChangeCountInt", 500)

TNX_FLAG(GetAutoCheckConsistency, SetAutoCheckConsistency, L"AutoCheckConsistency", false)
TNX_FLAG(GetPreSubmitUpdate, SetPreSubmitUpdate, L"PreSubmitUpdate", false)
TNX_FLAG(GetPostSubmitUpdate, SetPostSubmitUpdate, L"PostSubmitUpdate", true)
TNX_FLAG(GetRevertUnchanged, SetRevertUnchanged, L"RevertUnchanged", true)
TNX_FLAG(CheckItemsInChangesetDlg, SetCheckItemsInChangesetDlg, L"CheckItemsInChangesetDlg", true)
TNX_FLAG(PromptActiveIssueCreate, SetPromptActiveIssueCreate, L"PromptActiveIssueCreate", true)
TNX_FLAG(GetUpdatePreviews, SetUpdatePreviews, L"UpdatePreviews", true)
TNX_FLAG(GetAutoMerge, SetAutoMerge, L"AutoMerge", false)
TNX_FLAG(GetCreateNewChangeset, SetCreateNewChangeset, L"CreateNewChangeset", true)
TNX_FLAG(GetKeepMergeChangesetDescription, SetKeepMergeChangesetDescription,
         L"KeepMergeChangesetDescription", true)
TNX_ENUM(TIntegType, GetUpdateIntegType, SetUpdateIntegType, L"UpdateIntegType", 1)
TNX_FLAG(ShowUpdateIntegType, SetShowUpdateIntegType, L"ShowUpdateIntegType", true)
TNX_ENUM(TIntegType, GetIntegIntegType, SetIntegIntegType, L"IntegIntegType", 1)
TNX_FLAG(ShowIntegIntegType, SetShowIntegIntegType, L"ShowIntegIntegType", true)
TNX_FLAG(ShouldSubmitFromSCC, SetSubmitFromSCC, L"SubmitFromSCC", true)
TNX_FLAG(ShouldSubmitFromSCCDelete, SetSubmitFromSCCDelete, L"SubmitFromSCCDelete", false)

uint32_t COptionsConfig::GetConsistencyCheckFlags() const
{
    // The default 0x3e is 62, that is bits 1 to 5 set and bit 0 clear.
    const uint32_t flags = static_cast<uint32_t>(ReadLong(L"ConsistencyCheckFlags", 0x3e));
    // A stored 0 counts as not set, so callers never see an empty mask.
    return flags == 0 ? 0x3e : flags;
}

void COptionsConfig::SetConsistencyCheckFlags(uint32_t value)
{
    // The value is written unchanged, 0 included; after storing 0 the getter therefore reports
    // 0x3e again.
    WriteLong(L"ConsistencyCheckFlags", static_cast<long>(value));
}

// Some keys differ from the method names, such as ReadEntireFileOnAdd2, and it is the key that
// finds the stored value. The two DeleteWS options get only their getters here because their
// setters below return a result.
TNX_FLAG(GetStoreWorkspaceInHomeDir, SetStoreWorkspaceInHomeDir, L"StoreWorkspaceInHomeDir", true)
TNX_FLAG(GetMakeCheckInReadOnly, SetMakeCheckInReadOnly, L"MakeCheckInReadOnly", true)
TNX_FLAG(DownloadHistoricData, SetDownloadHistoricData, L"DownloadHistoricData", false)
TNX_FLAG(GetMonitorWorkspaces, SetMonitorWorkspaces, L"MonitorWorkspaces", false)
TNX_ENUM(VDB::TLineEnding, GetDefaultLineEnding, SetDefaultLineEnding, L"DefaultLineEnding", 1)
TNX_FLAG(ShowChangesCountInWS, SetShowChangesCountInWS, L"ShowChangesCountInWS", true)
TNX_FLAG(ShowDeletedMappingItems, SetShowDeletedMappingItems, L"ShowDeletedMappingItems", false)
TNX_FLAG_GET(GetDeleteWSFiles, L"DeleteWSFiles", true)
TNX_FLAG_GET(GetDeleteWSParentFolders, L"DeleteWSParentFolders", true)
TNX_FLAG(GetWSMonAutoConnect, SetWSMonAutoConnect, L"WSMonAutoConnect", true)
TNX_FLAG(ReadEntireFileOnAdd, SetReadEntireFileOnAdd, L"ReadEntireFileOnAdd2", true)
TNX_UINT(FileAddBinaryTolerance, SetFileAddBinaryTolerance, L"FileAddBinaryTolerance", 5)
TNX_FLAG(SendDeltasForBigFiles, SetSendDeltasForBigFiles, L"SendDeltasForBigFiles", false)
TNX_TEXT(GetLastStreamImportPath, SetLastStreamImportPath, L"LastStreamImportPath", L"")
TNX_TEXT(GetSCCLastWorkspaceDir, SetSCCLastWorkspaceDir, L"SCCLastWorkspaceDir", L"")
TNX_FLAG(InitialisedWordMIMEApps, SetInitialisedWordMIMEApps, L"InitialisedWordMIMEApps", false)

bool COptionsConfig::SetDeleteWSFiles(bool value)
{
    // Returns whether the config object accepted the value, unlike the generated setters. The key
    // has to match the one given to the getter above.
    return WriteFlag(L"DeleteWSFiles", value);
}

bool COptionsConfig::SetDeleteWSParentFolders(bool value)
{
    return WriteFlag(L"DeleteWSParentFolders", value);
}

// HideOnFind is stored under HideFind. DisplayLineLength and FileMsgLimit are kept as text, with
// the defaults 70 and 100. NoTimeout, IgnoreProxyReferrals, NoBackgroundSync,
// ShowInternalOperations and DebugDBAttaches are read here but not written, and each is false
// unless the settings file has an entry for it.
TNX_FLAG(ShowGroupsInMyIssues, SetShowGroupsInMyIssues, L"ShowGroupsInMyIssues", true)
TNX_FLAG(ShowOpenProjectItems, SetShowOpenProjectItems, L"ShowOpenProjectItems", true)
TNX_FLAG(ShowUnavailableMergePaths, SetShowUnavailableMergePaths, L"ShowUnavailableMergePaths",
         false)
TNX_FLAG(FindSelected, SetFindSelected, L"FindSelected", true)
TNX_FLAG(HideOnFind, SetHideOnFind, L"HideFind", false)
TNX_FLAG_GET(GetCompareAutoLoad, L"CompareAutoLoad", true)
TNX_FLAG(GetShowLineNumbersInEditor, SetShowLineNumbersInEditor, L"ShowLineNumbersInEditor", true)
TNX_TEXT(GetDisplayLineLength, SetDisplayLineLength, L"DisplayLineLength", L"70")
TNX_FLAG(GetDetectLineLength, SetDetectLineLength, L"DetectLineLength", true)
TNX_FLAG_GET(NoMethodCallTimeout, L"NoTimeout", false)
TNX_FLAG_GET(IgnoreProxyReferrals, L"IgnoreProxyReferrals", false)
TNX_FLAG_GET(NoBackgroundSync, L"NoBackgroundSync", false)
TNX_FLAG_GET(ShowInternalOperations, L"ShowInternalOperations", false)
TNX_FLAG_GET(GetDebugDBAttaches, L"DebugDBAttaches", false)
TNX_FLAG(AllowMarkup, SetAllowMarkup, L"AllowMarkup", false)
TNX_TEXT(GetFileMsgLimit, SetFileMsgLimit, L"FileMsgLimit", L"100")

int32_t COptionsConfig::GetCompareListOptions() const
{
    // The default 15 sets the four lowest bits (1 + 2 + 4 + 8). Unlike the consistency flags, a
    // stored 0 is returned as 0.
    return static_cast<int32_t>(ReadLong(L"CompareListOptions", 15));
}

bool COptionsConfig::SetCompareListOptions(int32_t value)
{
    // A long holds every int32_t, so negative values survive the round trip as well.
    return WriteLong(L"CompareListOptions", value);
}

bool COptionsConfig::SetCompareAutoLoad(bool value)
{
    return WriteFlag(L"CompareAutoLoad", value);
}

uint32_t COptionsConfig::GetTraceMask() const
{
    // A missing or non-numeric entry gives 0, a mask with no bit set.
    return static_cast<uint32_t>(ReadLong(L"TraceMask", 0));
}

#undef TNX_FLAG_GET
#undef TNX_FLAG
#undef TNX_UINT
#undef TNX_ENUM
#undef TNX_TEXT

} // namespace TARNIX::VRO
