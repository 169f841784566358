#pragma once

// Three nodes of a repository's stream browser, kept by the repository's node factory: the
// "Streams" root (the top-level streams and stream folders; the Streams perspective's tree),
// the stream hierarchy (a node whose window is the stream hierarchy picker) and the
// placeholder row of a changeset list that stands for a child stream.

#include "vwx/nodes/VWXNode.h"

#include <memory>

namespace TARNIX::VRO
{
struct TChange;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CStreamsNode : public CNode
{
public:
    enum TCommand : unsigned int
    {
        CMD_CREATE_STREAM = 20120,
        CMD_CREATE_STREAM_FOLDER = 20121,
        CMD_SHOW_HIERARCHY = 20212,
    };

    explicit CStreamsNode(CReposNodeFactory* factory);

    CReposNodeFactory* GetFactory() const;
    // The stream node of the ID at any depth below the root; empty when there is none.
    CStreamNodePtr FindStreamNode(unsigned int streamID);

    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int column) const override;
    int GetListColFormat(int) const override { return 0; }
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
};

class CStreamHierarchyNode : public CNode
{
public:
    explicit CStreamHierarchyNode(CReposNodeFactory* factory);

    CReposNodeFactory* GetReposFactory() const;
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int displayFlags) override;
};

class CStreamPlaceholderNode : public CNode
{
public:
    CStreamPlaceholderNode(CReposNodeFactory* factory, const VRO::TChange& change);
    ~CStreamPlaceholderNode() override;

    // The record's stream ID, the factory's key.
    unsigned int GetID() const;
    // Takes the newer record; nothing is redrawn.
    void UpdatePlaceholder(const VRO::TChange& change);

    VCM::CString GetListColTxt(int column) override;
    bool CanCheck(CNodePtr) override { return false; }
    VCM::CString GetTreeTxt() override;
    // Always the light blue of placeholder rows.
    bool GetListItemColour(wxColour*& colour) const override;

private:
    std::unique_ptr<VRO::TChange> m_pChange; // never null
};

} // namespace TARNIX::VWX
