#pragma once

// The group wizard: a new group or a change to one. Pages: the group's details, its members
// (only when the server has users) and a summary. On Finish the record goes through the
// connection's group list, followed by one membership call per member ticked or unticked
// (only rows the page showed). A refused call is reported and makes Run false.

#include "vcm/VCMArray.h"
#include "vro/VROUserEnum.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwxusers/VWXCheckedIds.h"

class wxCheckListBox;

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CWzPgGroupName;
class CWzPgGroupUsers;

class CWizardGroup : public CWizard
{
public:
    explicit CWizardGroup(wxWindow* parent);
    CWizardGroup(wxWindow* parent, const VRO::TGroup& group);
    ~CWizardGroup() override;

    using CWizard::Run;
    bool Run(VRM::IConnectionProxyBase* connection);
    bool WasStored() const { return m_bStored; }

    VRO::TGroup GetGroup() const { return m_tGroup; }
    VCM::CString& GetGroupName() { return m_tGroup.m_strName; }
    VCM::CString& GetGroupDesc() { return m_tGroup.m_strDescription; }
    VCM::CArray<unsigned int>& GetUserGroupMap() { return m_tGroup.m_aUserIDs; }
    CWzPgGroupName* GetNamePage() const { return m_pNamePage; }
    CWzPgGroupUsers* GetUsersPage() const { return m_pUsersPage; }
    bool IsEdit() const { return m_bEdit; }
    VCM::CString GetFarewellText() override;

private:
    bool Store(VRM::IConnectionProxyBase* connection, bool withUsers);
    void Say(const wchar_t* format) const;

    CWzPgGroupName* m_pNamePage = nullptr;
    CWzPgGroupUsers* m_pUsersPage = nullptr;
    CWizardPage* m_pFarewell = nullptr;
    bool m_bEdit;
    VRO::TGroup m_tGroup;
    bool m_bStored = false;
};

class CWzPgGroupName : public CWizardPage
{
public:
    explicit CWzPgGroupName(CWizardGroup* wizard);
    void OnCreateControls() override;
    bool OnExit(CWizard::TDirection direction) override;

private:
    CWizardGroup* m_pWizard;
};

class CWzPgGroupUsers : public CWizardPage
{
public:
    CWzPgGroupUsers(CWizardGroup* wizard, VRM::IConnectionProxyBase* connection);

    bool OnExit(CWizard::TDirection direction) override;
    bool AreUsers() const { return m_oRows.GetListed().GetCount() > 0; }
    bool GetFirstRequiredId(unsigned int& id) { return m_oRows.GetFirst(id); }
    bool GetNextRequiredId(unsigned int& id) { return m_oRows.GetNext(id); }
    const VCM::CArray<unsigned int>& GetListedIds() const { return m_oRows.GetListed(); }
    wxCheckListBox* GetList() const { return m_pList; }

private:
    void PopulateListBox(VRM::IConnectionProxyBase* connection);

    CWizardGroup* m_pWizard;
    wxCheckListBox* m_pList = nullptr;
    CCheckedIds m_oRows;
};

} // namespace TARNIX::VWX
