#pragma once

// The Properties dialog of one file or folder, in four kinds:
//   0  a versioned file of a workspace: path, revision and file type; a changed type is
//      recorded in the workspace database on OK;
//   1  a file of a stream on the server: path, revision and type (read only) and a Security
//      page with the file's permissions, sent to the server when changed;
//   3  a folder of a stream on the server: the path and a Security page;
//   4  a free text with a file type (several workspace files at once, unversioned files of the
//      consistency check): the caller reads the chosen type back (GetMIMEType) and applies it.
//
// The Security page holds the permissions control, which the family of the permission
// windows registers (SetPermissionsMaker); without it the sheet shows the General page alone.
//
// OK keeps the sheet open while a change could not be made: a file type that was not
// recorded, a permission list that could not be read or that the server refused. Server calls
// (the lock pull before a type change, the permission update) run under the connection's
// progress and end at its Cancel, with the windows repainting meanwhile. GUI thread only.

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vro/VROFileEnum.h"
#include "vro/VROStreamEnum.h"
#include "vwx/dialogs/VWXPropertySheet.h"

#include <functional>
#include <memory>

class wxChoice;

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CFilePropSheetGenPg;
class CFilePropSheetSecurityPg;

// The permissions of an item as the Security page starts from.
struct TItemPermissions
{
    int m_nType = 1;                           // 1 a file, 2 a folder
    VCM::CArray<unsigned int> m_aOwnIDs;       // users and groups with rights of their own
    VCM::CArray<unsigned int> m_aOwnRights;    // parallel to m_aOwnIDs
    VCM::CArray<unsigned int> m_aInheritedIDs; // what the item inherits
    VCM::CArray<unsigned int> m_aInheritedRights;
    bool m_bReadOnly = false; // shown only: the user may not change the item's permissions
};

// What the permissions control on the Security page gives the sheet.
class IPermissionsControl
{
public:
    virtual ~IPermissionsControl() = default;
    // False (after telling the user why) keeps the sheet open.
    virtual bool CheckPermissions() = 0;
    // The user changed something.
    virtual bool IsDirty() const = 0;
    // Parallel lists of users or groups and their rights; both empty: inherit from the
    // parent. False when the list could not be read.
    virtual bool GetPermissions(VCM::CArray<unsigned int>& ids,
                                VCM::CArray<unsigned int>& rights) = 0;
};

class CFilePropSheet : public CTreeBookPropertySheet
{
public:
    enum TKind : int
    {
        KIND_WORKSPACE_FILE = 0,
        KIND_STREAM_FILE = 1,
        KIND_STREAM_FOLDER = 3,
        KIND_TEXT = 4,
    };

    CFilePropSheet(wxWindow* parent, const VCM::TObjectRef<VRW::CWorkspace>& workspace,
                   const VCM::CFilePath& path, const VRO::TFile& file, bool readOnly);
    CFilePropSheet(wxWindow* parent, VRO::CReposViewProxy* repos, const VRO::TStream& stream,
                   const VCM::CFilePath& path, const VRO::TFile& file, bool readOnly);
    CFilePropSheet(wxWindow* parent, VRO::CReposViewProxy* repos, const VRO::TStream& stream,
                   const VCM::CFilePath& path, const VRO::TFolder& folder, bool readOnly);
    CFilePropSheet(wxWindow* parent, const VCM::TObjectRef<VRW::CWorkspace>& workspace,
                   const VCM::CString& pathText, const VCM::CString& initialType);
    ~CFilePropSheet() override;

    // Builds the permissions control into the Security page's sizer.
    using TPermissionsMaker = std::function<std::unique_ptr<IPermissionsControl>(
        wxWindow* page, wxSizer* sizer, VRM::IConnectionProxyBase* connection,
        const TItemPermissions& permissions)>;
    static bool HasPermissionsMaker();

    int GetType() const { return m_eKind; }
    VCM::TObjectRef<VRW::CWorkspace> GetWorkspace() const { return m_tWorkspace; }
    VRO::CReposViewProxy* GetReposProxy() const { return m_pRepos; }
    const VRO::TFile& GetFile() const { return m_tFile; }
    const VRO::TFolder& GetFolder() const { return m_tFolder; }
    const VRO::TStream& GetStream() const { return m_tStream; }
    const VCM::CFilePath& GetPath() const { return m_oPath; }
    const VCM::CString& GetInitialFileType() const { return m_strInitialType; }
    const VCM::CString& GetUncontrolledPath() const { return m_strPathText; }
    bool IsReadOnly() const { return m_bReadOnly; }
    // The General page's file type; empty without the page.
    VCM::CString GetMIMEType() const;

    // Records a changed file type (kind 0), then sends changed permissions; false keeps the
    // sheet open.
    bool OnOk() override;
    // Records a workspace file's changed type (kind 0) in place of the sheet's own write, which
    // waits for the lock pull on this thread; true when recorded. The workspace's windows give
    // one that records on a background thread while the window waits.
    using TFileTypeRecorder = std::function<bool(const VCM::CString& type)>;
    void SetFileTypeRecorder(TFileTypeRecorder recorder) { m_fRecorder = std::move(recorder); }

private:
    void Init(const VCM::CString& titleItem);
    bool RecordFileType(const VCM::CString& type);

    CFilePropSheetGenPg* m_pGeneral = nullptr;       // every kind
    CFilePropSheetSecurityPg* m_pSecurity = nullptr; // kinds 1 and 3 with a permissions maker
    TKind m_eKind;
    VCM::TObjectRef<VRW::CWorkspace> m_tWorkspace; // kinds 0 and 4
    VRO::CReposViewProxy* m_pRepos = nullptr;      // kinds 1 and 3; not owned
    VRO::TFile m_tFile;                            // kinds 0 and 1
    VRO::TFolder m_tFolder;                        // kind 3
    VRO::TStream m_tStream;                        // kinds 1 and 3
    VCM::CFilePath m_oPath;                        // kinds 0, 1 and 3
    VCM::CString m_strInitialType;                 // kind 4
    VCM::CString m_strPathText;                    // kind 4
    bool m_bReadOnly = false;                      // kind 4 never
    TFileTypeRecorder m_fRecorder;                 // empty: RecordFileType
};

// The slots of CFilePropSheet that a family fills in the program's services (VWXServices.h); the
// class's own functions read the application's.
struct CFilePropSheetMakers
{
    CFilePropSheet::TPermissionsMaker m_fPermissions;
};

class CFilePropSheetGenPg : public CPropertySheetPageBase
{
public:
    explicit CFilePropSheetGenPg(CFilePropSheet* sheet);

    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;
    VCM::CString GetMIMEType() const { return VCM::CString(m_strType); }
    wxChoice* GetChoice() const { return m_pChoice; }

private:
    // The workspace's types, the current one chosen; the current type alone, disabled, for a
    // read-only sheet, a stream file or a workspace whose database cannot be opened.
    void FillChoice();

    CFilePropSheet* m_pSheet;
    wxChoice* m_pChoice = nullptr; // kinds 0, 1 and 4, once built
    wxString m_strType;            // bound to the choice
};

class CFilePropSheetSecurityPg : public CPropertySheetPageBase
{
public:
    explicit CFilePropSheetSecurityPg(CFilePropSheet* sheet);
    ~CFilePropSheetSecurityPg() override;

    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;
    bool OnOk() override;
    // Sends a changed list to the server. A failure is told and the sheet closes all the same
    // (it is not retried); false only when the user cancelled the update.
    bool Apply();
    IPermissionsControl* GetControl() const { return m_pControl.get(); }

private:
    CFilePropSheet* m_pSheet;
    std::unique_ptr<IPermissionsControl> m_pControl; // built with the controls
};

} // namespace TARNIX::VWX
