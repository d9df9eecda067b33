#include <gtest/gtest.h>

#include "engine/WLoop.h"
#include "support/WException.h"

TEST(IWLoop, DefaultsAndFlag)
{
    IWLoop loop;
    EXPECT_EQ(loop.EmergencyStopRequested(), 0);
    loop.Run();
    loop.SetEmergencyStopFlag(1);
    EXPECT_EQ(loop.EmergencyStopRequested(), 1);
    try {
        loop.CreateNewCrossValidation();
        ADD_FAILURE() << "no exception";
    } catch (const CWException& e) {
        EXPECT_EQ(e.GetMessage(), "IWLoop::CreateNewCrossValidation:Why did you call me???");
    }
}
