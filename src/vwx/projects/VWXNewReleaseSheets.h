#pragma once

// The sheets that create a release or a version below a project item, each with a stream of
// its own: one "General" page with a proposed name (counted on from the last active release
// or the last listed version), and for a version the version it is made from. A release's
// stream is made from the changeset given (0: the latest); a version's only when a changeset
// is given. A name that is not valid, a refusal and an offline view keep the sheet open.

#include "vcm/VCMArray.h"
#include "vro/VROStreamData.h"
#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/nodes/VWXNodePtr.h"

class wxTextUrlEvent;

namespace TARNIX::VWX
{

class CNewReleasePropSheet;

class CNewReleasePropSheetGenPg : public CPropertySheetPageBase
{
public:
    explicit CNewReleasePropSheetGenPg(CNewReleasePropSheet* sheet);

    bool OnOk() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    // The proposal from the parent's releases (asked of the server) or from its name.
    VCM::CString GetDefaultName();
    static VCM::CString CreateDefaultNameFromRelease(const VCM::CString& name);
    static VCM::CString CreateDefaultNameFromVersion(const VCM::CString& name);
    const VCM::CString& GetItemName() const { return m_strName; }

private:
    void OnURL(wxTextUrlEvent& event);

    CNewReleasePropSheet* m_pSheet;
    VCM::CString m_strName;
    VCM::CString m_strSummary;
    VRO::TStreamData m_tItem;

    wxDECLARE_EVENT_TABLE();
};

class CNewReleasePropSheet : public CPropertySheetBase
{
public:
    CNewReleasePropSheet(wxWindow* parent, CStreamTypeNodePtr parentItem, unsigned int changeRefNo);
    ~CNewReleasePropSheet() override;

    CStreamTypeNodePtr GetStreamTypeNode() const { return m_pParent; }
    unsigned int GetChangeRefNo() const { return m_nChangeRef; }
    CNewReleasePropSheetGenPg* GetGenPage() const { return m_pPage; }

private:
    CStreamTypeNodePtr m_pParent;
    unsigned int m_nChangeRef;
    CNewReleasePropSheetGenPg* m_pPage = nullptr;
};

class CNewVersionPropSheet;

class CNewVersionPropSheetGenPg : public CPropertySheetPageBase
{
public:
    explicit CNewVersionPropSheetGenPg(CNewVersionPropSheet* sheet);

    bool OnOk() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    // The parent is a release.
    bool BasedOnRelease() const;
    static VCM::CString CreateDefaultName(const VCM::CString& name);
    const VCM::CString& GetItemName() const { return m_strName; }
    // The IDs of the "based on" entries (entry 0: from scratch).
    const VCM::CArray<unsigned int>& GetVersionIDs() const { return m_aVersionIDs; }

private:
    // The record of the new version for the parent's kind and the chosen version.
    VRO::TStreamData MakeRecord() const;

    CNewVersionPropSheet* m_pSheet;
    VCM::CString m_strName;
    VCM::CArray<unsigned int> m_aVersionIDs;
};

class CNewVersionPropSheet : public CPropertySheetBase
{
public:
    CNewVersionPropSheet(wxWindow* parent, CStreamTypeNodePtr parentItem, unsigned int changeRefNo);
    ~CNewVersionPropSheet() override;

    CStreamTypeNodePtr GetStreamTypeNode() const { return m_pParent; }
    unsigned int GetChangeRefNo() const { return m_nChangeRef; }
    void SetNewID(const unsigned int& id) { m_nNewID = id; }
    // 0 until a version was created.
    unsigned int GetNewID() const { return m_nNewID; }
    CNewVersionPropSheetGenPg* GetGenPage() const { return m_pPage; }

private:
    CStreamTypeNodePtr m_pParent;
    unsigned int m_nChangeRef;
    CNewVersionPropSheetGenPg* m_pPage = nullptr;
    unsigned int m_nNewID = 0;
};

} // namespace TARNIX::VWX
