#pragma once

// The display paths of streams for the merge-rule windows, read once from the repository's
// stream list while a list is produced, so that painting a row never asks the server.

#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"

#include <functional>
#include <map>

namespace TARNIX::VRO
{
class CReposView;
class CStreamEnum;
} // namespace TARNIX::VRO

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

// The online view of the factory's repository; empty when offline or without a factory.
VCM::TObjectInvokeRef<VRO::CReposView> MergeRuleView(CReposNodeFactory* factory);
// Runs the server work under the connection's cancellable progress; false when the user
// cancelled or the work failed (the failure is reported).
bool RunMergeRuleWork(VRM::IConnectionProxyBase* proxy, const wchar_t* text,
                      const std::function<void()>& work);
// A warning box with OK, without caption or key.
void WarnMergeRule(const VCM::CString& text);

class CMergeRuleStreams
{
public:
    // The view's stream list (asked for now); none when the view is null or has none.
    explicit CMergeRuleStreams(VRO::CReposView* view);

    bool HasStreams() const { return m_pStreams != nullptr; }
    VRO::CStreamEnum* GetStreams() const { return m_pStreams; }
    // The parent-walk path of the stream (empty when it is not in the list).
    VCM::CString Path(unsigned int id);
    // The stream's own path when it has one, else the parent-walk path.
    VCM::CString OwnPath(unsigned int id);

private:
    VRO::CStreamEnum* m_pStreams = nullptr; // the view's; not owned
    std::map<unsigned int, VCM::CString> m_oPaths;
    std::map<unsigned int, VCM::CString> m_oOwnPaths;
};

} // namespace TARNIX::VWX
