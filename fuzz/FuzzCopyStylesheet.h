#pragma once

// The report list's stylesheet download as the report targets give it: a stylesheet that copies
// its input, so that what reaches the transform is the decoded report itself.

#include "vro/VROReportGeneration.h"

namespace TARNIX::FUZZ
{

class CCopySource final : public VRO::IReportStylesheetSource
{
public:
    unsigned char DownloadReportXSLT(unsigned int, bool, bool, VCM::CString& text, unsigned int,
                                     const VCM::CTimestamp&, const VCM::CTimestamp&,
                                     VDB::TReportInterval) override
    {
        text = L"<xsl:stylesheet version=\"1.0\" "
               L"xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
               L"<xsl:template match=\"@*|node()\"><xsl:copy>"
               L"<xsl:apply-templates select=\"@*|node()\"/></xsl:copy></xsl:template>"
               L"</xsl:stylesheet>";
        return 0;
    }
};

} // namespace TARNIX::FUZZ
