// Policy sets of the server and the policies one set defines.

#include "sdk/SDKFrameHelpers.h"
#include "vdb/VDBPolicySet.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROMIMEEnum.h"

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

// Rows of the policy type table before its end row.
unsigned int PolicyTableSize()
{
    unsigned int n = 0;
    while (VDB::s_atPolicyTypeInfos[n].m_eType != VDB::POLICY_END)
        ++n;
    return n;
}

void ConvertPolicySet(const VRO::TPolicySet& set, TTNXPolicySet* out)
{
    out->nID = set.m_nID;
    out->nReposID = set.m_nReposID;
    out->nStreamID = set.m_nStreamID;
    out->nUserID = set.m_nUserID;
    out->pszPath = CConnectionHandle::AllocateStringPtr(set.m_strPath);
    out->pszName = CConnectionHandle::AllocateStringPtr(set.m_strName);
    out->pszDescription = CConnectionHandle::AllocateStringPtr(set.m_strDescription);
}

// Whether the set defines the table row's policy; the value goes into out when given.
bool Defines(const VDB::CPolicySet& policies, const VDB::TPolicyTypeInfo& row, TTNXPolicy* out)
{
    if (row.m_eValueType == VDB::POLICY_VALUE_STRING)
    {
        VCM::CString value;
        if (!policies.GetPolicy(row.m_eType, value))
            return false;
        if (out)
        {
            out->pszDefault = CConnectionHandle::AllocateStringPtr(value);
            out->bDefault = 0;
        }
        return true;
    }
    bool value = false;
    if (!policies.GetPolicy(row.m_eType, value))
        return false;
    if (out)
    {
        out->pszDefault = nullptr;
        out->bDefault = value ? 1 : 0;
    }
    return true;
}

// The online connection (notConnected without one) and its policy-set list (2 without one).
template <typename F>
uint32_t WithPolicySets(CConnectionHandle& handle, uint32_t notConnected, F&& body)
{
    VCM::TObjectInvokeRef<VRM::CConnection> online = handle.Proxy().GetConnectionOnline();
    if (!online.IsOk())
        return notConnected;
    VCM::TObjectInvokeRef<VRO::CPolicySetEnum> list = VRO::GetPolicySetEnum(*online.GetObject());
    if (!list.IsOk())
        return tnxFailure;
    return body(*list.GetObject());
}

uint32_t PolicyWalk(void* connection, unsigned int setID, TTNXPolicy* policy, unsigned int* index,
                    const wchar_t* trace)
{
    if (!policy || !index)
        return tnxInvalidArgument;
    CRecordFill<TTNXPolicy> fill;
    const uint32_t result =
        Frame(connection, trace,
              [&](CConnectionHandle& handle)
              {
                  return WithPolicySets(
                      handle, tnxNotConnected,
                      [&](VRO::CPolicySetEnum& list) -> uint32_t
                      {
                          VRO::TPolicySet set;
                          if (!list.GetByID(setID, set))
                              return tnxNoItem;
                          // An index past the table's end finds nothing.
                          const unsigned int size = PolicyTableSize();
                          if (*index > size)
                              *index = size;
                          while (*index < size)
                          {
                              const VDB::TPolicyTypeInfo& row = VDB::s_atPolicyTypeInfos[*index];
                              ++*index;
                              if (Defines(set.m_oPolicies, row, &*fill))
                              {
                                  fill->pszName =
                                      CConnectionHandle::AllocateStringPtr(row.m_pszName);
                                  fill->pszDescription =
                                      CConnectionHandle::AllocateStringPtr(row.m_pszDescription);
                                  return tnxSuccess;
                              }
                          }
                          return tnxFailure;
                      });
              });
    return fill.Commit(policy, result);
}

uint32_t PolicySetRecord(void* connection, TTNXPolicySet* record, const wchar_t* trace,
                         uint32_t notConnected,
                         bool (*step)(VRO::CPolicySetEnum&, TTNXPolicySet*, VRO::TPolicySet&))
{
    if (!record)
        return tnxInvalidArgument;
    CRecordFill<TTNXPolicySet> fill;
    const uint32_t result =
        Frame(connection, trace,
              [&](CConnectionHandle& handle)
              {
                  return WithPolicySets(handle, notConnected,
                                        [&](VRO::CPolicySetEnum& list) -> uint32_t
                                        {
                                            VRO::TPolicySet set;
                                            if (!step(list, record, set))
                                                return tnxNoItem;
                                            ConvertPolicySet(set, &*fill);
                                            return tnxSuccess;
                                        });
              });
    return fill.Commit(record, result);
}

} // namespace

extern "C"
{

    TNX_API uint32_t TNX_GetFirstPolicySet(TNXCONNECTION connection, TTNXPolicySet* set)
    {
        return PolicySetRecord(connection, set, L"TNX_GetFirstPolicySet(0x%p)\n", tnxNotConnected,
                               [](VRO::CPolicySetEnum& list, TTNXPolicySet*, VRO::TPolicySet& out)
                               { return list.GetFirst(out); });
    }

    TNX_API uint32_t TNX_GetNextPolicySet(TNXCONNECTION connection, TTNXPolicySet* set)
    {
        return PolicySetRecord(
            connection, set, L"TNX_GetNextPolicySet(0x%p)\n", tnxNotConnected,
            [](VRO::CPolicySetEnum& list, TTNXPolicySet* previous, VRO::TPolicySet& out)
            { return list.GetByID(previous->nID, out) && list.GetNext(out); });
    }

    TNX_API uint32_t TNX_GetPolicySet(TNXCONNECTION connection, TTNXPolicySet* set, unsigned int id)
    {
        if (!set)
            return tnxInvalidArgument;
        set->nID = id;
        return PolicySetRecord(connection, set, L"TNX_GetPolicySet(0x%p)\n", tnxFailure,
                               [](VRO::CPolicySetEnum& list, TTNXPolicySet* wanted,
                                  VRO::TPolicySet& out) { return list.GetByID(wanted->nID, out); });
    }

    TNX_API uint32_t TNX_GetPolicySetCount(TNXCONNECTION connection, int* count)
    {
        if (!count)
            return tnxInvalidArgument;
        return Frame(connection, L"TNX_GetPolicySetCount(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithPolicySets(handle, tnxFailure,
                                               [&](VRO::CPolicySetEnum& list) -> uint32_t
                                               {
                                                   *count = list.GetCount();
                                                   return tnxSuccess;
                                               });
                     });
    }

    TNX_API uint32_t TNX_GetFirstPolicy(TNXCONNECTION connection, unsigned int setID,
                                        TTNXPolicy* policy, unsigned int* index)
    {
        return PolicyWalk(connection, setID, policy, index, L"TNX_GetFirstPolicy(0x%p)\n");
    }

    TNX_API uint32_t TNX_GetNextPolicy(TNXCONNECTION connection, unsigned int setID,
                                       TTNXPolicy* policy, unsigned int* index)
    {
        return PolicyWalk(connection, setID, policy, index, L"TNX_GetNextPolicy(0x%p)\n");
    }

    TNX_API uint32_t TNX_GetPolicyCount(TNXCONNECTION connection, unsigned int setID, int* count)
    {
        if (!count)
            return tnxInvalidArgument;
        *count = 0;
        return Frame(connection, L"TNX_GetPolicyCount(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithPolicySets(handle, tnxNotConnected,
                                               [&](VRO::CPolicySetEnum& list) -> uint32_t
                                               {
                                                   VRO::TPolicySet set;
                                                   if (!list.GetByID(setID, set))
                                                       return tnxSuccess;
                                                   const unsigned int size = PolicyTableSize();
                                                   int n = 0;
                                                   for (unsigned int i = 0; i < size; ++i)
                                                       if (Defines(set.m_oPolicies,
                                                                   VDB::s_atPolicyTypeInfos[i],
                                                                   nullptr))
                                                           ++n;
                                                   *count = n;
                                                   return tnxSuccess;
                                               });
                     });
    }

} // extern "C"
