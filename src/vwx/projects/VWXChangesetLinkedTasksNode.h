#pragma once

// The tasks linked to one submitted changeset, as the changeset dialog's Tasks page lists
// them (kind 70 of the repository's factory, one node per changeset reference). Its stream
// form (kind 70 of a stream's factory, one node per stream) lists the user's pending merges
// of the items linked to the stream, for the dialog of a clobber changeset. Offline, or for a
// reference and stream of 0, it has no rows; every refresh asks the server again.

#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VRO
{
class TStreamData;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CStreamNodeFactory;

class CChangesetLinkedTasksNode : public CNode
{
public:
    static constexpr EImageId IMAGE = static_cast<EImageId>(20);

    CChangesetLinkedTasksNode(CReposNodeFactory* factory, unsigned int changeRef);
    CChangesetLinkedTasksNode(CStreamNodeFactory* factory, unsigned int streamID);
    ~CChangesetLinkedTasksNode() override;

    unsigned int GetChangeRef() const { return m_nChangeRef; }
    unsigned int GetDstStreamID() const { return m_nStreamID; }
    // The stream form's repository is its stream's.
    CReposNodeFactory* GetReposFactory() const;
    // The owner in the stream form, else null.
    CStreamNodeFactory* GetStreamFactory() const { return m_pStreamFactory; }

    int GetListColCount() const override;
    VCM::CString GetListColHeader(int column) const override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;

private:
    // The items linked to the stream and the user's pending merges of each.
    void ListPendingMerges(VCM::CArray<VRO::TStreamData>& records);

    unsigned int m_nChangeRef = 0;                  // the server's number of the changeset
    unsigned int m_nStreamID = 0;                   // the stream form's stream
    CStreamNodeFactory* m_pStreamFactory = nullptr; // the stream form's owner; not owned
};

// Registers both forms with the repository and the stream node factories.
void InstallChangesetLinkedTasksNode(CServices& services);

} // namespace TARNIX::VWX
