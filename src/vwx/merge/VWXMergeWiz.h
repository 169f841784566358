#pragma once

// The merge wizard: changesets of a source stream brought into a workspace (updated first,
// then merged by the server's merge object, the pending merge changeset integrated after) or
// into another stream on the server (the repository node factory's merge). Its pages are in
// VWXMergeWizPages.h. The workspace road runs as a background task over a clone of the
// connection while the wizard is disabled; a failure leaves it open.

#include "vcm/VCMArray.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXWizard.h"

#include <memory>

namespace TARNIX::VRO
{
class TStreamData;
struct TChange;
} // namespace TARNIX::VRO
namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CMappingNodeFactory;
class CMergeWizChangesPage;
class CMergeWizDstStreamPage;
class CMergeWizStreamPage;
class CMergeWizTypePage;
class CReposNodeFactory;
struct TWorkspaceMerge;

class CMergeWizard : public CWizard
{
public:
    enum TMergeType : int
    {
        MERGE_ALL = 0,
        MERGE_SELECTED = 1,
        MERGE_REMERGE = 2,
    };

    // Into the workspace, the source chosen in the wizard.
    CMergeWizard(wxWindow* parent, CMappingNodeFactory* factory);
    // Into a stream on the server; 0 leaves a stream to be chosen.
    CMergeWizard(wxWindow* parent, CReposNodeFactory* factory, unsigned int dstStreamID,
                 unsigned int srcStreamID);
    // Into the stream a project item is linked to.
    CMergeWizard(wxWindow* parent, CReposNodeFactory* factory, const VRO::TStreamData& dstItem,
                 unsigned int srcStreamID);
    ~CMergeWizard() override;

    using CWizard::Run;
    // Builds the chain of pages and runs the wizard; true when it ended with Finish (OK).
    virtual bool Run();
    bool OnFinished() override;

    // The workspace road: starts its task and answers false (the task ends the wizard when the
    // merge was made, else enables it again). False at once when nothing could start.
    bool DoWorkspaceMerge();
    // The stream road: hands the checked changesets to the repository node factory; false
    // when that could not go online (the wizard stays).
    bool DoStreamMerge();

    unsigned int GetSrcStreamID();
    unsigned int GetDstStreamID();
    VCM::CString GetStreamPath() const;
    int GetMergeType();
    VRO::TStreamData GetDstData();
    CReposNodeFactory* GetReposFactory() const { return m_pRepos; }
    CMappingNodeFactory* GetMappingFactory() const { return m_pMapping; }
    CMergeWizChangesPage* GetChangesPg() const { return m_pChangesPage; }
    CMergeWizTypePage* GetTypePg() const { return m_pTypePage; }
    CMergeWizStreamPage* GetStreamPg() const { return m_pStreamPage; }
    CMergeWizDstStreamPage* GetDstStreamPg() const { return m_pDstPage; }
    bool IsQuickMerge() const { return m_pMapping == nullptr; }
    // The workspace road's task runs (the wizard is disabled meanwhile).
    bool IsMerging() const { return m_bMerging; }

    // The options word of the workspace road's merge: 0x08 re-merge, 0x10 baseless merges,
    // 0x20 accept four-way conflicts, 0x40 allow four-way merges.
    static unsigned int MergeOptions(int mergeType, bool baseless, bool allow4Way,
                                     bool accept4WayConflicts);
    // The description composed of the checked changesets' descriptions: each followed by a
    // line break, one empty line between two.
    static VCM::CString JoinDescriptions(const VCM::CArray<VCM::CString>& descriptions);
    // The multiple-merge warning; false when the user cancelled.
    static bool ConfirmMultipleMerge(wxWindow* parent);

private:
    void BindGuards();
    // While the workspace road runs, neither Close, Cancel nor Escape ends the wizard.
    void OnClose(wxCloseEvent& event);
    void OnCancelPressed(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void InitPages();
    void FinishWorkspaceMerge(TWorkspaceMerge& task);

    CMappingNodeFactory* m_pMapping = nullptr; // not owned; null for a merge between streams
    CReposNodeFactory* m_pRepos = nullptr;     // not owned
    std::unique_ptr<VRO::TStreamData> m_pDst;  // the destination (its StreamID field)
    unsigned int m_nSrcStreamID = 0;
    CMergeWizDstStreamPage* m_pDstPage = nullptr;
    CMergeWizStreamPage* m_pStreamPage = nullptr;
    CMergeWizTypePage* m_pTypePage = nullptr;
    CMergeWizChangesPage* m_pChangesPage = nullptr;
    bool m_bMerging = false;
};

} // namespace TARNIX::VWX
