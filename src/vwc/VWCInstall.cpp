/*
 * Plugs the compare tool into three extension points: the maker of application stream data, the
 * maker of the compare panel and the stream selector hook of the node factory. The lambdas capture
 * nothing and run only when called, so installing opens no window.
 */
#include "VWCInstall.h"

#include "vwc/VWCAppStreamData.h"
#include "vwc/VWCComparePanel.h"
#include "vwc/VWCStreamSelector.h"
#include "vwccore/VWCStreamDataMaker.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"

#include <memory>

namespace TARNIX::VWC
{

void InstallCompareTool(VWX::CServices& services)
{
    SetAppStreamDataMaker([](VRO::CReposViewProxy* proxy) -> std::unique_ptr<IData>
                          { return std::make_unique<CAppStreamData>(proxy); });
    services.Get<VWX::CViewMakers>().m_fComparePanel =
        [](wxWindow* parent, VWX::CPerspectivePtr perspective, VWX::CReposNodeFactory* factory,
           const VCM::CString& left, const VCM::CString& right) -> VWX::IWndDetail*
    {
        auto* leftSide = new CGuiStreamData(factory);
        auto* rightSide = new CGuiStreamData(factory);
        leftSide->SetHeaderString(left);
        rightSide->SetHeaderString(right);
        return new CComparePanel(parent, perspective, leftSide, rightSide);
    };
    services.Get<VWX::CReposNodeHooks>().m_fStreamSelector =
        [](wxWindow* parent, VWX::CReposNodeFactory& factory,
           VWX::CReposNodeFactory::TStreamChoice& choice)
    {
        // The selector's page keeps the addresses of these three, so they are declared before it
        // and outlive it.
        VCM::CFilePath stream, folder;
        VCM::CString changeset;
        CStreamSelector selector(parent, &factory, stream, folder, changeset, true);
        if (selector.RunPropertySheet() != wxID_OK)
            return false;
        unsigned int folderID = 0;
        VCM::CFilePath path;
        bool latest = true;
        // The true returned below only says that the sheet closed with OK; choice.valid tells
        // whether a selection could be read.
        choice.valid = selector.GetSelectedStreamInfo(choice.streamID, folderID, path, latest,
                                                      choice.changeText);
        choice.latest = latest;
        // With folder id 0 choice.folder keeps what the caller put there.
        if (folderID != 0)
            choice.folder = std::make_shared<VCM::CFilePath>(path);
        return true;
    };
}

} // namespace TARNIX::VWC
