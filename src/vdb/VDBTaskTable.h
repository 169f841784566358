#pragma once

// The user's task table of the connection database: project items of type task per
// connection and repository, with the workspace and local changeset working on each. The
// "My Tasks" views write it from the server's items. Every field has options 0.

#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"
#include "vdb/VDBTable.h"

namespace TARNIX::VDB
{

// "myprojectitems": one row per task of the user.
struct TTaskRecord : TRecord<TTaskRecord>
{
    unsigned int ConnectionID = 0;  // row of "connection"
    unsigned int ReposID = 0;       // repository
    unsigned int ID = 0;            // stream-data ID of the task
    unsigned int StreamID = 0;      // the task's stream
    unsigned int WorkspaceID = 0;   // mapping ID of the workspace working on it; 0 for none
    unsigned int ChangeID = 0;      // that workspace's local changeset for the task
    VCM::CString Name;              // task name
    VCM::CString ProjectName;       // project name
    VCM::CString Path;              // path text
    unsigned int ProjectTaskID = 0; // project task ID
    unsigned char Priority = 0;     // priority; smaller sorts first
    VCM::CProperties Props;         // no id is read or written by the database layer

    void* GetFieldAddress(int field) override;

    // Every field but Props equal, texts compared exactly.
    bool operator==(const TTaskRecord& other) const;
    bool operator!=(const TTaskRecord& other) const { return !operator==(other); }
    // Sort order: smaller Priority first, then Name ignoring case.
    static int CompareByPriority(const TTaskRecord* a, const TTaskRecord* b);
};

// Table "myprojectitems", not auto-increment. Index 0 unique (ConnectionID, ReposID, ID);
// 1 duplicates (ConnectionID, ReposID, StreamID, WorkspaceID, ChangeID, Priority).
class CTaskTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

} // namespace TARNIX::VDB
