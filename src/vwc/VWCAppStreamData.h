#pragma once

// The compare sides of the desktop program: a side that also fetches single revisions into
// the program's private temporary folder, and one that lets the user choose it in the side
// selector.

#include "vwccore/VWCStreamData.h"

namespace TARNIX::VWX
{
class CReposNodeFactory;
}

namespace TARNIX::VWC
{

class CAppStreamData : public CStreamData
{
public:
    explicit CAppStreamData(VRO::CReposViewProxy* proxy) : CStreamData(proxy) {}

    // The revision of the entry at index into a new file of the temporary folder; index -1
    // gives a new empty file. header becomes the side's text for the difference view.
    bool GetFileInfo(int index, VCM::CFilePath& path, VCM::CString& file, VDB::TMIMERecord& type,
                     VCM::CString& header) override;
};

class CGuiStreamData : public CAppStreamData
{
public:
    explicit CGuiStreamData(VWX::CReposNodeFactory* factory);

    bool OnBrowse(wxWindow* parent) override;
    bool CanBrowse() override { return true; }

private:
    VWX::CReposNodeFactory* m_pFactory; // not owned
};

} // namespace TARNIX::VWC
