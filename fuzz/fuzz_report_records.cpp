// Arbitrary bytes as report and report-template records of the server, read at each version
// gate: the first byte chooses the server's version (0 older than 2005.1, 1 2005.1, 2 2005.4).
#include "FuzzStart.h"
#include "common/TestConnectionProxy.h"
#include "vcm/VCMBuffer.h"
#include "vro/VROReport.h"

#include <cstddef>
#include <cstdint>

namespace
{

class CVersionProxy : public TARNIX::TEST::CTestConnectionProxy
{
public:
    using TARNIX::TEST::CTestConnectionProxy::IsServerVersionAtLeast;
    bool IsServerVersionAtLeast(int major, int minor, TARNIX::VRM::TConnectFlag) override
    {
        return major < 2005 || (major == 2005 && minor <= m_nMinor);
    }
    int m_nMinor = -1; // newest 2005 minor the server has; -1: older than 2005
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TARNIX::FUZZ::StartToolkit();
    if (size == 0)
        return 0;
    TARNIX::VCM::TObjectInvokeRef<CVersionProxy> proxy(new CVersionProxy);
    proxy->m_nMinor = data[0] % 3 == 0 ? -1 : data[0] % 3 == 1 ? 1 : 4;
    TARNIX::VCM::CBuffer msg;
    for (size_t i = 1; i < size; ++i)
        msg.Add(static_cast<unsigned char>(data[i]));
    try
    {
        msg.Rewind();
        TARNIX::VRO::TReport report;
        TARNIX::VRO::ReadReport(report, msg, proxy.GetObject());
        TARNIX::VCM::CBuffer out;
        TARNIX::VRO::WriteReport(out, report, proxy.GetObject());
    }
    catch (TARNIX::EBaseException&)
    {
    }
    try
    {
        msg.Rewind();
        TARNIX::VRO::TReportTemplate report;
        TARNIX::VRO::ReadReportTemplate(report, msg, proxy.GetObject());
    }
    catch (TARNIX::EBaseException&)
    {
    }
    return 0;
}
