#pragma once

// The check of an issue type's form layout before the toolkit's XRC loader sees it. The text
// comes from the server, so it is held to what the form editor writes: well-formed XML without
// a document type, the root "resource" holding panels, one of them the form's panel, and below
// it only the window and sizer classes and the properties that editor produces, with bounded
// nesting, count and sizes. Nothing in an accepted layout names a file, a URL, a bitmap, a
// subclass or a top-level window.

#include "vcm/VCMString.h"

#include <string>

namespace TARNIX::VWX
{

struct TIssueFormLayoutLimits
{
    size_t maxBytes = 4 * 1024 * 1024;
    int maxDepth = 40;      // objects nested in objects
    int maxObjects = 5000;  // objects in the whole layout
    int maxExtent = 4000;   // a width or height, in pixels
    int maxNumber = 1000;   // a border, stretch factor or column count
    size_t maxText = 65536; // a label, tooltip or value
};

// True when the layout may be loaded; otherwise why names the first thing refused.
bool CheckIssueFormLayout(const std::string& utf8, const VCM::CString& panelName, VCM::CString& why,
                          const TIssueFormLayoutLimits& limits = TIssueFormLayoutLimits());

} // namespace TARNIX::VWX
