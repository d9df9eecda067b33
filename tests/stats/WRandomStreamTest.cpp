#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "stats/WRNG.h"

namespace {

std::vector<double> Draws(int n)
{
    std::vector<double> v;
    for (int k = 0; k < n; ++k) v.push_back(k % 3 == 2 ? Normal01() : Drand());
    return v;
}

}  // namespace

TEST(RandomStream, AScopedStreamIsTheOnlyOneDrawnFrom)
{
    const CWRNG process = GlobalRNG();
    CWRandomStream mine(1, 2, 3, 4);
    std::vector<double> scoped;
    {
        CWStreamScope scope(mine);
        scoped = Draws(50);
        CWRandomStream inner(5, 6, 7, 8);
        {
            CWStreamScope nested(inner);
            Draws(5);
        }
        EXPECT_TRUE(&GlobalRNG() == &mine.generator);  // the outer scope is back
    }
    EXPECT_TRUE(process == GlobalRNG());  // the process's stream was not touched

    // The same numbers on another thread, from a stream constructed alike.
    std::vector<double> threaded;
    std::thread worker([&] {
        CWRandomStream again(1, 2, 3, 4);
        CWStreamScope scope(again);
        threaded = Draws(50);
    });
    worker.join();
    EXPECT_EQ(threaded, scoped);
    EXPECT_TRUE(process == GlobalRNG());
}
