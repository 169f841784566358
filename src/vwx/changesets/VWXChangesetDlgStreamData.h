#pragma once

// The mode objects of a changeset that lives on the server: one submitted to a stream, viewed
// (action 0) or amended (1), and a shelveset viewed read-only (6). Items come from the server:
// each item window downloads the revisions it shows into the dialog's own temporary folder
// under cancellable progress. Only the description of a submitted changeset can change.
//
// What holds:
// 1. A description the server did not take is never reported as saved: offline, without the
//    changeset or refused, SaveDescription says why and returns false (the text stays dirty).
// 2. The changeset lists the server gives are released after use.
// 3. A download that fails, is cancelled or cannot be opened shows the null window.

#include "vcm/VCMEncoding.h"
#include "vwxchangesets/VWXChangesetDlgData.h"

namespace TARNIX::VDB
{
class TMIMERecord;
}
namespace TARNIX::VFH
{
class CReadStream;
}
namespace TARNIX::VRO
{
class CReposView;
}

namespace TARNIX::VWX
{

class CDiffHeaders;
class CStreamNodeFactory;

class CChangesetDlgStreamData : public CChangesetDlgData
{
public:
    // The stream is given by its node factory, which makes the stream's node and outlives
    // the dialog (the repository's factory keeps it).
    CChangesetDlgStreamData(const TChangesetDlgAction& action, const VRO::TChange& change,
                            CStreamNodeFactory* streamFactory);
    ~CChangesetDlgStreamData() override;

    CStreamNodeFactory* GetStreamFactory() const { return m_pStreamFactory; }

    bool SaveDescription(const VCM::CString& text) override;
    bool CanSubmit() const override { return false; }
    bool CanShelve() const override { return false; }
    bool CanAddItems() const override { return false; }
    bool CanEditDescription() const override;
    VCM::CString GetDisplayChange() const override;
    VCM::CString GetDisplayStream() const override;
    CChangesetLinkedTasksNodePtr GetLinkedTasksNode() override;
    CNodePtr GetNode(bool& enableChecks) override;
    CReposNodeFactory* GetReposFactory() const override;
    VRM::IConnectionProxyBase* GetConnectionProxy() const override;
    bool GetFileOptions(unsigned short& options) const override;
    wxWindow* CreateWindowFromAddChangeItem(const VRO::TChangeItem& item,
                                            const unsigned short& options) override;
    wxWindow* CreateWindowFromEditChangeItem(const VRO::TChangeItem& item,
                                             const unsigned short& options) override;
    wxWindow* CreateWindowFromDeleteChangeItem(const VRO::TChangeItem& item,
                                               const unsigned short& options) override;
    void FormatTitle(VCM::CString& title) const override;

    // The repository view while the connection is connected (never connects); empty else.
    VCM::TObjectInvokeRef<VRO::CReposView> GetOnlineView() const;
    // The repository access word; 0 without a repository.
    unsigned int GetReposAccess() const;

protected:
    // Downloads a revision of the item's file from the stream into the temporary folder
    // under progress; the image rule asks again with forDiff false for a file that reads as an
    // image. forDiff tells in and out which flag the kept copy used. Empty on failure.
    VCM::CString FetchRevision(unsigned int revision, const VRO::TChangeItem& item,
                               VDB::TMIMERecord& type, bool& forDiff, bool imageRule);
    // The repository's record of a MIME type text; a record of that type alone when unknown.
    VDB::TMIMERecord MIMERecordOf(const VCM::CString& mimeType);
    // The editor on a downloaded file (read-only), or the null window.
    wxWindow* ShowInEditor(const VCM::CString& file, const VRO::TChangeItem& item,
                           const VDB::TMIMERecord& type);
    // The difference view of two downloaded files, or the null window.
    wxWindow* ShowDiff(const VCM::CString& leftFile, VFH::TEncoding leftEncoding,
                       const VDB::TMIMERecord& leftType, const VCM::CString& rightFile,
                       VFH::TEncoding rightEncoding, const VDB::TMIMERecord& rightType,
                       unsigned short options, const CDiffHeaders& headers);
    // Runs a server call under the connection's cancellable progress; false when cancelled.
    bool RunLookup(const wchar_t* text, const std::function<void()>& lookup) const;

    CStreamNodeFactory* m_pStreamFactory; // the changeset's stream; not owned; may be null
};

class CChangesetDlgViewShelvesetData : public CChangesetDlgStreamData
{
public:
    CChangesetDlgViewShelvesetData(const VRO::TChange& change, CStreamNodeFactory* streamFactory);

    bool CanEditDescription() const override { return false; }
    VCM::CString GetDisplayChange() const override;
    VCM::CString GetDisplayStatus() const override { return L"shelved"; }
    CNodePtr GetNode(bool& enableChecks) override;
    bool GetFileOptions(unsigned short&) const override { return true; }
    wxWindow* CreateWindowFromAddChangeItem(const VRO::TChangeItem& item,
                                            const unsigned short& options) override;
    wxWindow* CreateWindowFromEditChangeItem(const VRO::TChangeItem& item,
                                             const unsigned short& options) override;
    wxWindow* CreateWindowFromDeleteChangeItem(const VRO::TChangeItem& item,
                                               const unsigned short& options) override;
    void FormatTitle(VCM::CString& title) const override;

private:
    // The shelved file (base false) or the one the shelveset started from (true).
    VCM::CString FetchShelved(const VRO::TChangeItem& item, bool base, VFH::TEncoding& encoding,
                              VCM::CString& mimeType);
};

} // namespace TARNIX::VWX
