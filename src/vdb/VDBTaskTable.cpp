/*
 * Describes the task table to the generic table layer as static data: a file definition, a field
 * list and an index list, which CTaskTable hands out by pointer. The field list is a macro
 * expanded twice, into the field definitions and into TTaskRecord's field lookup, so both share
 * one numbering. The record's equality and sort order are defined here as well.
 */
#include "vdb/VDBTaskTable.h"

#include "vdb/VDBFieldList.h"

namespace TARNIX::VDB
{

namespace
{

const TFileDef s_oTaskFile = {L"myprojectitems", false};

#define TARNIX_TASK_FIELDS(X)                                                                      \
    X(ConnectionID, UInt32, 0)  /* 0 row of "connection" */                                        \
    X(ReposID, UInt32, 0)       /* 1 repository */                                                 \
    X(ID, UInt32, 0)            /* 2 stream-data ID of the task */                                 \
    X(StreamID, UInt32, 0)      /* 3 the task's stream */                                          \
    X(WorkspaceID, UInt32, 0)   /* 4 mapping working on it, 0 for none */                          \
    X(ChangeID, UInt32, 0)      /* 5 that workspace's local changeset */                           \
    X(Name, String1, 0)         /* 6 task name */                                                  \
    X(ProjectName, String1, 0)  /* 7 project name */                                               \
    X(Path, String1, 0)         /* 8 path text */                                                  \
    X(ProjectTaskID, UInt32, 0) /* 9 project task ID */                                            \
    X(Priority, UInt8, 0)       /* 10 priority */                                                  \
    X(Props, Properties, 0)     /* 11 opaque to the database layer */
const TFieldDef s_aoTaskFields[] = {TARNIX_TASK_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

// The numbers in braces are positions in the field list above, so inserting or moving a field
// means renumbering them. Entry 1 skips position 2 (ID) and ends with 10, Priority. The entry with
// zero fields closes the list.
const TIndexDef s_aoTaskIndexes[] = {
    {false, 3, {0, 1, 2}, nullptr, nullptr, nullptr},          // 0 primary: one task
    {true, 6, {0, 1, 3, 4, 5, 10}, nullptr, nullptr, nullptr}, // 1 tasks of a workspace
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

} // namespace

TARNIX_VDB_DEFINE_FIELD_ADDRESS(TTaskRecord, TARNIX_TASK_FIELDS)
#undef TARNIX_TASK_FIELDS

bool TTaskRecord::operator==(const TTaskRecord& other) const
{
    // Tasks that differ in Props alone count as equal, so this test does not reveal a change
    // there.
    return ConnectionID == other.ConnectionID && ReposID == other.ReposID && ID == other.ID &&
           StreamID == other.StreamID && WorkspaceID == other.WorkspaceID &&
           ChangeID == other.ChangeID && Name == other.Name && ProjectName == other.ProjectName &&
           Path == other.Path && ProjectTaskID == other.ProjectTaskID && Priority == other.Priority;
}

int TTaskRecord::CompareByPriority(const TTaskRecord* a, const TTaskRecord* b)
{
    // Priority 1 against 2 gives -1 whatever the names are; at equal priority the names decide,
    // and names differing only in case give 0.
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
