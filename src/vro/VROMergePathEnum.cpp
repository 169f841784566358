/*
 * Turns merge paths, and the changesets along one of them, into wire messages and back for two
 * lists built on CEnumBase. SetParams stores the stream ids and a switch or state, and
 * GetFilterSet copies them into the filter of a request. The Populate methods then convert single
 * records, choosing the layout by the server's version. The changeset list also sends calls for
 * merge path entries, and a successful Add there takes the changeset in the reply into the list.
 */
#include "vro/VROMergePathEnum.h"

#include "vdb/VDBFilterSet.h"
#include "vrm/VRMConnectionProxyBase.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_CLASS(CMergePathEnum, CEnumBaseCore);
wxIMPLEMENT_CLASS(CMergePathChangeEnum, CEnumBaseCore);

// ---- merge paths ----

CMergePathEnum::CMergePathEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CEnumBase<TMergePath>(proxy, handle)
{
}

void CMergePathEnum::SetParams(const unsigned& integStreamID, const unsigned& streamID,
                               bool isAction)
{
    m_nIntegStreamID = integStreamID;
    m_nStreamID = streamID;
    m_bIsAction = isAction;
}

void CMergePathEnum::GetFilterSet(VDB::CFilterSet& filter)
{
    filter.SetIntegStreamID(m_nIntegStreamID);
    filter.SetStreamID(m_nStreamID);
    filter.SetIsAction(m_bIsAction);
}

bool CMergePathEnum::IsOldServer()
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    // Without a connection the answer is false, so the newer layout without the extra string is
    // used.
    return proxy && !proxy->IsServerVersionAtLeast(2009, 1, false);
}

bool CMergePathEnum::PopulateMsgFromType(VCM::CBuffer& msg, const TMergePath& rec)
{
    msg.Add(rec.ID);
    // An older server has a string between the ID and the stream ids. PopulateTypeFromMsg makes
    // the same test, and the two must stay in step or every later field is read from the wrong
    // offset.
    if (IsOldServer())
        msg.Add(VCM::CString());
    msg.Add(rec.SourceStreamID);
    msg.Add(rec.DestStreamID);
    msg.Add(rec.Options);
    msg.Add(rec.Props);
    return true;
}

bool CMergePathEnum::PopulateTypeFromMsg(TMergePath& rec, VCM::CBuffer& msg)
{
    msg.Get(rec.ID);
    if (IsOldServer())
    {
        VCM::CString unused;
        msg.Get(unused);
    }
    msg.Get(rec.SourceStreamID);
    msg.Get(rec.DestStreamID);
    msg.Get(rec.Options);
    msg.Get(rec.Props);
    // A message that ends after the properties leaves Count as the caller's record had it, which
    // is 0 in a fresh record.
    if (!msg.IsEndOfBuffer())
        msg.Get(rec.Count);
    return true;
}

// ---- changesets along a merge path ----

CMergePathChangeEnum::CMergePathChangeEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CEnumBase<TChange>(proxy, handle)
{
}

void CMergePathChangeEnum::SetParams(const unsigned& streamID, const unsigned& integStreamID,
                                     unsigned short state)
{
    m_nStreamID = streamID;
    m_nIntegStreamID = integStreamID;
    m_nState = state;
}

void CMergePathChangeEnum::GetFilterSet(VDB::CFilterSet& filter)
{
    filter.SetStreamID(m_nStreamID);
    filter.SetIntegStreamID(m_nIntegStreamID);
    filter.SetState(m_nState);
}

bool CMergePathChangeEnum::PopulateTypeFromMsg(TChange& rec, VCM::CBuffer& msg)
{
    rec.ReadLeadingFields(msg);
    VRM::IConnectionProxyBase* proxy = GetConnection();
    if (proxy && proxy->IsServerVersionAtLeast(2011, 1, false) && !msg.IsEndOfBuffer())
    {
        msg.Get(rec.m_strMergePath);
        unsigned char state = 0;
        msg.Get(state);
        rec.m_nMergeState = state;
    }
    else
    {
        // Both fields are set here too, so that a reused record does not keep the values of the
        // changeset read before it.
        rec.m_strMergePath.clear();
        rec.m_nMergeState = 6;
    }
    return true;
}

void CMergePathChangeEnum::WriteEntry(VCM::CBuffer& msg, const TMergePathChange& entry)
{
    msg.Add(entry.ID);
    msg.Add(entry.ChangeRef);
    msg.Add(entry.SourceStreamID);
    msg.Add(entry.DestStreamID);
    msg.Add(entry.Status);
    msg.Add(entry.Props);
}

unsigned char CMergePathChangeEnum::Add(TMergePathChange& entry)
{
    VCM::CBuffer msg;
    WriteEntry(msg, entry);
    VCM::CBuffer& reply = MethodCall(ENUM_MSG_ADD, msg);
    const unsigned char result = ReadResult(reply);
    // The hook runs for every result, failures included, and before the list takes the new
    // changeset.
    OnNotifyAdd(entry, result);
    // A result of 0 is not enough to read on: the reply must also come from the server and hold
    // data behind the result byte.
    if (result == 0 && VRM::CMsgTarget::IsServerReply(reply) && !reply.IsEndOfBuffer())
    {
        TChange change;
        if (PopulateTypeFromMsg(change, reply))
            AddRec(change);
    }
    return result;
}

unsigned char CMergePathChangeEnum::Delete(TMergePathChange& entry)
{
    VCM::CBuffer msg;
    WriteEntry(msg, entry);
    // The whole entry is sent, not just its ID. The cached changesets are not touched here.
    return ReadResult(MethodCall(ENUM_MSG_DELETE, msg));
}

unsigned char CMergePathChangeEnum::Update(TMergePathChange& entry)
{
    VCM::CBuffer msg;
    WriteEntry(msg, entry);
    return ReadResult(MethodCall(ENUM_MSG_UPDATE, msg));
}

} // namespace TARNIX::VRO
