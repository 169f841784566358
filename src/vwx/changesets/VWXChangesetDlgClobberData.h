#pragma once

// The changeset window of a feature completion: all changes of a feature stream (the factory's
// stream, the source) brought into its parent (the changeset's stream, the destination) by one
// clobber on the server, which overwrites the parent's root folder with the feature's. Before
// that the window shows the resulting changeset, computed from the two streams' file-hash
// lists (CClobberChangesetNode); the items are a preview and are not sent.
//
// What holds:
// 1. The source of the clobber is the feature and the destination its parent, never the other
//    way round.
// 2. Submit stays disabled while either list failed to load (an empty preview would clobber
//    the parent unseen) and while the clobber runs.
// 3. Every outcome is reported; after a failure the window stays open and can submit again.

#include "vcm/VCMArray.h"
#include "vwxchangesets/VWXChangesetDlgStreamData.h"

#include <memory>

namespace TARNIX::VWC
{
class IData;
}

namespace TARNIX::VWX
{

// The clobber task's data.
struct TClobberSaveParams
{
    VCM::CString m_strDescription;
    unsigned char m_nResult = 1; // the server's result; 1 until it answered
    VCM::CString m_strError;     // what the work part could not do, reported at its end
};

class CChangesetDlgClobberData : public CChangesetDlgStreamData
{
public:
    // The factory of the feature stream; the change's stream ID is the parent's.
    CChangesetDlgClobberData(CStreamNodeFactory* factory, const VRO::TChange& change,
                             const VCM::CString& sourceName, const VCM::CString& destinationName);
    ~CChangesetDlgClobberData() override;

    void SetTasks(const VCM::CArray<unsigned int>& tasks) { m_aTasks = tasks; }
    unsigned int GetChangeRef() const { return m_nChangeRef; }
    // Both lists loaded (DoInitialise succeeded).
    bool IsLoaded() const { return m_bLoaded; }
    // Why the lists did not load; empty when they did or were not asked for.
    const VCM::CString& GetLoadFailure() const { return m_strLoadFailure; }

    VCM::CString GetTitle() const override;
    bool EnableChecks() const override { return false; }
    bool SaveDescription(const VCM::CString&) override { return true; }
    bool CanSave() const override { return m_bLoaded && !IsTaskRunning(); }
    bool CanEditDescription() const override { return true; }
    bool Save(const VCM::CString& description) override;
    VCM::CString GetDisplayChange() const override { return L"Default"; }
    VCM::CString GetDisplayStream() const override { return m_strDestinationName; }
    CNodePtr GetNode(bool& enableChecks) override;
    // The user's pending merges of the items linked to the changeset's stream.
    CChangesetLinkedTasksNodePtr GetLinkedTasksNode() override;
    void DoInitialise() override;
    void DoFinalise() override;
    bool GetFileOptions(unsigned short& options) const override;
    wxWindow* CreateWindowFromAddChangeItem(const VRO::TChangeItem& item,
                                            const unsigned short& options) override;
    wxWindow* CreateWindowFromEditChangeItem(const VRO::TChangeItem& item,
                                             const unsigned short& options) override;
    wxWindow* CreateWindowFromDeleteChangeItem(const VRO::TChangeItem& item,
                                               const unsigned short& options) override;
    void FormatTitle(VCM::CString&) const override {}
    void AddSaveTBButton(wxToolBar* bar) override;

    // The clobber's two parts (background task).
    void OnSaveWorker(void* params);
    void OnSaveWorkerComplete(void* params);
    // The text reported for a result of the clobber.
    static VCM::CString ResultText(unsigned char result, const VCM::CString& source,
                                   const VCM::CString& destination);

private:
    std::unique_ptr<VWC::IData> m_pSource;      // the feature's list; made by DoInitialise
    std::unique_ptr<VWC::IData> m_pDestination; // the parent's list
    VCM::CString m_strSourceName;
    VCM::CString m_strDestinationName;
    unsigned int m_nChangeRef = 0;
    VCM::CArray<unsigned int> m_aTasks;
    VCM::CString m_strLoadFailure;
    bool m_bLoaded = false;
};

} // namespace TARNIX::VWX
