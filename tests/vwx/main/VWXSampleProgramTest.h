#pragma once

// The whole program against the sample server a newcomer tries it on, served on 127.0.0.1 by the
// stateful test server: the program's windows installed, the sample built for "alice", and every
// window, node and registered server gone again after each test.

#include "VWXMainStartup.h"

#include "peer/PeerModel.h"
#include "peer/PeerSample.h"
#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"

#include <gtest/gtest.h>

#include <string>

namespace TARNIX::TEST
{

class CSampleProgramTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallProgram(VWX::Services());
        std::string why;
        ASSERT_TRUE(BuildSample(m_oModel, "alice", "secret", m_tSample, why)) << why;
        m_oServer.Start();
    }
    void TearDown() override
    {
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    TSample m_tSample;
};

} // namespace TARNIX::TEST
