#pragma once

// The "Merged From" and "Merged To" pages of the changeset window: a tree of the changesets
// and issues the changeset was merged from or into, nested as the integrations say (the walk
// of VDBChangeIntegTree.h, which leaves out what would repeat). Stream names are resolved once
// while the page is built. Activating a changeset opens it read-only in a floating window.

#include "vcm/VCMString.h"
#include "vdb/VDBChangeIntegrations.h"
#include "vwx/services/VWXServices.h"

#include <wx/panel.h>
#include <wx/treectrl.h>

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CChangesetDlgChangeIntegPg : public wxPanel
{
public:
    class TChangeItemData : public wxTreeItemData
    {
    public:
        TChangeItemData(unsigned int changeRecordID, const VCM::CString& changeID,
                        unsigned int issueRecordID, const VCM::CString& issueReference)
            : m_nChangeRecordID(changeRecordID), m_strChangeID(changeID),
              m_nIssueRecordID(issueRecordID), m_strIssueReference(issueReference)
        {
        }
        unsigned int GetChangeRecordID() const { return m_nChangeRecordID; }
        unsigned int GetIssueRecordID() const { return m_nIssueRecordID; }
        const VCM::CString& GetChangeID() const { return m_strChangeID; }
        const VCM::CString& GetIssueReference() const { return m_strIssueReference; }

    private:
        unsigned int m_nChangeRecordID; // 0 for an issue
        VCM::CString m_strChangeID;
        unsigned int m_nIssueRecordID; // 0 for a changeset
        VCM::CString m_strIssueReference;
    };

    static constexpr int ID_TREE = 10000;

    CChangesetDlgChangeIntegPg(wxWindow* parent, CReposNodeFactory* factory,
                               VDB::CChangeIntegrations& integrations);
    wxTreeCtrl* GetTree() const { return m_pTree; }
    // Opens the item's changeset; false when there was nothing to open.
    bool Open(const wxTreeItemId& item);

private:
    void OnOpen(wxTreeEvent& event);

    CReposNodeFactory* m_pFactory; // not owned; may be null
    wxTreeCtrl* m_pTree = nullptr;
};

// Registers the makers of "MergedFrom" and "MergedTo" (part of InstallChangesetsWindows).
void InstallChangesetIntegPages(CServices& services);

} // namespace TARNIX::VWX
