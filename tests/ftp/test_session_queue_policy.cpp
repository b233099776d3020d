// The session queue's policy for one server, driven directly: what a refusal's words say, and a start into a place
// just left at a limit that the server was never seen to take. (The queue's tests against real servers show the
// same decisions end to end.)
#include "ftp/session_queue_policy.h"

#include <climits>
#include <gtest/gtest.h>

namespace qp = ftp::queuepolicy;
using namespace std::chrono_literals;

// Each server's own words for its limits and its refused log-ons, and words that say neither.
TEST(SessionQueuePolicy, AReplyIsReadByItsWords)
{
    const struct
    {
        const char* reply;
        qp::Says says;
    } cases[] = {
        {"530 Sorry, the maximum number of clients (1) from your host are already connected.", qp::Says::ServerFull},
        {"530 Sorry, the maximum number of allowed clients (2) are already connected.", qp::Says::ServerFull},
        {"530 Sorry, the maximum number of hosts (1) for this user are already connected.", qp::Says::UserFull},
        {"530 Sorry, the maximum number of clients (1) for this user are already connected.", qp::Says::UserFull},
        {"421 There are too many connections from your internet address.", qp::Says::ServerFull},
        {"421 Too many connections (1) from this IP", qp::Says::ServerFull},
        {"530 Server overloaded, TRY AGAIN LATER", qp::Says::ServerFull},
        {"530 Login incorrect.", qp::Says::LogOnRefused},
        {"530 Login authentication failed", qp::Says::LogOnRefused},
        {"530 Permission denied.", qp::Says::LogOnRefused},
        {"530 User unknown", qp::Says::LogOnRefused},
        // A refusal that also says the server is full is the server's limit.
        {"530 Login failed: too many users, try later", qp::Says::ServerFull},
        {"530 Not logged in.", qp::Says::Nothing},
        {"530", qp::Says::Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(qp::SaysOf(QString::fromLatin1(c.reply)), c.says);
    }
}

// Fault: a limit learned above the server's own, from tries that were refused themselves (a refused try still
// counted as running at the start of those beside it), was kept by the places that refusals into places just left
// leave: every start after an end took such a place, was refused in turn and doubled the gap, and a pass at a
// one-place server went at one upload a second. A start into a place just left is a place freed late only when as
// many sessions as the limit were seen logged on there at once; otherwise its refusal is the limit, which it lowers.
TEST(SessionQueuePolicy, APlaceJustLeftAtALimitNeverSeenTakenIsNoPlaceFreedLate)
{
    for (const bool seenTaken : {false, true}) {
        SCOPED_TRACE(seenTaken);
        qp::Server server;
        qp::Account account;
        account.key = QStringLiteral("a");
        const qp::Clock::time_point t0 = qp::Clock::now();
        // One session logs on; two more start beside it; the second of those is refused with 2 others running.
        const qp::TryStart first = qp::StartTry(server, account, t0);
        qp::OnLoggedOn(server, account, first, t0 + 1ms);
        const qp::TryStart second = qp::StartTry(server, account, t0 + 2ms);
        qp::RefusedTry third;
        third.start = qp::StartTry(server, account, t0 + 2ms);
        if (seenTaken)
            qp::OnLoggedOn(server, account, second, t0 + 3ms);
        qp::OnStopped(server, account, false);
        ASSERT_EQ(qp::CauseOf(server, account, third), qp::Cause::OwnSessionsFill);
        qp::OnOwnSessionsFill(server, account, third, t0 + 4ms);
        ASSERT_EQ(server.limit, 2);
        // The first ends; a start 2 ms later takes the only place free by the limit, and is refused.
        qp::OnStopped(server, account, true);
        qp::OnEnd(server, t0 + 10ms);
        qp::RefusedTry next;
        next.start = qp::StartTry(server, account, t0 + 12ms);
        qp::OnStopped(server, account, false);

        const qp::Cause cause = qp::CauseOf(server, account, next);
        if (seenTaken) {
            EXPECT_TRUE(next.start.intoPlaceJustLeft);
            EXPECT_EQ(cause, qp::Cause::PlaceFreedLate);
            qp::OnPlaceFreedLate(server, next, t0 + 13ms);
            EXPECT_EQ(server.limit, 2);
        } else {
            EXPECT_FALSE(next.start.intoPlaceJustLeft);
            EXPECT_EQ(cause, qp::Cause::OwnSessionsFill);
            qp::OnOwnSessionsFill(server, account, next, t0 + 13ms);
            EXPECT_EQ(server.limit, 1);
            EXPECT_EQ(server.gap, qp::Clock::duration::zero());
        }
    }
}
