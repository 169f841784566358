#pragma once

// A converter plug-in's provider: reads the history of another version-control system and
// hands its streams, changesets and file changes to the import engine one at a time. Plug-ins
// are built against this header with the same compiler; the operations keep their order.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMPosition.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"

#include <cstdint>

namespace TARNIX::MCE
{

// Kind of a provider property, which decides how the import wizard asks for it.
enum TProviderPropertyType : int
{
    PROVIDER_PROPERTY_TEXT = 0,
    PROVIDER_PROPERTY_BOOL = 1, // "1" for yes, empty for no
    PROVIDER_PROPERTY_PASSWORD = 2,
    PROVIDER_PROPERTY_FILE = 3, // chosen with a "Choose a file" dialog
};

// One row of a provider's property table; the table ends with a row whose key is null.
struct TProviderProperty
{
    const wchar_t* m_pszLabel;
    const wchar_t* m_pszKey;
    const wchar_t* m_pszDefault;
    TProviderPropertyType m_eType;
};

class CProvider
{
public:
    // Kinds of a file change.
    enum TChangeKind : unsigned int
    {
        CHANGE_ADD = 0,
        CHANGE_EDIT = 1,
        CHANGE_DELETE = 2,
        CHANGE_REINSTATE = 3,
    };
    // Answers of the enumerating operations besides 0 (an entry was returned).
    static constexpr unsigned int RESULT_NO_MORE = 2;

    // One stream of the other system.
    struct TStreamInfo
    {
        TStreamInfo() = default;
        TStreamInfo(unsigned int id, unsigned int parentID, const VCM::CFilePath& path,
                    const VCM::CFilePath& sourcePath, const wchar_t* name)
            : m_nStreamID(id), m_nParentID(parentID), m_oPath(path), m_oSourcePath(sourcePath),
              m_strName(name ? name : L"")
        {
        }

        unsigned int m_nStreamID = 0;     // chosen by the provider
        unsigned int m_nParentID = 0;     // 0 for a top-level stream
        VCM::CFilePath m_oPath;           // gives the name when the name is empty
        VCM::CFilePath m_oSourcePath;     // where the stream lives in the other system
        unsigned int m_nBranchChange = 0; // parent's changeset after which it branches; 0: start
        VCM::CProperties m_oProperties;   // the provider's own
        VCM::CString m_strName;
    };

    // One changeset.
    struct TChangeInfo
    {
        unsigned int m_nChangeID = 0;
        VCM::CString m_strUser; // the author in the other system
        int64_t m_nTime = 0;    // seconds since 1970, UTC
        VCM::CString m_strDescription;
        unsigned int m_nItemCount = 0; // file changes, the progress range
    };

    // One file change of a prepared changeset.
    struct TChangeItemInfo
    {
        unsigned int m_nValue = 0;
        unsigned int m_nKind = 0; // TChangeKind; other values are skipped
        VCM::CFilePath m_oPath;   // relative to the workspace root
        unsigned int m_nExtra = 0;
    };

    CProvider() = default;
    CProvider(const CProvider&) = delete;
    CProvider& operator=(const CProvider&) = delete;

    // The table of virtual operations, in order from 0 (what a plug-in's table holds).
    virtual void Destroy() = 0;
    // The import wizard is about to list the streams (GetNextStream); the result is not used.
    virtual unsigned int BeginStreamDetection() = 0;
    virtual unsigned int GetNextStream(__POSITION*& pos, TStreamInfo& stream,
                                       unsigned int parentID) = 0;
    virtual unsigned int CheckSettings(VCM::CString& message) = 0;
    virtual unsigned int EstablishStreams(unsigned int& streamCount) = 0;
    virtual unsigned int ResolveStreamLinkage() = 0;
    virtual unsigned int SetStreamRoot(unsigned int streamID, const wchar_t* rootFolder) = 0;
    virtual unsigned int GetFirstChange(TChangeInfo& change) = 0;
    virtual unsigned int GetNextChange(TChangeInfo& change) = 0;
    virtual unsigned int PrepareChange(TChangeInfo& change) = 0;
    virtual unsigned int GetFirstChangeItem(TChangeItemInfo& item) = 0;
    virtual unsigned int GetNextChangeItem(TChangeItemInfo& item) = 0;
    virtual unsigned int EstablishChangesets(unsigned int& changesetCount) = 0;
    virtual unsigned int SetProperty(const VCM::CString& key, const VCM::CString& value) = 0;
    virtual const TProviderProperty* GetProperties() = 0;
    virtual bool ValidateProperty(const wchar_t* key, const VCM::CString& value,
                                  VCM::CString& message) = 0;
    virtual bool SetTempFolder(const VCM::CString& folder) = 0;
    // Place 17 of the table, never called.
    virtual void UnusedOperation17() {}
    // Writes the stream's files as they stood at time (0: latest) into the root folder.
    virtual bool GetInitialFiles(unsigned int time) = 0;
    // Place 19 of the table, never called.
    virtual void UnusedOperation19() {}
    virtual void EnableLog(bool on) = 0;
    virtual bool HasLog() = 0;
    virtual VCM::CString GetLogPath() = 0;
    // printf-style; "%s" takes wide text.
    virtual void WriteLog(const wchar_t* format, ...) = 0;
    virtual unsigned int OnActionsEstablished() = 0;

    const VCM::CString& GetProviderCode() const { return m_strProviderCode; }
    const VCM::CString& GetSystemName() const { return m_strSystemName; }
    const VCM::CString& GetFolderDescription() const { return m_strFolderDescription; }
    bool ShouldSyncNewStreams() const { return m_bSyncNewStreams; }
    bool ShouldCheckTopLevelStreams() const { return m_bCheckTopLevelStreams; }

    // A report hook of a connection proxy: writes text unchanged into provider's log.
    static void WriteLogCallback(const VCM::CString& text, void* provider)
    {
        if (provider)
            static_cast<CProvider*>(provider)->WriteLog(L"%s", text.wc_str());
    }

protected:
    // Only through Destroy.
    virtual ~CProvider() = default;

    VCM::CString m_strProviderCode;       // names the stream folder and the import users
    VCM::CString m_strSystemName;         // the other system, quoted in stream descriptions
    VCM::CString m_strFolderDescription;  // of the provider's stream folder
    bool m_bSyncNewStreams = false;       // compare a new stream with the provider's files
    bool m_bCheckTopLevelStreams = false; // the same when a top-level stream is finished
};

// The plug-in's entry points.
using TProviderGetOptions = void (*)(wchar_t* name, wchar_t* displayName, unsigned int* options);
using TProviderCreate = CProvider* (*)();

} // namespace TARNIX::MCE
