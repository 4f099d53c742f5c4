// One GET against a scripted loopback server: the request bytes, the reading of the response,
// and the replies that end in an error.
#include <gtest/gtest.h>

#include "tests/net/NetTestSupport.h"
#include "tests/support/ScriptedServer.h"

namespace {

const std::string kDesignedLines =
    "Accept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Folianta)\r\n";

TEST(THttpClientRequest, SendsTheFixedLinesInOrder) {
    struct Row {
        const char* label;
        bool proxy;
        std::function<void(THttpClient&)> setUp;
        std::string address;  // "@" stands for "127.0.0.1:<port>"
        std::string expected;
    } rows[] = {
        {"direct: path only, Host without the port", false, nullptr, "http://@/a/short.shtml",
         "GET /a/short.shtml HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kDesignedLines + "\r\n"},
        {"fragment dropped, query kept", false, nullptr, "http://@/p/doc?x=1&y=2#part",
         "GET /p/doc?x=1&y=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kDesignedLines + "\r\n"},
        {"backslashes sent as slashes", false, nullptr, "http:\\\\@\\a\\b.html",
         "GET /a/b.html HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kDesignedLines + "\r\n"},
        {"proxy: absolute target with the address's port, Host without it, credentials", true,
         nullptr, "http://catalogue.example:8080/short.shtml",
         "GET http://catalogue.example:8080/short.shtml HTTP/1.1\r\nHost: catalogue.example\r\n" +
             kDesignedLines + "Proxy-Authorization: Basic YW5hbmltdXM6a1c0bTh6\r\n\r\n"},
        {"proxy without a user name: no credentials", true,
         [](THttpClient& c) { c.Request.ProxyUsername.clear(); }, "http://site.example/",
         "GET http://site.example/ HTTP/1.1\r\nHost: site.example\r\n" + kDesignedLines + "\r\n"},
        {"direct with proxy credentials set but no proxy server: none sent", false,
         [](THttpClient& c) {
             c.Request.ProxyUsername = kProxyUsername;
             c.Request.ProxyPassword = kProxyPassword;
         },
         "http://@/x", "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kDesignedLines + "\r\n"},
        {"version 1.0", false, [](THttpClient& c) { c.ProtocolVersion = TProtocolVersion::pv1_0; },
         "http://@/x", "GET /x HTTP/1.0\r\nHost: 127.0.0.1\r\n" + kDesignedLines + "\r\n"},
        {"every field, in the fixed order", false,
         [](THttpClient& c) {
             THeaderInfo& r = c.Request;
             r.AcceptCharSet = "cs";
             r.AcceptEncoding = "ae";
             r.AcceptLanguage = "al";
             r.From = "fr";
             r.Referer = "rf";
             r.Connection = "cn";
             r.ContentVersion = "cv";
             r.ContentEncoding = "ce";
             r.ContentLanguage = "cl";
             r.ContentType = "ct";
             r.ContentLength = 99;
             r.ContentRangeStart = 5;
             r.ContentRangeEnd = 9;
             r.Username = "user";
             r.Password = "pw";
             r.ExtraHeaders = {"X-One: 1", "X-Two: 2"};
         },
         "http://@/x",
         "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html, */*\r\nAccept-Charset: "
         "cs\r\nAccept-Encoding: ae\r\nAccept-Language: al\r\nFrom: fr\r\nReferer: "
         "rf\r\nUser-Agent: Mozilla/3.0 (compatible; Folianta)\r\nConnection: "
         "cn\r\nContent-Version: cv\r\nContent-Encoding: ce\r\nContent-Language: "
         "cl\r\nContent-Type: ct\r\nRange: bytes=5-9\r\nAuthorization: Basic "
         "dXNlcjpwdw==\r\nX-One: 1\r\nX-Two: 2\r\n\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ScriptedServer server({{ReadRequest(), Send(Ok("body"))}});
        auto client = MakeClient();
        if (row.proxy) {
            UseProxy(*client, server.Port());
        }
        if (row.setUp) {
            row.setUp(*client);
        }
        std::string address = row.address;
        if (const std::size_t at = address.find('@'); at != std::string::npos) {
            address.replace(at, 1, "127.0.0.1:" + std::to_string(server.Port()));
        }
        EXPECT_EQ(client->FetchBody(address), "body");
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0], row.expected);
        EXPECT_EQ(client->Port, server.Port());
        EXPECT_EQ(client->Host, "127.0.0.1");
    }
}

TEST(THttpClientRequest, HttpsThroughTheProxyAsksForATunnelAndATunnelRefusedIsTheError) {
    ScriptedServer proxy(
        {Answering({Send("HTTP/1.1 407 Proxy Authentication Required\r\n"
                         "Content-Length: 4\r\n\r\nnope")})});
    auto client = MakeClient();
    UseProxy(*client, proxy.Port());
    EXPECT_EQ(ErrorOf([&] { client->FetchBody("HTTPS://site.example:8443/short.shtml"); }),
              "407 Proxy Authentication Required");
    EXPECT_EQ(proxy.Requests(),
              std::vector<std::string>{"CONNECT site.example:8443 HTTP/1.1\r\n"
                                       "Host: site.example:8443\r\n"
                                       "Proxy-Authorization: Basic YW5hbmltdXM6a1c0bTh6\r\n\r\n"});
    EXPECT_FALSE(client->Connected()) << "a refused tunnel is never taken for one";
}

TEST(THttpClientResponse, ReadsBodiesEveryWay) {
    const std::string zeroInside("ab\0cd", 5);
    struct Row {
        const char* label;
        std::vector<TServerStep> reply;
        std::string body;
        bool stillConnected;
    } rows[] = {
        {"content length",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")},
         "hello",
         true},
        {"content length, one byte at a time",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 1, 1)},
         "hello",
         true},
        {"zero byte kept", {Send(Ok(zeroInside))}, zeroInside, true},
        {"content length 0 on a kept-open connection returns at once",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")},
         "",
         true},
        {"chunked",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")},
         "hello",
         true},
        {"chunked, in pieces",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: "
               "chunked\r\n\r\n3\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n",
               4, 1)},
         "abc0123456789",
         true},
        {"chunk size with an extension after a space",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5 ext\r\nhello\r\n0\r\n\r\n")},
         "hello",
         true},
        {"chunk size with a semicolon extension ends the body",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext\r\n\r\n")},
         "",
         true},
        {"length 0 and chunked: chunked wins",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n"
               "2\r\nok\r\n0\r\n\r\n")},
         "ok",
         true},
        {"HTTP/1.0 without length: read to close",
         {Send("HTTP/1.0 200 OK\r\n\r\nall of it"), Close()},
         "all of it",
         false},
        {"HTTP/1.0 with length: closed after it",
         {Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")},
         "ok",
         false},
        {"Connection: close",
         {Send("HTTP/1.1 200 OK\r\nConnection:  Close \r\nContent-Length: 2\r\n\r\nok")},
         "ok",
         false},
        {"bare line feeds", {Send("HTTP/1.1 200 OK\nContent-Length: 2\n\nok")}, "ok", true},
        {"length not a number: read to close",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nabc"), Close()},
         "abc",
         false},
        {"204 has no body", {Send("HTTP/1.1 204 No Content\r\n\r\n")}, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ScriptedServer server({Answering(row.reply)});
        auto client = MakeClient();
        EXPECT_EQ(client->FetchBody(server.Address("/x")), row.body);
        EXPECT_EQ(client->Connected(), row.stillConnected);
    }
}

TEST(THttpClientResponse, SortsHeaderLinesIntoFieldsAndExtraHeaders) {
    ScriptedServer server({{ReadRequest(), Send("HTTP/1.1 200 Fine today\r\n"
                                                "content-type:text/html;\r\n"
                                                "\t charset=windows-1251\r\n"
                                                "Server: one \r\n"
                                                "  two\r\n"
                                                "X-Custom:   a:b\r\n"
                                                "Transfer-Encoding: chunked\r\n"
                                                "Content-Range: bytes 10-19/100\r\n"
                                                "Date: today\r\n"
                                                "Proxy-Authenticate: Basic\r\n"
                                                "no colon here\r\n"
                                                "\r\n"
                                                "0\r\n\r\n")}});
    auto client = MakeClient();
    EXPECT_EQ(client->FetchBody(server.Address("/")), "");
    const TResponseInfo& r = client->Response();
    EXPECT_EQ(client->ResponseCode(), 200);
    EXPECT_EQ(client->ResponseText(), "200 Fine today");
    EXPECT_EQ(r.ContentType, "text/html; charset=windows-1251");
    EXPECT_EQ(r.Server, "one two");
    EXPECT_EQ(r.ContentRangeStart, 10);
    EXPECT_EQ(r.ContentRangeEnd, 19);
    EXPECT_EQ(r.Date, "today");
    EXPECT_EQ(r.ProxyAuthenticate, "Basic");
    EXPECT_EQ(r.ExtraHeaders, (std::vector<std::string>{
                                  "X-Custom: a:b", "Transfer-Encoding: chunked", "no colon here"}));
}

TEST(THttpClientResponse, RaisesRedirectsAndFailuresWithTheStatusText) {
    struct Row {
        const char* label;
        std::string reply;
        const char* message;
        int code;
    } rows[] = {
        {"301 with Location",
         "HTTP/1.1 301 Moved Permanently\r\nLocation: http://elsewhere.example/\r\n"
         "Content-Length: 3\r\n\r\nabc",
         "301 Moved Permanently", 301},
        {"200 with Location", "HTTP/1.1 200 OK\r\nLocation: /other\r\nContent-Length: 0\r\n\r\n",
         "200 OK", 200},
        {"302 without Location", "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n", "302 Found",
         302},
        {"304 without a body, though no length is given", "HTTP/1.1 304 Not Modified\r\n\r\n",
         "304 Not Modified", 304},
        {"404 with a chunked body",
         "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n4\r\ngone\r\n0\r\n\r\n",
         "404 Not Found", 404},
        {"500 without reason", "HTTP/1.1 500\r\nContent-Length: 0\r\n\r\n", "500", 500},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The second exchange on the same connection shows the first response was read whole.
        ScriptedServer server({{ReadRequest(), Send(row.reply), ReadRequest(), Send(Ok("next"))}});
        auto client = MakeClient();
        try {
            client->FetchBody(server.Address("/x"));
            ADD_FAILURE() << "no error";
        } catch (const EProtocolReplyError& error) {
            EXPECT_STREQ(error.what(), row.message);
            EXPECT_EQ(error.ReplyErrorCode(), row.code);
        }
        EXPECT_TRUE(client->Connected());
        EXPECT_EQ(client->FetchBody(server.Address("/x")), "next");
        EXPECT_EQ(server.Accepted(), 1);
        EXPECT_EQ(server.Requests().size(), 2u);
    }
}

TEST(THttpClientResponse, BrokenResponsesFailAndCloseTheConnection) {
    struct Row {
        const char* label;
        std::vector<TServerStep> reply;
        const char* message;
    } rows[] = {
        {"status code not a number",
         {Send("HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n")},
         "'2x0' is not a valid integer value"},
        {"no status code", {Send("garbage\r\n\r\n")}, "'' is not a valid integer value"},
        {"Content-Range not numbers",
         {Send("HTTP/1.1 206 Partial\r\nContent-Range: bytes a-9/10\r\n\r\n")},
         "'a' is not a valid integer value"},
        {"closed before any byte", {Close()}, "Connection Closed Gracefully."},
        {"closed inside the status line",
         {Send("HTTP/1.1 20"), Close()},
         "Connection Closed Gracefully."},
        {"closed inside the header",
         {Send("HTTP/1.1 200 OK\r\nContent-Le"), Close()},
         "Connection Closed Gracefully."},
        {"closed early in a counted body",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Close()},
         "Connection Closed Gracefully."},
        {"closed inside a chunk",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc"), Close()},
         "Connection Closed Gracefully."},
        {"closed before the last chunk",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"), Close()},
         "Connection Closed Gracefully."},
        {"reset inside the body",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Reset()},
         "Socket Error # 10054\r\nConnection reset by peer."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ScriptedServer server({Answering(row.reply)});
        auto client = MakeClient();
        EXPECT_EQ(ErrorOf([&] { client->FetchBody(server.Address("/x")); }), row.message);
        EXPECT_FALSE(client->Connected());
    }
}

// The politeness of a check: validators go out only when held, and a 304 is an answer only to
// them; on one connection, as a check and a fetch by hand would go in a row.
TEST(THttpClientConditional, SendsValidatorsOnlyWhenHeldAndTakes304AsUnchanged) {
    const std::string notModified = "HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n";
    ScriptedServer server(
        {{ReadRequest(),
          Send("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nLast-Modified: Mon, 07 Dec "
               "2026 10:00:00 GMT\r\nContent-Length: 4\r\n\r\npage"),
          ReadRequest(), Send(notModified), ReadRequest(), Send(notModified), ReadRequest(),
          Send("HTTP/1.1 503 Busy\r\nRetry-After: 120\r\nContent-Length: "
               "0\r\n\r\n")}});
    auto client = MakeClient();
    EXPECT_EQ(client->FetchBody(server.Address("/p")), "page");
    const TResponseInfo first = client->Response();
    EXPECT_EQ(first.ETag, "\"v1\"");
    client->Request.IfNoneMatch = first.ETag;
    client->Request.IfModifiedSince = first.LastModified;
    EXPECT_EQ(client->FetchBody(server.Address("/p")), "");
    EXPECT_EQ(client->ResponseCode(), 304);
    client->Request.IfNoneMatch.clear();
    client->Request.IfModifiedSince.clear();
    EXPECT_EQ(ErrorOf([&] { client->FetchBody(server.Address("/p")); }), "304 Not Modified")
        << "unasked for, a 304 has no page";
    EXPECT_EQ(ErrorOf([&] { client->FetchBody(server.Address("/p")); }), "503 Busy");
    EXPECT_EQ(client->Response().RetryAfter, "120");
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], "GET /p HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kDesignedLines + "\r\n");
    EXPECT_EQ(requests[1], "GET /p HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kDesignedLines +
                               "If-None-Match: \"v1\"\r\nIf-Modified-Since: Mon, 07 Dec 2026 "
                               "10:00:00 GMT\r\n\r\n");
}

TEST(RetryAfterSeconds, ReadsSecondsAndTheThreeDateForms) {
    constexpr std::int64_t kNow = 1796637600;  // Mon, 07 Dec 2026 10:00:00 GMT
    constexpr std::int64_t kMax = 86400;
    const struct {
        const char* value;
        std::optional<std::int64_t> seconds;
    } rows[] = {
        {"120", 120},
        {" 0 ", 0},
        {"99999999999999999999999", kMax},
        {"86401", kMax},
        {"-5", std::nullopt},
        {"12s", std::nullopt},
        {"", std::nullopt},
        {"Mon, 07 Dec 2026 10:02:00 GMT", 120},
        {"Monday, 07-Dec-26 10:02:00 GMT", 120},
        {"Mon Dec  7 10:02:00 2026", 120},
        {"Sun, 06 Dec 2026 10:00:00 GMT", 0},
        {"Mon, 07 Dec 2026 10:02:00 GMT trailing", std::nullopt},
        {"Mon, 07 Foo 2026 10:02:00 GMT", std::nullopt},
        {"Mon, 07 Dec 2026 25:02:00 GMT", std::nullopt},
        {"Mon, 07 Dec 2026 10:-2:00 GMT", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(RetryAfterSeconds(row.value, kNow, kMax), row.seconds);
    }
}

}  // namespace
