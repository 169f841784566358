#pragma once
// The node through which a perspective opens the annotation of one file (node type 21): made
// by the repository node factory's GetAnnotateHistoryNode with the annotate data, which it
// hands to the annotate view the first time it is opened. Opened again it gives no window.
// Data never handed on is deleted with the node.

#include "vcm/VCMFilePath.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VWA
{
class CFileData;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CAnnotateHistoryNode : public CNode
{
public:
    CAnnotateHistoryNode(CReposNodeFactory* factory, const VCM::CFilePath& path,
                         const VWA::CFileData* data);
    ~CAnnotateHistoryNode() override;

    int GetDisplayWndType() override;
    IWndDetail* GetDisplayWnd(CPerspectivePtr perspective, IWndDetail* current,
                              unsigned int mode) override;
    CReposNodeFactory* GetReposFactory() const { return m_pReposFactory; }
    // The title a path gives: "Tarnix Annotate - [%s]", the path shortened to 50 characters.
    static VCM::CString TitleFor(const VCM::CFilePath& path);

private:
    CReposNodeFactory* m_pReposFactory; // the owning factory
    VCM::CFilePath m_oPath;             // the annotated file
    const VWA::CFileData* m_pData;      // until the window takes it; null afterwards
};

// Registers the annotate-history node's maker with the repository node factory; the entry
// point calls it once at start-up.
void InstallAnnotateWindows(CServices& services);

} // namespace TARNIX::VWX
