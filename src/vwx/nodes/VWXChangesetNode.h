#pragma once

// The node of one changeset submitted to a stream, as the lists of a stream's changesets show
// it (a row of the merge wizard's changesets, a stream's history): its record, its row texts,
// tree text and image. The stream node factory of its stream makes it (GetChangesetNode) and
// keeps it under the change ID text; asked again, the node takes the newer record.

#include "vwx/nodes/VWXNode.h"
#include "vwx/views/VWXFilterChangesetObject.h"

#include <memory>

namespace TARNIX::VRO
{
struct TChange;
}

namespace TARNIX::VWX
{

class CStreamNodeFactory;

class CChangesetNode : public CNode, public IChangesetDescription
{
public:
    // The columns of a changeset row.
    enum TColumn : int
    {
        N_REFNO_COL = 0,
        N_DESC_COL = 1,
        N_CLIENT_COL = 2,
        N_DATE_COL = 3,
    };

    CChangesetNode(CStreamNodeFactory* factory, const VRO::TChange& change);
    ~CChangesetNode() override;

    // Takes the newer record; a record that differs is redrawn, an equal one changes nothing.
    void UpdateChange(const VRO::TChange& change);
    const VRO::TChange& GetChange() const { return *m_pChange; }
    VCM::CString GetChangeID() const;
    CStreamNodeFactory* GetStreamFactory() const { return m_pStreamFactory; }

    // The change ID text, then " [" the description's first line "]" when it has one.
    VCM::CString GetTreeTxt() override;
    VCM::CString GetTitle() override;
    // 100 for a merge changeset, else 28.
    EImageId GetTreeImage(bool selected) override;
    // 0 the change ID text, 1 the description's first line, 2 the client, 3 the local time.
    VCM::CString GetListColTxt(int col) override;
    VCM::CString GetFullDescription() override;

private:
    CStreamNodeFactory* m_pStreamFactory;    // not owned; owns this node
    std::unique_ptr<VRO::TChange> m_pChange; // never null
};

} // namespace TARNIX::VWX
