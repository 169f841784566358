#pragma once

// Finds the converter plug-ins of one folder and loads them. A plug-in runs inside this
// process, so one is loaded only when nobody but root and the running user can have written
// it: its folder and every folder above it (a root-owned sticky folder such as the system's
// temporary folder excepted) and the file itself must be owned by root or the running user
// and not writable by group or others, and the file must be a regular file reached without a
// link. The file is checked on its open descriptor and loaded through that descriptor, so
// nothing can be swapped between the check and the load. Every refusal is traced.

#include "mce/MCEProvider.h"
#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"

#include <sys/types.h>

namespace TARNIX::MCE
{

// One loaded plug-in.
struct TProviderInfo
{
    void* m_pLibrary = nullptr; // dlopen handle, owned by the list
    VCM::CString m_strName;
    VCM::CString m_strDisplayName; // the wizard's "Provider" column
    TProviderCreate m_pfnCreate = nullptr;
    unsigned int m_nOptions = 0; // read by nobody
};

class CProviderList
{
public:
    static constexpr const wchar_t* DEFAULT_FOLDER = L"/opt/tarnix/converters";

    CProviderList();
    ~CProviderList(); // closes every library: providers made from it are gone
    CProviderList(const CProviderList&) = delete;
    CProviderList& operator=(const CProviderList&) = delete;

    // The folder searched on the first GetNext; later changes load nothing.
    void SetFolder(const VCM::CString& folder) { m_strFolder = folder; }
    const VCM::CString& GetFolder() const { return m_strFolder; }

    // Loads on the first call; then copies the plug-in at index pos (null: 0) and advances
    // pos. False, leaving both unchanged, past the last.
    bool GetNext(__POSITION*& pos, TProviderInfo& info);

    // Why files were left out by the last load, one text each, in file-name order.
    const VCM::CArray<VCM::CString>& GetRefusals() const { return m_aRefusals; }

    // The rule for a folder on the way to the plug-ins (the folder itself when last): owned
    // by root or user, not writable by group or others; a folder above the last may instead
    // be a root-owned sticky folder. Empty when it passes, else why not.
    static VCM::CString CheckFolder(const struct stat& st, bool last, uid_t user);
    // The rule for a plug-in file, on its descriptor's status.
    static VCM::CString CheckFile(const struct stat& st, uid_t user);
    // The chain from the real path of folder up to "/"; empty when it passes, else why not.
    // real receives the real path.
    static VCM::CString CheckFolderChain(const VCM::CString& folder, uid_t user,
                                         VCM::CString& real);

    // The running user's ID used by the checks; tests name another user to see refusals.
    void SetTrustedUser(uid_t user) { m_nUser = user; }

private:
    void LoadProviders();
    void Refuse(const VCM::CString& file, const VCM::CString& reason);

    VCM::CString m_strFolder = DEFAULT_FOLDER;
    VCM::CArray<TProviderInfo> m_aProviders;
    VCM::CArray<VCM::CString> m_aRefusals;
    // The file of each loaded library stays open while it is loaded: the loader knows a library
    // by the name it was opened under ("/proc/self/fd/N"), so a number handed out again would
    // give the next plug-in the library loaded before it.
    VCM::CArray<int> m_aLibraryFiles;
    uid_t m_nUser; // the running user unless a test names another
    bool m_bLoaded = false;
};

} // namespace TARNIX::MCE
