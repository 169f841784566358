#pragma once

// The server's custom actions and custom properties: a generic list (VROEnumBase.h) whose
// request names a repository, a stream and which of the two kinds it lists.
//
// Record, both ways (integers big-endian): bool is action, u32 id, u32 repository id, u32
// stream id, string name, string value, u32 availability.

#include "vro/VROEnumBase.h"

namespace TARNIX::VRO
{

struct TCustomAction
{
    unsigned int m_nID = 0;
    unsigned int m_nReposID = 0;
    unsigned int m_nStreamID = 0;
    bool m_bIsAction = true; // false: a custom property
    VCM::CString m_strName;
    VCM::CString m_strValue;          // used by custom properties
    unsigned int m_nAvailability = 0; // bit set: where a custom action is offered

    bool operator==(const TCustomAction& other) const;
    bool operator!=(const TCustomAction& other) const { return !operator==(other); }
};

class CCustomActionEnum : public CEnumBase<TCustomAction>
{
    wxDECLARE_ABSTRACT_CLASS(CCustomActionEnum);

public:
    CCustomActionEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // Stores the details and resets the list when any of them changes.
    void SetDetails(bool isAction, unsigned int reposID, unsigned int streamID);

    bool PopulateMsgFromType(VCM::CBuffer& msg, const TCustomAction& rec) override;
    bool PopulateTypeFromMsg(TCustomAction& rec, VCM::CBuffer& msg) override;
    unsigned int GetTypeID(const TCustomAction& rec) override { return rec.m_nID; }
    void GetFilterSet(VDB::CFilterSet& filter) override;
    // The generic write; a record of other details than the list's resets it.
    unsigned char Add(TCustomAction& rec) override;
    unsigned char Update(TCustomAction& rec) override;
    void OnNotifyDelete(unsigned int id, unsigned char result) override;

private:
    void ResetIfForeign(const TCustomAction& rec);

    bool m_bIsAction = true;     // the kind the list holds
    unsigned int m_nReposID = 0; // of the request
    unsigned int m_nStreamID = 0;
};

} // namespace TARNIX::VRO
