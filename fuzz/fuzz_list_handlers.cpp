// The message handlers of the report and issue lists, at any server version: report XML in
// pieces with its size limit, report stylesheets by length and in pieces, report templates,
// issues, their history and permissions, form controls, the issue lists of one record type
// each, and the issue files of a submit.
//
// Input: byte 0 picks the server version, byte 1 the list (0 XML generator, 1 reports,
// 2 report templates, 3 issues, 4 issue history, 5 issue permissions, 6 form controls, 7 issue
// actions, 8 issue fields, 9 issue forms, 10 issue templates, 11 issue states, 12 issue types,
// 13 pending issue files); the rest is split at every "\n\n" into messages, each its code (first
// byte, 0 to 31) and body, so that a transfer can start, take pieces and end in one input.
// The XML generator runs (as after its initialisation) and parses what it receives, with a
// size limit of 2 kB so that inputs reach it. Short or damaged bodies may only raise the
// buffer's exception; nothing may crash or read past a message.
#include "FuzzMessages.h"
#include "FuzzStart.h"
#include "FuzzVersionProxy.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vdb/VDBReportProperties.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueFileEnum.h"
#include "vro/VROIssueFormEnum.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROReportEnum.h"
#include "vro/VROReportTemplateEnum.h"
#include "vro/VROReportXML.h"
#include "vro/VROXMLGenerator.h"

#include <cstdint>
#include <functional>
#include <vector>

using namespace TARNIX;

namespace
{

using FUZZ::TVersion;
// Every boundary the lists' layouts name, and a version on each side of it.
const TVersion s_aVersions[] = {{2004, 4, 0}, {2005, 1, 0}, {2005, 4, 0},
                                {2006, 1, 0}, {2007, 1, 0}, {2008, 1, 0},
                                {2010, 2, 0}, {2013, 2, 0}, {2016, 1, 0}};

using FUZZ::CVersionProxy;

using TMaker = std::function<VRM::CMsgTarget*(VRM::IConnectionProxyBase*)>;

template <class TList>
TMaker Make()
{
    return [](VRM::IConnectionProxyBase* proxy) { return new TList(proxy, 9); };
}

const std::vector<TMaker>& Makers()
{
    static const std::vector<TMaker> makers = {
        Make<VRO::CXMLGenerator>(),       Make<VRO::CReportEnum>(),
        Make<VRO::CReportTemplateEnum>(), Make<VRO::CIssueEnum>(),
        Make<VRO::CIssueHistoryEnum>(),   Make<VRO::CIssuePermissionEnum>(),
        Make<VRO::CIssueFormCtrlEnum>(),  Make<VRO::CIssueActionEnum>(),
        Make<VRO::CIssueFieldEnum>(),     Make<VRO::CIssueFormEnum>(),
        Make<VRO::CIssueTemplateEnum>(),  Make<VRO::CIssueStateEnum>(),
        Make<VRO::CIssueTypeEnum>(),      Make<VRO::CIssueFilePendingEnum>(),
    };
    return makers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    static const bool limited = []
    {
        VRO::SetReportXMLSizeLimit(2048);
        return true;
    }();
    (void)limited;
    if (size < 2)
        return 0;
    const TVersion& version = s_aVersions[data[0] % (sizeof s_aVersions / sizeof *s_aVersions)];
    VCM::TObjectInvokeRef<CVersionProxy> proxy(new CVersionProxy(version));
    const size_t kind = data[1] % Makers().size();
    VCM::TObjectInvokeRef<VRM::CMsgTarget> list(Makers()[kind](proxy.GetObject()));
    if (kind == 0) // the XML generator, made by the first maker
        static_cast<VRO::CXMLGenerator*>(list.GetObject())
            ->Initialise(VCM::CString(L"schema"), 1, 0, VDB::CReportProperties(), nullptr);
    FUZZ::ForEachMessage(data + 2, size - 2, 32, 9,
                         [&list](VCM::CBuffer& msg)
                         {
                             try
                             {
                                 list->OnRxMsg(msg);
                             }
                             catch (const EBaseException&)
                             {
                                 // A short or damaged message is refused by the buffer.
                             }
                         });
    return 0;
}
