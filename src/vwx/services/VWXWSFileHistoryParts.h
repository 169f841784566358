#pragma once

// What the file history window reads of a workspace file's history (kind 30) and of its
// revisions (kinds 120 and 121). The workspace windows bring the nodes; the window, which
// another family brings, reaches them through these two interfaces alone.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vdb/VDBFileRevRecord.h"

namespace TARNIX::VWX
{

class CMappingNodeFactory;

class IWSFileHistory
{
public:
    // New history options; the caller refreshes the node, which reads the history again.
    virtual void SetHistoryOptions(unsigned int options) = 0;
    // The workspace's node factory; null once it went.
    virtual CMappingNodeFactory* GetHistoryFactory() const = 0;

protected:
    virtual ~IWSFileHistory() = default;
};

class IWSFileHistoryRevision
{
public:
    // File ID, stream ID and revision number in the workspace database.
    virtual const VDB::TFileRevRecord& GetRevisionRecord() const = 0;
    // The history's path of the file.
    virtual const VCM::CFilePath& GetRevisionHeadPath() const = 0;
    virtual CMappingNodeFactory* GetRevisionFactory() const = 0;
    // The description of the revision's changeset; empty for a local revision.
    virtual VCM::CString GetRevisionDescription() const = 0;

protected:
    virtual ~IWSFileHistoryRevision() = default;
};

} // namespace TARNIX::VWX
