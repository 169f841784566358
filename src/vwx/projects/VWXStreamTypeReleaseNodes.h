#pragma once

// The releases that include a task (node kind 173, opened by "Show Releases"), and one release
// as a row of that list (kind 175: project, version, release and date). The repository's node
// factory keeps one releases node, which shows the last task given, and one row per release.
// Rows name their project and version from the nodes the factory keeps; the refresh that lists
// them fetches those it lacks, once, so that painting never asks the server.

#include "vro/VROStreamData.h"
#include "vwx/VWXNode.h"

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CStreamTypeReleasesNode : public CNode
{
public:
    CStreamTypeReleasesNode(CReposNodeFactory* factory, const VRO::TStreamData& task);
    ~CStreamTypeReleasesNode() override;

    const VRO::TStreamData& GetData() const { return m_tData; }
    void UpdateData(const VRO::TStreamData& task);
    CReposNodeFactory* GetFactory() const;

    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;

private:
    VRO::TStreamData m_tData;
};

class CStreamTypeReleaseNode : public CNode
{
public:
    CStreamTypeReleaseNode(CReposNodeFactory* factory, const VRO::TStreamData& release);
    ~CStreamTypeReleaseNode() override;

    const VRO::TStreamData& GetData() const { return m_tData; }
    void UpdateData(const VRO::TStreamData& release);
    CReposNodeFactory* GetFactory() const;

    VCM::CString GetListColTxt(int column) override;
    EImageId GetListImage(bool) override { return static_cast<EImageId>(122); }
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;

private:
    VCM::CString KeptName(unsigned int id) const;

    VRO::TStreamData m_tData;
};

} // namespace TARNIX::VWX
