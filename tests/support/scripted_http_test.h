#pragma once
// The fixture of the HTTP client's tests: a client whose every event is recorded, against a scripted server on
// 127.0.0.1 started by the test.
#include "support/http_recorder.h"
#include "support/scripted_http_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace testsupport {

class ScriptedHttpTest : public ::testing::Test
{
protected:
    ScriptedHttpServer server;
    CountingHTTP http;
    HttpRecorder rec{http};

    // Asks for `path` and waits for the request's end.
    void getAndWait(const QString& path = QStringLiteral("/page.txt"))
    {
        http.Get(server.url(path));
        ASSERT_TRUE(waitUntil([&] { return rec.ended(); }, 10000)) << log().toStdString();
    }
    // Plays `reply` for one request, recorded afresh, and waits for the request's end.
    void play(const HttpReply& reply)
    {
        server.replies.push_back(reply);
        rec.log.clear();
        rec.page.clear();
        rec.pages.clear();
        getAndWait();
    }
    QString log() const { return rec.log.join(QLatin1Char('|')); }
};

} // namespace testsupport
