#pragma once

// A feature stream's completion (kind 170): the preview of the feature's changes in its parent
// stream, loaded from both streams' file-hash lists in a background task and opened in the
// changeset window, whose Submit clobbers the parent with the feature on the server.
//
// The feature stream's factory keeps one such node and refuses it while it holds the window's
// data (from Load until a window took the data or the load was given up). Every path on which
// the data is never shown (a failed load, a window that did not open) frees the node again.

#include "vcm/VCMString.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXChangesetDlgData.h"

#include <memory>

namespace TARNIX::VWX
{

class CChangesetDlgClobberData;
class CStreamNodeFactory;

class CClobberChangesetDlgNode : public CNode
{
public:
    explicit CClobberChangesetDlgNode(CStreamNodeFactory* factory);
    ~CClobberChangesetDlgNode() override;

    int GetDisplayWndType() override;
    // The changeset window on the held data; null when none is held.
    IWndDetail* GetDisplayWnd(CPerspectivePtr perspective, IWndDetail* current,
                              unsigned int flags) override;

    bool InUse() const { return m_pData != nullptr; }
    void Update(const unsigned int& dstStreamID, const VCM::CString& sourcePath,
                const VCM::CString& destinationPath, const VCM::CString& description);
    // Prepares the window's data for the changeset to come; true.
    bool Load();
    // Loads both lists in a background task and then opens the window in the perspective, for
    // completing the project item. False (told) when the server cannot complete features;
    // the node is free again then.
    bool CompleteFeature(CPerspectivePtr perspective, const unsigned int& featureID);
    // Gives up a loaded preview that will not be shown.
    void Drop();

    void OnCompleteWorker(void* params);
    void OnCompleteWorkerCompleted(void* params);

    CStreamNodeFactory* GetStreamFactory() const;
    CChangesetDlgClobberData* GetData() const { return m_pData.get(); }
    unsigned int GetDstStreamID() const { return m_nDstStreamID; }
    unsigned int GetFeatureID() const { return m_nFeatureID; }

private:
    unsigned int m_nDstStreamID = 0;
    VCM::CString m_strSourcePath;
    VCM::CString m_strDestinationPath;
    VCM::CString m_strDescription;
    std::unique_ptr<CChangesetDlgClobberData> m_pData; // held until a window takes it
    unsigned int m_nFeatureID = 0;
};

// The save action of a completion on servers before 2010.1.4, which do not link the changeset
// to the project item themselves: links it and refreshes the item's lists.
class CChangesetDlgFeatureCompleteFunctor : public CChangesetDlgFunctor
{
public:
    // Registers itself as the data's save action (the data owns it).
    CChangesetDlgFeatureCompleteFunctor(CChangesetDlgClobberData* data,
                                        const unsigned int& featureID);
    void Implement() override;

private:
    // Links the submitted changeset to the feature, completes the feature and gives it back.
    void CompleteFeature();

    CChangesetDlgClobberData* m_pData; // not owned; owns this
    unsigned int m_nFeatureID;
};

// Registers the node's maker and busy test with the stream node factories.
void InstallClobberChangesetDlgNode(CServices& services);

} // namespace TARNIX::VWX
