/*
 * Runs the timer, the random port picker and the microsecond clock against real time. The timer
 * tests count Action signals in a lambda and wait with a condition on that count, so they depend
 * on events being processed while they wait.
 */
#include "platform/timer/timer.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using platform::Timer;
using testsupport::drainEvents;
using testsupport::waitUntil;

TEST(Timer, SingleModeFiresOnceAndTurnsOff)
{
    Timer timer;
    int fired = 0;
    QObject::connect(&timer, &Timer::Action, [&] { ++fired; });
    timer.setPeriod(5);
    timer.setMode(Timer::ModeSingle);
    EXPECT_EQ(fired, 0) << "never inside the call that armed it";
    ASSERT_TRUE(waitUntil([&] { return fired == 1; }));
    EXPECT_EQ(timer.mode(), Timer::ModeOff);
    EXPECT_FALSE(timer.isRunning());
}

TEST(Timer, MultipleModeRepeatsUntilOff)
{
    Timer timer;
    int fired = 0;
    QObject::connect(&timer, &Timer::Action, [&] {
        // The handler switches the timer off from inside its own signal. A fourth firing would
        // break the exact comparison with 3 below.
        if (++fired == 3)
            timer.setMode(Timer::ModeOff);
    });
    timer.setPeriod(1);
    timer.setMode(Timer::ModeMultiple);
    ASSERT_TRUE(waitUntil([&] { return fired == 3; }));
    EXPECT_FALSE(timer.isRunning());
}

// A running single countdown restarted over and over (as an upload's inactivity timer is, once per chunk) fires
// once, never before a whole period after its last restart; a shorter period takes effect at once.
TEST(Timer, RestartingARunningSingleCountdownMovesItsEnd)
{
    Timer timer;
    int fired = 0;
    QElapsedTimer sinceRestart;
    qint64 firedAfter = -1;
    QObject::connect(&timer, &Timer::Action, [&] {
        ++fired;
        firedAfter = sinceRestart.elapsed();
    });
    timer.setPeriod(60);
    timer.setMode(Timer::ModeSingle);
    QElapsedTimer total;
    total.start();
    sinceRestart.start();
    // 240 ms is four whole periods of 60, so a countdown that kept its first end would fire inside
    // this loop.
    while (total.elapsed() < 240) {
        waitUntil([&] { return sinceRestart.elapsed() >= 10; });
        ASSERT_EQ(fired, 0) << "fired " << total.elapsed() << " ms after the first start";
        // The stopwatch starts before the timer does, so the time measured at firing cannot come
        // out shorter than the countdown itself.
        sinceRestart.start();
        // Odd and even milliseconds choose between the two ways of restarting, so both get mixed
        // into one run.
        if (total.elapsed() % 2)
            timer.Reset();
        else
            timer.setMode(Timer::ModeSingle);
    }
    ASSERT_TRUE(waitUntil([&] { return fired == 1; }));
    EXPECT_GE(firedAfter, 60);
    // 80 ms is longer than the period, enough for an unwanted second firing to show.
    drainEvents(80);
    EXPECT_EQ(fired, 1);

    timer.setPeriod(60000);
    timer.setMode(Timer::ModeSingle);
    timer.setPeriod(5);
    // The limit of 5 seconds is far below the minute first set, so this passes only if the running
    // countdown took the new period.
    EXPECT_TRUE(waitUntil([&] { return fired == 2; }, 5000));
}

TEST(Timer, OffModeAndResetOfAStoppedTimerDoNothing)
{
    Timer timer;
    timer.setPeriod(1);
    timer.Reset();
    EXPECT_FALSE(timer.isRunning());
    timer.setMode(Timer::ModeSingle);
    EXPECT_TRUE(timer.isRunning());
    timer.setMode(Timer::ModeOff);
    EXPECT_FALSE(timer.isRunning());
}

TEST(RandomPort, StaysInsideTheRangeAndNeverPicksItsEnd)
{
    for (int i = 0; i < 2000; ++i) {
        const int port = platform::RandomPortInRange(30003, 30100);
        // The upper bound is exclusive: 30100 is never returned and 30099 is the highest port.
        // Equal bounds, as below, give that bound.
        ASSERT_GE(port, 30003);
        ASSERT_LE(port, 30099);
    }
    EXPECT_EQ(platform::RandomPortInRange(5, 5), 5);
}

TEST(Microseconds, AdvancesMonotonically)
{
    const double a = platform::Microseconds();
    ASSERT_TRUE(waitUntil([&] { return platform::Microseconds() > a + 1000; }));
}
