#pragma once

// The request filter of every record list sent to the server: one property list whose ids
// name the parameters. Numbers are big-endian, flags one byte, texts UTF-8 with a zero byte.
//
//   id  parameter                  value                        when absent
//   0   record count limit         32-bit, 0 = all              0
//   1   get type                   16-bit                       0
//   2   integration stream ID      32-bit                       0
//   3   issue ID                   32-bit                       0
//   4   repository ID              32-bit                       0
//   5   stream ID                  32-bit                       0
//   6   is-action flag             flag                         true
//   7   file ID                    32-bit                       0
//   8   component ID               32-bit                       -
//   9   component flag             flag                         -
//   10  path                       path text                    -
//   11  state                      16-bit                       0
//   12  stream-data ID             32-bit                       0
//   13  changeset reference        32-bit                       0
//   14  name                       text                         empty
//   15  stream type                16-bit                       6
//   16  state, 32-bit form         32-bit                       0
//   17  options                    32-bit                       0
//   18  time                       32-bit seconds since 1970    -
//
// A setter replaces an id's value or appends it: properties stay in first-set order.

#include "vcm/VCMProperties.h"

namespace TARNIX::VCM
{
class CFilePath;
class CTimestamp;
} // namespace TARNIX::VCM

namespace TARNIX::VDB
{

// What kind of records a list asks for; the meaning is each list's and the server's.
using TFilterGetType = unsigned short;
// Stream kind number as the server sends it.
using TFilterStreamType = unsigned short;

class CFilterSet
{
public:
    void SetCount(unsigned int count) { SetU32(0, count); }
    unsigned int GetCount() const { return GetU32(0); }
    void SetGetType(TFilterGetType type) { SetU16(1, type); }
    TFilterGetType GetGetType() const { return GetU16(1, 0); }
    void SetIntegStreamID(unsigned int id) { SetU32(2, id); }
    unsigned int GetIntegStreamID() const { return GetU32(2); }
    void SetIssueID(unsigned int id) { SetU32(3, id); }
    unsigned int GetIssueID() const { return GetU32(3); }
    void SetReposID(unsigned int id) { SetU32(4, id); }
    unsigned int GetReposID() const { return GetU32(4); }
    void SetStreamID(unsigned int id) { SetU32(5, id); }
    unsigned int GetStreamID() const { return GetU32(5); }
    void SetIsAction(bool action) { m_oProps.SetProperty(6, action); }
    bool GetIsAction() const;
    void SetFileID(unsigned int id) { SetU32(7, id); }
    unsigned int GetFileID() const { return GetU32(7); }
    void SetComponentInfo(const unsigned int& id, bool flag);
    // False (outputs unchanged) without id 8; else the result of reading the flag.
    bool GetComponentInfo(unsigned int& id, bool& flag) const;
    void SetPath(const VCM::CFilePath& path) { m_oProps.SetProperty(10, path); }
    bool GetPath(VCM::CFilePath& path) const { return m_oProps.GetProperty(10, path); }
    void SetState(unsigned short state) { SetU16(11, state); }
    unsigned short GetState() const { return GetU16(11, 0); }
    void SetStreamDataID(const unsigned int& id) { SetU32(12, id); }
    unsigned int GetStreamDataID() const { return GetU32(12); }
    void SetChangeRef(const unsigned int& ref) { SetU32(13, ref); }
    unsigned int GetChangeRef() const { return GetU32(13); }
    void SetName(const VCM::CString& name) { m_oProps.SetProperty(14, name); }
    bool GetName(VCM::CString& name) const { return m_oProps.GetProperty(14, name); }
    void SetStreamType(const TFilterStreamType& type) { SetU16(15, type); }
    TFilterStreamType GetStreamType() const { return GetU16(15, 6); }
    void SetState32(const unsigned int& state) { SetU32(16, state); }
    unsigned int GetState32() const { return GetU32(16); }
    void SetOptions(const unsigned int& options) { SetU32(17, options); }
    unsigned int GetOptions() const { return GetU32(17); }
    // Whole seconds; before 1970 or from 2^31 - 1 seconds on, all 32 bits set.
    void SetTime(const VCM::CTimestamp& time);
    bool GetTime(VCM::CTimestamp& time) const;

    const VCM::CProperties& GetProperties() const { return m_oProps; }
    VCM::CProperties& GetProperties() { return m_oProps; }

private:
    void SetU32(unsigned short id, unsigned int value) { m_oProps.SetProperty(id, value); }
    unsigned int GetU32(unsigned short id) const;
    void SetU16(unsigned short id, unsigned short value);
    unsigned short GetU16(unsigned short id, unsigned short absent) const;

    VCM::CProperties m_oProps; // the parameters, in first-set order
};

} // namespace TARNIX::VDB
