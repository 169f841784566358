/*
 * Moves report records and templates between their structs and the message buffer, one field after
 * another. Order and width alone tell the fields apart, so a change here has to match what the
 * server sends or expects. The proxy's server version decides which fields are present and how
 * wide ParamType is in a template. The two comparison functions order reports by name and
 * templates by ID.
 */
#include "vro/VROReport.h"

#include "vcm/VCMBuffer.h"
#include "vrm/VRMConnectionProxyBase.h"

namespace TARNIX::VRO
{

namespace
{

bool AtLeast(VRM::IConnectionProxyBase* proxy, int major, int minor)
{
    return proxy && proxy->IsServerVersionAtLeast(major, minor, false);
}

} // namespace

// Not a mirror of ReadReport: UserPermissions is not sent, and ExportType and Props go out
// whatever the server's version.
void WriteReport(VCM::CBuffer& msg, const TReport& report, VRM::IConnectionProxyBase* proxy)
{
    msg.Add(report.ID);
    msg.Add(static_cast<unsigned char>(report.IsFolder ? 1 : 0));
    msg.Add(report.ParentID);
    msg.Add(report.Name);
    msg.Add(report.Description);
    if (!AtLeast(proxy, 2005, 4))
        msg.Add(0u);
    msg.Add(report.IssueViewID);
    msg.Add(report.Flags);
    msg.Add(report.FileExtension);
    msg.Add(report.Params);
    // Narrowed to the field's 16 bits: a value of 65537 would arrive as 1.
    msg.Add(static_cast<unsigned short>(report.ParamType));
    msg.Add(report.ParamFlags);
    msg.Add(static_cast<unsigned char>(report.ExportType));
    msg.Add(report.Props.GetProperties());
}

void ReadReport(TReport& report, VCM::CBuffer& msg, VRM::IConnectionProxyBase* proxy)
{
    const bool has20051 = AtLeast(proxy, 2005, 1);
    const bool has20054 = AtLeast(proxy, 2005, 4);
    unsigned char byte = 0;
    unsigned short word = 0;
    msg.Get(report.ID);
    msg.Get(byte);
    report.IsFolder = byte != 0;
    msg.Get(report.ParentID);
    msg.Get(report.Name);
    msg.Get(report.Description);
    if (!has20054)
    {
        // Read only to move past it; otherwise IssueViewID would take these bytes and every later
        // field would shift.
        unsigned int oldStream = 0;
        msg.Get(oldStream);
    }
    msg.Get(report.IssueViewID);
    msg.Get(report.Flags);
    msg.Get(report.FileExtension);
    msg.Get(report.Params);
    msg.Get(word);
    report.ParamType = word;
    msg.Get(report.ParamFlags);
    msg.Get(report.UserPermissions);
    // The variable still holds the folder flag. Without this reset, a folder from a server before
    // 2005.1 would get ExportType 1.
    byte = 0;
    if (has20051)
        msg.Get(byte);
    report.ExportType = static_cast<VDB::TReportRecord::ExportType>(byte);
    // The caller may pass a record used before, and an older server sends no Props, so the earlier
    // ones must not stay.
    report.Props = VDB::CReportProperties();
    if (has20054)
        msg.Get(report.Props.GetProperties());
}

void ReadReportTemplate(TReportTemplate& report, VCM::CBuffer& msg,
                        VRM::IConnectionProxyBase* proxy)
{
    const bool has20051 = AtLeast(proxy, 2005, 1);
    unsigned char byte = 0;
    msg.Get(report.ID);
    msg.Get(byte);
    report.Type = static_cast<VDB::TReportType>(byte);
    msg.Get(report.Name);
    msg.Get(report.Description);
    msg.Get(report.Flags);
    if (has20051)
        msg.Get(report.ParamType);
    else
    {
        msg.Get(byte);
        report.ParamType = byte;
    }
    msg.Get(report.ParamFlags);
    msg.Get(report.FileExtension);
    // Cleared because an older server's ParamType went through the same variable: a 3 there would
    // turn up again as the ExportType.
    byte = 0;
    if (has20051)
        msg.Get(byte);
    report.ExportType = static_cast<VDB::TReportRecord::ExportType>(byte);
}

int CompareRecs(const TReport* first, const TReport* second)
{
    return first->Name.Cmp(second->Name);
}

// For IDs 1 and 4000000000 the first test gives -1; an unsigned subtraction would wrap to
// 294967297 and put the pair the wrong way round.
int CompareTemplates(const TReportTemplate* first, const TReportTemplate* second)
{
    // Compared, not subtracted: the difference of two IDs far apart overflows.
    if (first->ID < second->ID)
        return -1;
    return first->ID > second->ID ? 1 : 0;
}

} // namespace TARNIX::VRO
