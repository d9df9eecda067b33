#include <gtest/gtest.h>

#include "engine/WLoop.h"
#include "support/WException.h"
#include "testsupport/Expectations.h"

using namespace testsupport;

TEST(IWLoop, DefaultsAndFlag)
{
    IWLoop loop;
    EXPECT_EQ(loop.EmergencyStopRequested(), 0);
    loop.Run();
    loop.SetEmergencyStopFlag(1);
    EXPECT_EQ(loop.EmergencyStopRequested(), 1);
    ExpectThrows<CWException>([&] { loop.CreateNewCrossValidation(); },
                              "IWLoop::CreateNewCrossValidation:Why did you call me???");
}
