#pragma once

// What a workspace needs of the server's file-type list to bring its own table "MIME" in line
// with it: the records, walked once from the first. The list of the repository view (its
// file-type enumerator) implements it.

namespace TARNIX::VDB
{
class TMIMERecord;
}

namespace TARNIX::VRW
{

class IServerFileTypes
{
public:
    // The first or next record; false at the end. A failure to fetch the list throws an
    // EBaseException.
    virtual bool GetFirstType(VDB::TMIMERecord& record) = 0;
    virtual bool GetNextType(VDB::TMIMERecord& record) = 0;

protected:
    ~IServerFileTypes() = default;
};

} // namespace TARNIX::VRW
