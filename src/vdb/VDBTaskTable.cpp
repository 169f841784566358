#include "vdb/VDBTaskTable.h"

namespace TARNIX::VDB
{

namespace
{

const TFileDef s_oTaskFile = {L"myprojectitems", false};

const TFieldDef s_aoTaskFields[] = {
    {L"ConnectionID", UInt32, 0},  // 0 row of "connection"
    {L"ReposID", UInt32, 0},       // 1 repository
    {L"ID", UInt32, 0},            // 2 stream-data ID of the task
    {L"StreamID", UInt32, 0},      // 3 the task's stream
    {L"WorkspaceID", UInt32, 0},   // 4 mapping working on it, 0 for none
    {L"ChangeID", UInt32, 0},      // 5 that workspace's local changeset
    {L"Name", String1, 0},         // 6 task name
    {L"ProjectName", String1, 0},  // 7 project name
    {L"Path", String1, 0},         // 8 path text
    {L"ProjectTaskID", UInt32, 0}, // 9 project task ID
    {L"Priority", UInt8, 0},       // 10 priority
    {L"Props", Properties, 0},     // 11 opaque to the database layer
    {nullptr, UInt32, 0},
};

const TIndexDef s_aoTaskIndexes[] = {
    {false, 3, {0, 1, 2}, nullptr, nullptr, nullptr},          // 0 primary: one task
    {true, 6, {0, 1, 3, 4, 5, 10}, nullptr, nullptr, nullptr}, // 1 tasks of a workspace
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

} // namespace

void* TTaskRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ConnectionID;
    case 1:
        return &ReposID;
    case 2:
        return &ID;
    case 3:
        return &StreamID;
    case 4:
        return &WorkspaceID;
    case 5:
        return &ChangeID;
    case 6:
        return &Name;
    case 7:
        return &ProjectName;
    case 8:
        return &Path;
    case 9:
        return &ProjectTaskID;
    case 10:
        return &Priority;
    case 11:
        return &Props;
    default:
        return nullptr;
    }
}

bool TTaskRecord::operator==(const TTaskRecord& other) const
{
    return ConnectionID == other.ConnectionID && ReposID == other.ReposID && ID == other.ID &&
           StreamID == other.StreamID && WorkspaceID == other.WorkspaceID &&
           ChangeID == other.ChangeID && Name == other.Name && ProjectName == other.ProjectName &&
           Path == other.Path && ProjectTaskID == other.ProjectTaskID && Priority == other.Priority;
}

int TTaskRecord::CompareByPriority(const TTaskRecord* a, const TTaskRecord* b)
{
    if (a->Priority != b->Priority)
        return a->Priority < b->Priority ? -1 : 1;
    return a->Name.CompareNoCase(b->Name.wc_str());
}

const TFileDef* CTaskTable::GetFileDef() const
{
    return &s_oTaskFile;
}
const TFieldDef* CTaskTable::GetFieldDefs() const
{
    return s_aoTaskFields;
}
const TIndexDef* CTaskTable::GetIndexDefs() const
{
    return s_aoTaskIndexes;
}

} // namespace TARNIX::VDB
