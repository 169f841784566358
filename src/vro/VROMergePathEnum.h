#pragma once

// Merge paths (rules that join a source stream to a destination stream) and the changesets
// along a merge path with their per-changeset entries.
//
// Merge path on the wire: u32 ID, (servers before 2009.1: a string, unused), u32 source
// stream, u32 destination stream, u16 options, property list; read, with data left, a u32
// count (never written).
// Merge-path change list records: the nine leading changeset fields, then from 2011.1 on with
// data left a string and a u8 (else the string is empty and the value 6). Entries: u32 ID,
// u32 changeset reference, u32 source stream, u32 destination stream, u16 status, property
// list.

#include "vcm/VCMProperties.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROEnumBase.h"

namespace TARNIX::VRO
{

struct TMergePath
{
    unsigned int ID = 0;
    unsigned int SourceStreamID = 0;
    unsigned int DestStreamID = 0;
    unsigned short Options = 0; // bits 0 and 1: two switches of the rule
    unsigned int Count = 0;     // from newer servers only
    VCM::CProperties Props;     // 1 and 2: texts of the rule editor
};

class CMergePathEnum : public CEnumBase<TMergePath>
{
    wxDECLARE_CLASS(CMergePathEnum);

public:
    CMergePathEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    void SetParams(const unsigned& integStreamID, const unsigned& streamID, bool isAction);

    void GetFilterSet(VDB::CFilterSet& filter) override;
    bool PopulateMsgFromType(VCM::CBuffer& msg, const TMergePath& rec) override;
    bool PopulateTypeFromMsg(TMergePath& rec, VCM::CBuffer& msg) override;
    unsigned int GetTypeID(const TMergePath& rec) override { return rec.ID; }

private:
    bool IsOldServer();

    unsigned int m_nIntegStreamID = 0;
    unsigned int m_nStreamID = 0;
    bool m_bIsAction = false;
};

struct TMergePathChange
{
    unsigned int ID = 0; // 0 from the client
    unsigned int ChangeRef = 0;
    unsigned int SourceStreamID = 0;
    unsigned int DestStreamID = 0;
    unsigned short Status = 0; // 0: the changeset has no entry
    VCM::CProperties Props;
};

class CMergePathChangeEnum : public CEnumBase<TChange>
{
    wxDECLARE_CLASS(CMergePathChangeEnum);

public:
    CMergePathChangeEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    void SetParams(const unsigned& streamID, const unsigned& integStreamID, unsigned short state);

    void GetFilterSet(VDB::CFilterSet& filter) override;
    // Changesets are not written by this list.
    bool PopulateMsgFromType(VCM::CBuffer&, const TChange&) override { return true; }
    bool PopulateTypeFromMsg(TChange& rec, VCM::CBuffer& msg) override;
    unsigned int GetTypeID(const TChange& rec) override { return rec.m_nChangeID; }

    using CEnumBase<TChange>::Add;
    using CEnumBase<TChange>::Delete;
    using CEnumBase<TChange>::Update;
    using CEnumBase<TChange>::OnNotifyAdd;
    // The entry calls; on 0 Add takes the changeset the server sends into the list.
    virtual unsigned char Add(TMergePathChange& entry);
    virtual unsigned char Delete(TMergePathChange& entry);
    virtual unsigned char Update(TMergePathChange& entry);
    virtual void OnNotifyAdd(const TMergePathChange&, unsigned char) {}

private:
    static void WriteEntry(VCM::CBuffer& msg, const TMergePathChange& entry);

    unsigned int m_nStreamID = 0;
    unsigned int m_nIntegStreamID = 0;
    unsigned short m_nState = 0;
};

} // namespace TARNIX::VRO
