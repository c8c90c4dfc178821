// The transport's rules for an answer, against a plain HTTP server on
// 127.0.0.1: the final answer whatever its status, the size cap, the stall
// limit, and which failures are a service out of reach and which an answer
// that broke off.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <csignal>
#include <string>
#include <vector>

#include "../../local_server.hpp"
#include "service/http/transport.hpp"
#include "util/interrupt.hpp"

namespace kestrix::service {
namespace {

using testing_support::LocalServer;
using Connection = LocalServer::Connection;

// An answer written whole at once.
LocalServer::Serve answering(std::string answer) {
    return [answer](const Connection& connection, const std::string&) { connection.send(answer); };
}

class Transport : public testing::Test {
protected:
    // A handle as the program configures it, with a stall limit of
    // stall_seconds.
    CurlHandle& handle(long stall_seconds = 1) {
        Settings settings;
        settings.stall_seconds = stall_seconds;
        configure(handle_, settings);
        handle_.set(CURLOPT_NOPROXY, "*");  // whatever the environment says, 127.0.0.1 is asked itself
        return handle_;
    }

    Answer get(const LocalServer& server, std::uint64_t max_body = MAX_ANSWER_BYTES, long stall_seconds = 1) {
        HeaderList headers;
        headers.add("X-Asked: yes");
        return perform(handle(stall_seconds), server.url("/asked"), headers, nullptr, max_body);
    }

    CurlHandle handle_;
};

TEST_F(Transport, TheFinalAnswerIsGivenWhateverItsStatus) {
    const struct {
        const char* what;
        std::string answer;
        long status;
        const char* reason;
        Headers headers;
        const char* body;
    } cases[] = {
        {"a document",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-One: a\r\nx-two:  b c \r\n\r\nhi",
         200,
         "OK",
         {{"Content-Length", "2"}, {"X-One", "a"}, {"x-two", "b c"}},
         "hi"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, "No Content", {}, ""},
        {"no reason", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", 200, "", {{"Content-Length", "0"}}, ""},
        {"a body up to the end",
         "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nto the end",
         200,
         "OK",
         {{"Connection", "close"}},
         "to the end"},
        {"an interim answer first",
         "HTTP/1.1 100 Continue\r\nX-Early: 1\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nlate",
         200,
         "OK",
         {{"Content-Length", "4"}},
         "late"},
        {"not found",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot there",
         404,
         "Not Found",
         {{"Content-Length", "9"}},
         "not there"},
        {"too many",
         "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 120\r\nContent-Length: 0\r\n\r\n",
         429,
         "Too Many Requests",
         {{"Retry-After", "120"}, {"Content-Length", "0"}},
         ""},
        {"a failure",
         "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops",
         500,
         "Internal Server Error",
         {{"Content-Length", "4"}},
         "oops"},
        // A 308 would send a body again; a redirect to plain HTTP would drop TLS.
        {"a 308",
         "HTTP/1.1 308 Permanent Redirect\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n",
         308,
         "Permanent Redirect",
         {{"Location", "/elsewhere"}, {"Content-Length", "0"}},
         ""},
        {"a redirect to plain HTTP",
         "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere\r\nContent-Length: 0\r\n\r\n",
         302,
         "Found",
         {{"Location", "http://127.0.0.1:1/elsewhere"}, {"Content-Length", "0"}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LocalServer server(answering(c.answer));
        const Answer answer = get(server);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.reason, c.reason);
        EXPECT_EQ(answer.headers, c.headers);
        EXPECT_EQ(answer.body, c.body);
        EXPECT_EQ(server.requests().size(), 1U);
    }
}

TEST_F(Transport, ARequestCarriesItsHeadersAndAPostItsBodyOnly) {
    const LocalServer server(answering("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    HeaderList headers;
    headers.add("X-Asked: yes");
    const std::string body = "a=1&b=2";
    perform(handle(), server.url("/form"), headers, &body);
    perform(handle_, server.url("/after"), headers);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_TRUE(requests[0].starts_with("POST /form HTTP/1.1\r\n")) << requests[0];
    EXPECT_NE(requests[0].find("\r\nX-Asked: yes\r\n"), std::string::npos) << requests[0];
    EXPECT_TRUE(requests[0].ends_with("\r\n\r\na=1&b=2")) << requests[0];
    // The same handle asks the next time with a GET and no body.
    EXPECT_TRUE(requests[1].starts_with("GET /after HTTP/1.1\r\n")) << requests[1];
    EXPECT_NE(requests[1].find("\r\nX-Asked: yes\r\n"), std::string::npos) << requests[1];
    EXPECT_TRUE(requests[1].ends_with("\r\n\r\n")) << requests[1];
    EXPECT_EQ(requests[1].find("a=1"), std::string::npos) << requests[1];
}

// The cap holds whether the answer announces its size or not; an announced
// size past it ends the exchange before the body comes (the server here never
// sends it, so the exchange would otherwise stall).
TEST_F(Transport, AnAnswerPastTheCapIsStopped) {
    constexpr std::uint64_t CAP = 1 << 20;
    const std::string cap_body(CAP, 'x');
    const struct {
        const char* what;
        std::string head;
        std::string body;
        bool taken;
    } cases[] = {
        {"announced, one byte past", "Content-Length: " + std::to_string(CAP + 1) + "\r\n", "", false},
        {"unannounced, one byte past", "Connection: close\r\n", cap_body + "x", false},
        {"announced, at the cap", "Content-Length: " + std::to_string(CAP) + "\r\n", cap_body, true},
        {"unannounced, at the cap", "Connection: close\r\n", cap_body, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LocalServer server([&c](const Connection& connection, const std::string&) {
            connection.send("HTTP/1.1 200 OK\r\n" + c.head + "\r\n");
            if (c.body.empty()) connection.pause(5);
            connection.send(c.body);
        });
        if (c.taken) {
            EXPECT_EQ(get(server, CAP).body.size(), CAP);
            continue;
        }
        try {
            get(server, CAP);
            ADD_FAILURE() << "taken";
        } catch (const ExchangeFailure& failure) {
            EXPECT_EQ(std::string(failure.what()), "the answer from " + server.url("/asked") +
                                                       " is larger than 1 MiB; stopped receiving it");
        }
    }
}

// A service that stops sending, before the answer or within it, has the
// exchange end once the stall limit has passed: a failed exchange, not a
// service out of reach. The server closes after 10 s, so a limit other than
// the one set would end in another failure.
TEST_F(Transport, AnAnswerThatStallsOrTricklesEndsAtTheStallLimit) {
    const struct {
        const char* what;
        const char* head;
        int trickled_bytes;
    } cases[] = {
        {"no answer at all", "", 0},
        {"a head and no body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 0},
        {"a body that trickles", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LocalServer server([&c](const Connection& connection, const std::string&) {
            connection.send(c.head);
            for (int i = 0; i < c.trickled_bytes; ++i) {
                connection.send("x");
                connection.pause(0.3);
            }
            connection.pause(10);
        });
        try {
            get(server);
            ADD_FAILURE() << "answered";
        } catch (const ExchangeFailure& failure) {
            const std::string said =
                "the service stopped sending the answer from " + server.url("/asked") + " (";
            EXPECT_TRUE(std::string(failure.what()).starts_with(said)) << failure.what();
        }
    }
}

TEST_F(Transport, AServiceOutOfReachIsAConnectionFailure) {
    int port = 0;
    {
        const LocalServer closed(answering(""));
        port = std::stoi(closed.url("").substr(std::string("http://127.0.0.1:").size()));
    }
    HeaderList headers;
    EXPECT_THROW(perform(handle(), "http://127.0.0.1:" + std::to_string(port) + "/", headers),
                 ConnectionFailure);
}

// Once the request is out, an answer that breaks off is a failed exchange.
TEST_F(Transport, AnAnswerThatBreaksOffIsAFailedExchange) {
    const struct {
        const char* what;
        const char* answer;
    } cases[] = {
        {"closed without an answer", ""},
        {"closed within the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten.."},
        {"closed within a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nshort"},
        {"closed within the head", "HTTP/1.1 200 OK\r\nContent-Le"},
        {"closed after a header line", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n"},
        {"a line that is no HTTP", "SSH-2.0-OpenSSH_9.2\r\n"},
        {"a status line without a code", "HTTP/1.1 OK\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LocalServer server(answering(c.answer));
        EXPECT_THROW(get(server), ExchangeFailure);
    }
}

// A program that the run starts must not inherit the connection.
TEST_F(Transport, TheConnectionIsClosedOnExec) {
    const LocalServer server([](const Connection& connection, const std::string&) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        connection.pause(5);  // kept open, as a service keeps it
    });
    get(server);
    curl_socket_t socket = CURL_SOCKET_BAD;
    ASSERT_EQ(curl_easy_getinfo(handle_.get(), CURLINFO_ACTIVESOCKET, &socket), CURLE_OK);
    ASSERT_NE(socket, CURL_SOCKET_BAD);
    const int flags = ::fcntl(socket, F_GETFD);
    ASSERT_GE(flags, 0);
    EXPECT_TRUE(flags & FD_CLOEXEC);
}

// Ctrl-C ends a request before it is sent, and a transfer under way; a press
// not noticed would leave the exchange to end when the server closes, as a
// failed exchange.
TEST_F(Transport, CtrlCEndsTheRequest) {
    util::install_interrupt_handler();
    const pthread_t asking = ::pthread_self();
    const LocalServer server([asking](const Connection& connection, const std::string&) {
        ::pthread_kill(asking, SIGINT);
        connection.pause(10);
    });
    EXPECT_THROW(get(server, MAX_ANSWER_BYTES, 20), util::KeyboardInterrupt);
    EXPECT_EQ(server.requests().size(), 1U);

    // Pressed before: nothing is sent.
    EXPECT_THROW(get(server), util::KeyboardInterrupt);
    util::clear_interrupt();
    EXPECT_EQ(server.requests().size(), 1U);
}

}  // namespace
}  // namespace kestrix::service
