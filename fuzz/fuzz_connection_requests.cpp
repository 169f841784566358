// Replies to the connection's own requests (handle 0): the administration requests that carry
// a result alone, the repository additions and deletions, the global permissions, the plug-in
// and custom action requests and the requests that hand out the connection's lists. One
// request is made over a real loopback connection and the server answers every call with the
// input's bytes. Whatever a reply holds (nothing, a result alone, a handle of no object or of
// an object of another type), the caller must get a result or a failure, never a crash or a
// read past the reply, and a request refused must leave the permissions it would set as they
// were.
//
// Input: byte 0 picks the server version, byte 1 the request; the rest is split at every
// "\n\n" into the replies of the calls in the order the client makes them (result byte, then
// body), result 1 once they run out. Before the first reply the server creates one object of
// each kind the requests hand out, under handles 100 and up.
#include "FuzzReplyPeer.h"
#include "peer/PeerClientProxy.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROObjectTypes.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace TARNIX;

namespace
{

struct TVersion
{
    unsigned short major;
    unsigned char minor, letter;
};
// Every boundary the requests name, and a version on each side of it.
const TVersion s_aVersions[] = {{2005, 1, 0}, {2006, 1, 0}, {2006, 2, 0},
                                {2013, 1, 0}, {2016, 1, 0}, {2016, 1, 1}};

// The objects the server creates before it answers, one of each kind a request hands out.
const unsigned char s_aObjectTypes[] = {
    VRM::OBJECT_EVENT_ENUM,       VRM::OBJECT_POLICY_SET_ENUM,   VRM::OBJECT_SCRIPT_ENUM,
    VRM::OBJECT_CONNECTION_ENUM,  VRM::OBJECT_PLUGIN_ENUM,       VRM::OBJECT_ISSUE_TYPE_ENUM,
    VRM::OBJECT_ISSUE_STATE_ENUM, VRM::OBJECT_ISSUE_ACTION_ENUM, VRM::OBJECT_ISSUE_FORM_ENUM,
    VRM::OBJECT_MIME_ENUM,        VRM::OBJECT_REPOS_VIEW,
};

VCM::CArray<unsigned int> Array(std::initializer_list<unsigned int> values)
{
    VCM::CArray<unsigned int> out;
    for (unsigned int value : values)
        out.Add(value);
    return out;
}

// The global permissions the connection holds, to see that a refused request keeps them.
struct TPermissions
{
    VCM::CArray<unsigned int> m_aUsers, m_aMasks, m_aStreamUsers, m_aStreamMasks;
    explicit TPermissions(VRM::CConnectionImpl& c)
        : m_aUsers(c.GetAccessUsers()), m_aMasks(c.GetAccessPermissions()),
          m_aStreamUsers(c.GetStreamAccessUsers()), m_aStreamMasks(c.GetStreamAccessPermissions())
    {
    }
    bool operator==(const TPermissions& o) const
    {
        return m_aUsers == o.m_aUsers && m_aMasks == o.m_aMasks &&
               m_aStreamUsers == o.m_aStreamUsers && m_aStreamMasks == o.m_aStreamMasks;
    }
};

using TRequest = std::function<unsigned char(VRM::CConnectionImpl&)>;

const std::vector<TRequest>& Requests()
{
    static const std::vector<TRequest> requests = {
        [](VRM::CConnectionImpl& c) { return c.TruncateLog(); },
        [](VRM::CConnectionImpl& c) { return c.BeginBackup(); },
        [](VRM::CConnectionImpl& c) { return c.EndBackup(); },
        [](VRM::CConnectionImpl& c) { return c.MakeSnapshots(); },
        [](VRM::CConnectionImpl& c) { return c.WriteDBStats(); },
        [](VRM::CConnectionImpl& c) { return c.ClearDBStats(); },
        [](VRM::CConnectionImpl& c)
        { return c.SetPluginRequest(7, static_cast<VRM::TTNXPluginRequest>(1)); },
        [](VRM::CConnectionImpl& c)
        {
            return c.AddRepository(VCM::CString(L"R"), VCM::CString(L"Main"), true, false, true,
                                   VCM::CString(L"%d"), Array({1, 2}), Array({3, 4}), Array({5}),
                                   Array({6}));
        },
        [](VRM::CConnectionImpl& c) { return c.DeleteRepository(3, VCM::CString(L"R")); },
        [](VRM::CConnectionImpl& c) {
            return c.SetFilePermissions(Array({0, 2}), Array({1, 3}));
        },
        [](VRM::CConnectionImpl& c) { return c.SetStreamPermissions(Array({4}), Array({8})); },
        [](VRM::CConnectionImpl& c) { return c.PerformCustomAction(1, 2, 3, 4, nullptr); },
        [](VRM::CConnectionImpl& c)
        {
            VCM::TObjectInvokeRef<VRM::CMsgTarget> view;
            return static_cast<unsigned char>(c.CreateReposViewOnline(3, VCM::CString(L"R"), view));
        },
        [](VRM::CConnectionImpl& c) { return static_cast<unsigned char>(c.GetEventEnum().IsOk()); },
        [](VRM::CConnectionImpl& c)
        { return static_cast<unsigned char>(c.GetPolicySetEnum().IsOk()); },
        [](VRM::CConnectionImpl& c)
        { return static_cast<unsigned char>(c.GetScriptEnum().IsOk()); },
        [](VRM::CConnectionImpl& c)
        { return static_cast<unsigned char>(c.GetConnectionEnum().IsOk()); },
        [](VRM::CConnectionImpl& c)
        { return static_cast<unsigned char>(c.GetPluginEnum().IsOk()); },
        [](VRM::CConnectionImpl& c)
        { return static_cast<unsigned char>(c.GetIssueTypeEnum().IsOk()); },
        [](VRM::CConnectionImpl& c)
        { return static_cast<unsigned char>(c.GetIssueStateEnum().IsOk()); },
        [](VRM::CConnectionImpl& c)
        { return static_cast<unsigned char>(c.GetIssueActionEnum().IsOk()); },
        [](VRM::CConnectionImpl& c)
        { return static_cast<unsigned char>(c.GetIssueFormEnum().IsOk()); },
        [](VRM::CConnectionImpl& c)
        { return static_cast<unsigned char>(c.GetIssueFieldEnum().IsOk()); },
        [](VRM::CConnectionImpl& c)
        { return static_cast<unsigned char>(c.GetIssueTemplateEnum().IsOk()); },
        [](VRM::CConnectionImpl& c) { return static_cast<unsigned char>(c.GetMIMEEnum().IsOk()); },
        [](VRM::CConnectionImpl& c)
        { return static_cast<unsigned char>(c.GetCustomActionEnum(3, 4, true).IsOk()); },
    };
    return requests;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartClientOnce();
    if (size < 2)
        return 0;
    const TVersion& version = s_aVersions[data[0] % (sizeof s_aVersions / sizeof *s_aVersions)];
    const size_t which = data[1] % Requests().size();
    FUZZ::CReplyPeer peer(version.major, version.minor, version.letter, data, size, 2);
    for (size_t i = 0; i < sizeof s_aObjectTypes; ++i)
        peer.Script().CreateObject(static_cast<uint16_t>(100 + i), s_aObjectTypes[i]);
    peer.Start();
    {
        VCM::TObjectInvokeRef<TEST::CPeerClientProxy> proxy(
            new TEST::CPeerClientProxy(peer.GetPort()));
        if (proxy->Connect())
        {
            VRM::CConnectionImpl* connection = proxy->Impl();
            connection->SetServerVersion(VRM::TPlatform(), version.major, version.minor,
                                         version.letter, 0);
            const TPermissions before(*connection);
            unsigned char result = 1;
            try
            {
                result = Requests()[which](*connection);
            }
            catch (const EBaseException&)
            {
                // A lost connection or a refused reply is reported to the caller.
            }
            // Permissions change only with the server's yes (result 0) to a permission request.
            const bool permissionRequest = which == 9 || which == 10;
            if ((!permissionRequest || result != 0) && !(TPermissions(*connection) == before))
                std::abort();
        }
        proxy->DropConnection();
    }
    peer.Finish();
    return 0;
}
