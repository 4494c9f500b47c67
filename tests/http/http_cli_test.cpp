#include "http/http_cli.h"

#include <gtest/gtest.h>

#include "runtime/exceptions.h"
#include "tests/http/scripted_http_server.h"

namespace {

using TLines = std::vector<std::string>;

constexpr char kAccept[] = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
constexpr char kAgent[] = "User-Agent: Mozilla/3.0 (compatible)";

std::string Text(const TMemoryStream& stream) {
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

std::string ClosedPort() {
  TLoopbackServer gone;
  return gone.Port();
}

// A stream whose every write fails.
class TFullStream : public TMemoryStream {
 public:
  int64_t Write(const void*, int64_t) override { return 0; }
};

class HttpCli : public ::testing::Test {
 protected:
  HttpCli() {
    client.RcvdStream = &body;
    client.OnRequestDone = [this](THttpCli*, THttpRequest rq, uint16_t error) {
      done.push_back({rq, error});
    };
  }
  ~HttpCli() override { MessageLoop::Current().ProcessMessages(); }

  void Get(const std::string& url) {
    client.URL = url;
    client.Get();
  }

  THttpCli client;
  TMemoryStream body;
  std::vector<std::pair<THttpRequest, uint16_t>> done;
};

}  // namespace

TEST_F(HttpCli, ASuccessfulGetSendsFourLinesAndFiresItsEventsInOrder) {
  TScriptedHttpServer server(
      {{HttpReply("200 OK", {"Content-Type: image/gif", "Content-Length: 6"}, "GIF89a")}});
  TLines events;
  auto note = [&](const std::string& name) {
    return [&events, name](THttpCli* sender) {
      events.push_back(name + (name == "StateChange" ? std::to_string(sender->State()) : ""));
    };
  };
  client.OnStateChange = note("StateChange");
  client.OnSessionConnected = note("SessionConnected");
  client.OnRequestHeaderBegin = note("RequestHeaderBegin");
  client.OnRequestHeaderEnd = note("RequestHeaderEnd");
  client.OnHeaderBegin = note("HeaderBegin");
  client.OnHeaderData = note("HeaderData");
  client.OnHeaderEnd = note("HeaderEnd");
  client.OnDocBegin = note("DocBegin");
  client.OnDocEnd = note("DocEnd");
  client.OnBeforeHeaderSend = [&](THttpCli*, const std::string& method, TLines&) {
    events.push_back("BeforeHeaderSend " + method);
  };
  client.OnCommand = [&](THttpCli*, std::string&) { events.push_back("Command"); };
  client.OnDocData = [&](THttpCli*, const char*, int) {
    if (events.back() != "DocData") events.push_back("DocData");
  };
  client.OnRequestDone = [&](THttpCli*, THttpRequest rq, uint16_t error) {
    events.push_back("RequestDone " + std::to_string(rq) + " " + std::to_string(error));
  };

  Get(server.URL("/dir/img.gif"));
  events.push_back("Get returned");

  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests[0], std::string("GET /dir/img.gif HTTP/1.0\r\n") + kAccept + "\r\n" +
                                    kAgent + "\r\nHost: 127.0.0.1:" + server.Port() + "\r\n\r\n");
  const TLines expected = {"StateChange1",
                           "StateChange3",
                           "StateChange4",
                           "StateChange2",
                           "SessionConnected",
                           "StateChange5",
                           "RequestHeaderBegin",
                           "BeforeHeaderSend GET",
                           "Command",
                           "Command",
                           "Command",
                           "Command",
                           "RequestHeaderEnd",
                           "Command",
                           "HeaderBegin",
                           "HeaderData",
                           "HeaderData",
                           "HeaderData",
                           "StateChange6",
                           "HeaderEnd",
                           "DocBegin",
                           "DocData",
                           "DocEnd",
                           "StateChange0",
                           "RequestDone 1 0",
                           "Get returned"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(Text(body), "GIF89a");
  EXPECT_EQ(client.StatusCode(), 200);
  EXPECT_EQ(client.ReasonPhrase(), "OK");
  EXPECT_EQ(client.ContentType(), "image/gif");
  EXPECT_EQ(client.ContentLength(), 6);
  EXPECT_EQ(client.RcvdBytes(), 6);
  EXPECT_EQ(client.DocumentName(), "img.gif");
  EXPECT_EQ(client.HeaderLines(),
            (TLines{"HTTP/1.0 200 OK", "Content-Type: image/gif", "Content-Length: 6"}));
}

TEST_F(HttpCli, UserAndPasswordOfTheURLGiveAnAuthorizationLineBehindHost) {
  TScriptedHttpServer server({{HttpReply("200 OK", {}, "x")}});
  Get("http://me:secret@127.0.0.1:" + server.Port() + "/a.gif");
  // Base64 of "me:secret".
  EXPECT_EQ(server.requests[0], std::string("GET /a.gif HTTP/1.0\r\n") + kAccept + "\r\n" + kAgent +
                                    "\r\nHost: 127.0.0.1:" + server.Port() +
                                    "\r\nAuthorization: Basic bWU6c2VjcmV0\r\n\r\n");
  EXPECT_EQ(client.Username, "");  // the URL's credentials are not the client's
}

TEST_F(HttpCli, TheBodyEndsAtItsContentLengthOrElseAtTheClose) {
  TScriptedHttpServer none({{HttpReply("200 OK", {}, "no length given")}});
  Get(none.URL("/a"));
  EXPECT_EQ(Text(body), "no length given");
  EXPECT_EQ(client.ContentLength(), -1);

  body.Clear();
  TScriptedHttpServer longer({{HttpReply("200 OK", {"Content-Length: 5"}, "0123456789")}});
  Get(longer.URL("/a"));
  EXPECT_EQ(Text(body), "01234");
  EXPECT_EQ(client.ContentLength(), 5);
  EXPECT_EQ(done.size(), 2u);
}

TEST_F(HttpCli, ContentLengthZeroEndsAtTheBlankLineAndTheClientClosesTheConnection) {
  // The server keeps both connections open: only the client can end them.
  TScriptedHttpServer server({{HttpReply("200 OK", {"Content-Length: 0"}, ""), false},
                              {HttpReply("200 OK", {}, "second"), true}});
  Get(server.URL("/empty"));
  EXPECT_EQ(client.StatusCode(), 200);
  EXPECT_EQ(client.RcvdBytes(), 0);
  EXPECT_EQ(done.size(), 1u);
  EXPECT_EQ(client.CtrlSocket().State(), wsClosed);

  Get(server.URL("/full"));
  EXPECT_EQ(Text(body), "second");
  EXPECT_EQ(server.requests.size(), 2u);
  EXPECT_EQ(done.size(), 2u);
}

TEST_F(HttpCli, RedirectsAreFollowedAndOnlyTheFinalDocumentIsStored) {
  TScriptedHttpServer server(
      {{HttpReply("302 Found", {"Location: /new.gif"}, "moved body")},
       {HttpReply("301 Moved", {"Location: other.gif"}, "")},
       {HttpReply("307 Temporary Redirect", {"Location: http://127.0.0.1:{PORT}/abs.gif#frag"},
                  "ignored")},
       {HttpReply("200 OK", {}, "final")}});
  TLines locations;
  client.OnLocationChange = [&](THttpCli* sender) { locations.push_back(sender->Location()); };
  Get(server.URL("/dir/a.gif"));
  ASSERT_EQ(server.requests.size(), 4u);
  EXPECT_EQ(server.requests[1].substr(0, 23), "GET /new.gif HTTP/1.0\r\n");
  EXPECT_EQ(server.requests[2].substr(0, 25), "GET /other.gif HTTP/1.0\r\n");
  EXPECT_EQ(server.requests[3].substr(0, 23), "GET /abs.gif HTTP/1.0\r\n");
  const std::string origin = "http://127.0.0.1:" + server.Port();
  EXPECT_EQ(locations, (TLines{origin + "/new.gif", origin + "/other.gif", origin + "/abs.gif"}));
  EXPECT_EQ(Text(body), "final");
  EXPECT_EQ(client.DocumentName(), "abs.gif");
  EXPECT_EQ(client.StatusCode(), 200);
  EXPECT_EQ(done.size(), 1u);
}

TEST_F(HttpCli, ARedirectLoopEndsAfterTwentyLegs) {
  TScriptedHttpServer server({{HttpReply("302 Found", {"Location: /again"}, "")}});
  Get(server.URL("/again"));
  EXPECT_EQ(server.requests.size(), 1u + THttpCli::kMaxRedirects);
  EXPECT_EQ(client.StatusCode(), 404);
  EXPECT_EQ(client.ReasonPhrase(), "Too many redirections");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].second, 20033);
}

TEST_F(HttpCli, AnErrorReplyStoresOnlyWhatCameWithTheHeaderAndTheClientCloses) {
  // The server would go on sending and never close.
  TScriptedHttpServer server({{HttpReply("404 Not Found", {}, "<p>gone</p>"), false}});
  Get(server.URL("/missing.gif"));
  EXPECT_EQ(client.StatusCode(), 404);
  EXPECT_EQ(client.ReasonPhrase(), "Not Found");
  EXPECT_EQ(Text(body), "<p>gone</p>");
  EXPECT_EQ(client.CtrlSocket().State(), wsClosed);
}

TEST_F(HttpCli, StatusLinesHtmlDocumentsAndLineEnds) {
  TScriptedHttpServer v11({{"HTTP/1.1 203 Partial Info\nContent-Type: Text/HTML\n\nbody"}});
  Get(v11.URL("/a/b.exe"));
  EXPECT_EQ(client.StatusCode(), 203);
  EXPECT_EQ(client.ReasonPhrase(), "Partial Info");
  EXPECT_EQ(client.ContentType(), "text/html");
  EXPECT_EQ(client.DocumentName(), "b.htm");
  EXPECT_EQ(Text(body), "body");

  body.Clear();
  TScriptedHttpServer lower({{"http/1.0 200 OK\r\n\r\nx"}});
  Get(lower.URL("/"));
  EXPECT_EQ(client.StatusCode(), 0);
  EXPECT_EQ(client.DocumentName(), "document.htm");
  EXPECT_EQ(Text(body), "x");

  body.Clear();
  const std::string page = "<HtMl><body>\r\nline two\nline three\r\n</html>";
  TScriptedHttpServer html({{page}});
  Get(html.URL("/page"));
  EXPECT_EQ(client.ContentType(), "text/html");
  EXPECT_EQ(client.DocumentName(), "page");  // renamed only at the end of a header
  EXPECT_EQ(Text(body), page);               // every byte as it came
}

TEST_F(HttpCli, FailuresEndTheRequestWithTheirStatusAndText) {
  const std::string closedPort = ClosedPort();
  Get("http://127.0.0.1:" + closedPort + "/a.gif");
  EXPECT_EQ(client.StatusCode(), 404);
  EXPECT_EQ(client.ReasonPhrase(),
            "Connection refused (Error #10061) connecting to 127.0.0.1:" + closedPort);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done.back().second, 10061);

  Get("http:///nohost.gif");
  EXPECT_EQ(client.StatusCode(), 404);
  EXPECT_EQ(client.ReasonPhrase(), "can't resolve hostname to IP address");
  EXPECT_EQ(done.back().second, 10022);

  EXPECT_EQ(done.size(), 2u);
}

TEST_F(HttpCli, AStalledServerEndsWithinTheTimeOut) {
  client.Timeout = 1;
  TScriptedHttpServer server({{"", false, false}});
  Get(server.URL("/slow.gif"));
  EXPECT_EQ(client.StatusCode(), 404);
  EXPECT_EQ(client.ReasonPhrase(), "Connection timed out (Error #10060)");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done.back().second, 10060);
  EXPECT_EQ(client.State(), hsReady);
}

TEST_F(HttpCli, AHeaderLineTooLongEndsTheRequest) {
  TScriptedHttpServer server({{"HTTP/1.0 200 OK\r\nX-Long: " + std::string(70000, 'a'), false}});
  Get(server.URL("/a.gif"));
  EXPECT_EQ(client.StatusCode(), 404);
  EXPECT_EQ(client.ReasonPhrase(), "HTTP line too long");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].second, 20034);
}

TEST_F(HttpCli, AFailingWriteEndsTheRequestInsteadOfLosingData) {
  TFullStream full;
  client.RcvdStream = &full;
  TScriptedHttpServer server({{HttpReply("200 OK", {}, "data"), false}});
  Get(server.URL("/a.gif"));
  EXPECT_EQ(client.StatusCode(), 404);
  EXPECT_EQ(client.ReasonPhrase(), "Stream write error");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].second, 20035);
}

TEST_F(HttpCli, GetWhileBusyRaisesAndTheRunningRequestGoesOn) {
  TScriptedHttpServer server({{HttpReply("200 OK", {}, "body")}});
  int raised = 0;
  client.OnHeaderData = [&](THttpCli* sender) {
    try {
      sender->Get();
    } catch (const EHttpException& E) {
      EXPECT_EQ(E.Message(), "HTTP component is busy");
      EXPECT_EQ(E.ErrorCode(), 1);
      ++raised;
    }
  };
  Get(server.URL("/a.gif"));
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(Text(body), "body");
  EXPECT_EQ(done.size(), 1u);
}

TEST_F(HttpCli, PostHeadAndTheOptionalHeaderLines) {
  TScriptedHttpServer server({{HttpReply("200 OK",
                                         {"Set-Cookie: id=7", "Content-Range: bytes 100-199/1000",
                                          "Accept-Ranges: bytes", "WWW-Authenticate: Basic x"},
                                         "ok")}});
  TMemoryStream post;
  post.WriteBuffer("a=1&b=2", 7);
  post.Seek(0, soBeginning);
  client.PostStream = &post;
  client.Sender = "me@here";
  client.Reference = "http://ref/";
  client.AcceptLanguage = "en";
  client.NoCache = true;
  client.Cookie = "c=1";
  client.ContentRangeBegin = "5";
  TLines cookies;
  client.OnCookie = [&](THttpCli*, const std::string& data, bool& accept) {
    EXPECT_TRUE(accept);
    cookies.push_back(data);
  };
  client.URL = server.URL("/form");
  client.Post();
  EXPECT_EQ(server.requests[0], "POST /form HTTP/1.0\r\nFrom: me@here\r\n" + std::string(kAccept) +
                                    "\r\nReferer: http://ref/\r\nAccept-Language: en\r\n"
                                    "Content-Type: application/x-www-form-urlencoded\r\n" +
                                    kAgent + "\r\nHost: 127.0.0.1:" + server.Port() +
                                    "\r\nPragma: no-cache\r\n"
                                    "Content-Length: 7\r\nCookie: c=1\r\nRange: bytes=5-\r\n\r\n"
                                    "a=1&b=2");
  EXPECT_EQ(client.SentBytes(), 7);
  EXPECT_EQ(cookies, TLines{"id=7"});
  EXPECT_EQ(client.ContentRangeBegin, "100");
  EXPECT_EQ(client.ContentRangeEnd, "199");
  EXPECT_EQ(client.AcceptRanges(), "bytes");
  EXPECT_EQ(client.AuthChallenges(), TLines{"Basic x"});
  EXPECT_EQ(done.back().first, rqPost);

  client.PostStream = nullptr;
  try {
    client.Post();
    ADD_FAILURE() << "no exception";
  } catch (const EHttpException& E) {
    EXPECT_EQ(E.Message(), "HTTP component has nothing to post");
    EXPECT_EQ(E.ErrorCode(), 2);
  }

  TScriptedHttpServer head({{HttpReply("200 OK", {"Content-Length: 99"}, "")}});
  client.URL = head.URL("/h");
  client.Head();
  EXPECT_EQ(head.requests[0].substr(0, 20), "HEAD /h HTTP/1.0\r\nFr");
  EXPECT_EQ(done.back().first, rqHead);
}

TEST_F(HttpCli, ThroughAProxyTheRequestLineCarriesTheAbsoluteURL) {
  TScriptedHttpServer proxy({{HttpReply("302 Found", {"Location: /moved.gif"}, "")},
                             {HttpReply("200 OK", {}, "via proxy")}});
  client.Proxy = "127.0.0.1";
  client.ProxyPort = proxy.Port();
  client.ProxyUsername = "pu";
  client.ProxyPassword = "pp";
  Get("http://img.example:8080/dir/a.gif");
  ASSERT_EQ(proxy.requests.size(), 2u);
  EXPECT_EQ(proxy.requests[0],
            "GET http://img.example:8080/dir/a.gif HTTP/1.0\r\n" + std::string(kAccept) + "\r\n" +
                kAgent +
                "\r\nHost: img.example:8080\r\nProxy-Authorization: Basic cHU6cHA="
                "\r\n\r\n");
  EXPECT_EQ(proxy.requests[1].substr(0, 49), "GET http://img.example:8080/moved.gif HTTP/1.0\r\nA");
  EXPECT_EQ(Text(body), "via proxy");
}

// Replies that must not pass for a complete document, and requests that never reach a
// server: each ends with its own non-zero Error and a text that says what went wrong.
TEST_F(HttpCli, FailedRequestsEndWithAnErrorAndTheirCause) {
  struct TCase {
    std::string name;
    TScriptedReply reply;
    std::string url;  // empty: the scripted server's
    int32_t status;
    std::string reason;  // empty: any text that names no success
    uint16_t error;
  };
  const std::string body95k(95000, 'b');
  const std::vector<TCase> cases = {
      {"truncated body",
       {HttpReply("200 OK", {"Content-Length: 100000"}, body95k)},
       "",
       200,
       "Transfer closed with 5000 of 100000 bytes missing",
       20030},
      {"length not a number",
       {HttpReply("200 OK", {"Content-Length: 12abc"}, "x")},
       "",
       404,
       "Bad Content-Length in reply",
       20031},
      {"negative length",
       {HttpReply("200 OK", {"Content-Length: -1"}, "x")},
       "",
       404,
       "Bad Content-Length in reply",
       20031},
      {"two lengths",
       {HttpReply("200 OK", {"Content-Length: 5", "Content-Length: 6"}, "12345")},
       "",
       404,
       "Bad Content-Length in reply",
       20031},
      {"empty reply", {""}, "", 404, "Empty reply from server", 20032},
      {"cut status line", {"HTTP/1.0 20"}, "", 404, "Reply ended inside its header", 20041},
      {"port out of range", {""}, "http://127.0.0.1:99999/a", 404, "", 10022},
      {"port not a number", {""}, "http://127.0.0.1:abc/a", 404, "", 10022},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedHttpServer server({c.reply});
    done.clear();
    Get(c.url.empty() ? server.URL("/a.gif") : c.url);
    EXPECT_EQ(client.StatusCode(), c.status);
    if (c.reason.empty())
      EXPECT_EQ(client.ReasonPhrase().find("No Error"), std::string::npos) << client.ReasonPhrase();
    else
      EXPECT_EQ(client.ReasonPhrase(), c.reason);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].second, c.error);
  }
}

TEST_F(HttpCli, RequestLinesAndHostFieldsThatServersAccept) {
  TScriptedHttpServer server({{HttpReply("200 OK", {}, "x")}});
  const std::string authority = "127.0.0.1:" + server.Port();
  const std::pair<std::string, std::string> cases[] = {
      {"http://" + authority + "/a.gif", "GET /a.gif HTTP/1.0"},
      {"HTTP://" + authority + "/b.gif#part", "GET /b.gif HTTP/1.0"},
      {"Http://" + authority + "?x=1", "GET /?x=1 HTTP/1.0"},
      {"http://" + authority + "#top", "GET / HTTP/1.0"},
  };
  for (const auto& [url, requestLine] : cases) {
    SCOPED_TRACE(url);
    server.requests.clear();
    Get(url);
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].substr(0, server.requests[0].find('\r')), requestLine);
    EXPECT_NE(server.requests[0].find("\r\nHost: " + authority + "\r\n"), std::string::npos);
    EXPECT_EQ(client.StatusCode(), 200);
  }
}

// Credentials go to the scheme, host and port that carried them, and nowhere else.
TEST_F(HttpCli, CredentialsStayWithTheirOrigin) {
  TScriptedHttpServer other({{HttpReply("200 OK", {}, "other")}});
  TScriptedHttpServer server({{HttpReply("302 Found", {"Location: /same.gif"}, "")},
                              {HttpReply("302 Found", {"Location: " + other.URL("/b.gif")}, "")},
                              {HttpReply("200 OK", {}, "plain")}});
  const std::string authorization = "Authorization: Basic bWU6czNjcmV0";  // me:s3cret
  Get("http://me:s3cr%65t@127.0.0.1:" + server.Port() + "/a.gif");
  ASSERT_EQ(server.requests.size(), 2u);
  EXPECT_NE(server.requests[0].find(authorization), std::string::npos);
  EXPECT_NE(server.requests[1].find(authorization), std::string::npos);  // same origin
  ASSERT_EQ(other.requests.size(), 1u);
  EXPECT_EQ(other.requests[0].find("Authorization"), std::string::npos);  // another port
  EXPECT_EQ(client.Location(), other.URL("/b.gif"));

  // A later Get of a URL without credentials sends none; one with shows no password.
  Get(server.URL("/c.gif"));
  EXPECT_EQ(server.requests.back().find("Authorization"), std::string::npos);
  EXPECT_EQ(Text(body).substr(Text(body).size() - 5), "plain");

  // The client's own credentials belong to the origin of the URL they are used with.
  client.Username = "me";
  client.Password = "s3cret";
  TScriptedHttpServer leaving({{HttpReply("302 Found", {"Location: " + other.URL("/d")}, "")}});
  Get(leaving.URL("/start"));
  EXPECT_NE(leaving.requests[0].find(authorization), std::string::npos);
  ASSERT_EQ(other.requests.size(), 2u);
  EXPECT_EQ(other.requests[1].find("Authorization"), std::string::npos);
}
