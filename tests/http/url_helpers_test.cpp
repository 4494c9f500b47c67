#include "http/url_helpers.h"

#include <gtest/gtest.h>

namespace {

struct TSplit {
  TUrlParts parts;
  std::string path;
};

TSplit Split(const std::string& url, const std::string& base = "") {
  TSplit result;
  result.path = base;
  SplitURL(url, result.parts, result.path);
  return result;
}

void ExpectParts(const TSplit& split, const std::string& scheme, const std::string& user,
                 const std::string& password, const std::string& host, const std::string& port,
                 const std::string& path) {
  EXPECT_EQ(split.parts.scheme, scheme);
  EXPECT_EQ(split.parts.user, user);
  EXPECT_EQ(split.parts.password, password);
  EXPECT_EQ(split.parts.host, host);
  EXPECT_EQ(split.parts.port, port);
  EXPECT_EQ(split.path, path);
}

}  // namespace

TEST(SplitURL, CutsEveryPartOfAFullURL) {
  ExpectParts(Split("http://me:secret@host.example:8080/a/b.gif?x=1"), "http", "me", "secret",
              "host.example", "8080", "/a/b.gif?x=1");
  ExpectParts(Split("ftp+x.y-z://host/p"), "ftp+x.y-z", "", "", "host", "", "/p");
}

TEST(SplitURL, PathAndQueryBoundaries) {
  ExpectParts(Split("host.example/x"), "", "", "", "host.example", "", "/x");
  ExpectParts(Split("http://host"), "http", "", "", "host", "", "");
  ExpectParts(Split("http://host?q=1"), "http", "", "", "host", "", "?q=1");
  ExpectParts(Split("http://host/a?b=/c"), "http", "", "", "host", "", "/a?b=/c");
}

TEST(SplitURL, UserWithoutPasswordAndPasswordWithoutPort) {
  ExpectParts(Split("http://me@host/x"), "http", "me", "", "host", "", "/x");
  // The ':' of the user part is no port separator.
  ExpectParts(Split("http://me:secret@host/x"), "http", "me", "secret", "host", "", "/x");
  ExpectParts(Split("http://host:81/x"), "http", "", "", "host", "81", "/x");
}

TEST(SplitURL, SchemesThatFailTheCheckAndURLsWithoutOne) {
  // Capitals are no scheme; the "http:" rule reads the rest as a path.
  ExpectParts(Split("HTTP://host/x"), "http", "", "", "", "", "/host/x");
  ExpectParts(Split("//host/x"), "http", "", "", "", "", "/host/x");
  ExpectParts(Split("/dir/file.gif"), "http", "", "", "", "", "/dir/file.gif");
  ExpectParts(Split("http:/x"), "http", "", "", "", "", "/x");
  ExpectParts(Split("Http:abc/x"), "http", "", "", "", "", "abc/x");
  ExpectParts(Split("mailto:me@host"), "mailto", "me", "", "host", "", "");
  ExpectParts(Split("http:"), "http", "", "", "", "", "");
  ExpectParts(Split("HTTP:/"), "http", "", "", "", "", "");
}

TEST(SplitURL, AnEmptyURLEmptiesEveryOutputThePathIncluded) {
  TSplit split;
  split.parts = TUrlParts{"s", "u", "p", "h", "1"};
  split.path = "/old/base";
  SplitURL("", split.parts, split.path);
  ExpectParts(split, "", "", "", "", "", "");
}

TEST(SplitURL, RelativeURLsAreResolvedAgainstTheIncomingPath) {
  ExpectParts(Split("./d.gif", "/a/b/c.gif"), "", "", "", "", "", "/a/b/d.gif");
  ExpectParts(Split("./d.gif", "c.gif"), "", "", "", "", "", "/d.gif");
  ExpectParts(Split("../d.gif", "/a/b/c.gif"), "", "", "", "", "", "/a/d.gif");
  ExpectParts(Split("../../d.gif", "/a/b/c/e.gif"), "", "", "", "", "", "/a/d.gif");
  ExpectParts(Split("../../../d.gif", "/a/e.gif"), "", "", "", "", "", "/d.gif");
  ExpectParts(Split("../d.gif", ""), "", "", "", "", "", "/d.gif");
}

TEST(UrlHelpers, RevPosAndPathPrefix) {
  EXPECT_EQ(RevPos('/', "/a/b"), 3);
  EXPECT_EQ(RevPos('x', "/a/b"), 0);
  EXPECT_EQ(PathPrefix("/a/b.gif?x=/y"), "/a/");
  EXPECT_EQ(PathPrefix("b.gif"), "");
  EXPECT_EQ(PathPrefix("http:b.gif"), "http:");
  EXPECT_EQ(PathPrefix(""), "");
}

TEST(UrlHelpers, DocumentNamesAndExtensions) {
  EXPECT_EQ(DeriveDocumentName("/a/b.gif?x=1"), "b.gif");
  EXPECT_EQ(DeriveDocumentName("/dir/"), "document.htm");
  EXPECT_EQ(DeriveDocumentName(""), "document.htm");
  EXPECT_EQ(DeriveDocumentName("?q=/x"), "document.htm");
  EXPECT_EQ(DeriveDocumentName("/" + std::string(300, 'n')), std::string(255, 'n'));
  EXPECT_EQ(ReplaceExtension("index", "htm"), "index.htm");
  EXPECT_EQ(ReplaceExtension("a.b.exe", "htm"), "a.b.htm");
}

TEST(UrlHelpers, Base64OfEveryPaddingLength) {
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("f"), "Zg==");
  EXPECT_EQ(Base64Encode("fo"), "Zm8=");
  EXPECT_EQ(Base64Encode("foo"), "Zm9v");
  EXPECT_EQ(Base64Encode("Aladdin:open sesame"), "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_EQ(Base64Encode(std::string("\xFF\xFE\x00", 3)), "//4A");
}

TEST(UrlHelpers, HttpDateWritesTheValueAsGiven) {
  EXPECT_EQ(HttpDate(EncodeDateTime({2001, 1, 1, 12, 0, 0, 0})), "Mon, 01 Jan 2001 12:00:00");
  EXPECT_EQ(HttpDate(EncodeDateTime({1999, 12, 31, 23, 59, 59, 999})), "Fri, 31 Dec 1999 23:59:59");
  EXPECT_EQ(HttpDate(EncodeDateTime({1900, 1, 1, 0, 0, 0, 0})), "Mon, 01 Jan 1900 00:00:00");
  EXPECT_EQ(HttpDate(EncodeDateTime({1899, 12, 24, 6, 5, 4, 0})), "Sun, 24 Dec 1899 06:05:04");
}

TEST(UrlHelpers, UrlWithoutPasswordKeepsEverythingButThePassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://me:secret@host/x", "http://me@host/x"},
      {"https://me:secret@host:8443/x?y=1#z", "https://me@host:8443/x?y=1#z"},
      {"HTTP://me:secret@host", "HTTP://me@host"},
      {"http://me:@host/", "http://me@host/"},
      // Only a password: no user part is left.
      {"http://:secret@host/", "http://host/"},
      // Escapes are the password's own characters; the last '@' ends the user part.
      {"http://me:s%40cr%65t@host/", "http://me@host/"},
      {"http://me:p@ss@host/", "http://me@host/"},
      {"http://me:pa#ss@host/", "http://me@host/"},
      {"me:secret@host/x", "me@host/x"},
      {"//me:secret@host/x", "//me@host/x"},
      {"http://me@host/x", "http://me@host/x"},
      {"http://host:8080/x", "http://host:8080/x"},
      // An '@' or ':' behind the authority belongs to the path or the query.
      {"http://host/a:b@c", "http://host/a:b@c"},
      {"http://host?u=a:b@c", "http://host?u=a:b@c"},
      {"/dir/a:b@c", "/dir/a:b@c"},
      {"", ""},
      // A raw password may hold '/', '?' and '@': nothing of it is shown.
      {"http://me:se/cr@t@host/x", "http://me@host/x"},
      {"http://me:a?b@host/x", "http://me@host/x"},
      {"http://me:p/w@host/dir/a@2x.gif", "http://me@2x.gif"},  // more is hidden, not less
      // A port, and an '@' in the path behind it.
      {"http://host:8080/chart@2x.gif", "http://host:8080/chart@2x.gif"},
      {"http://[::1]:8080/chart@2x.gif", "http://[::1]:8080/chart@2x.gif"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(UrlWithoutPassword(url), shown) << url;
}

TEST(UrlHelpers, RequestTargetsAreEncodedAndControlCharactersFound) {
  EXPECT_EQ(PercentEncodeUnsafe("/my chart\xC3\xA9.gif?a=%41&b"), "/my%20chart%C3%A9.gif?a=%41&b");
  EXPECT_EQ(PercentEncodeUnsafe("/\x7F\x80\xFF"), "/\x7F%80%FF");
  for (const char* text : {"a\rb", "a\nb", "\t", "a\x7F", "\x1F"})
    EXPECT_TRUE(HoldsControlCharacter(text)) << text;
  EXPECT_TRUE(HoldsControlCharacter(std::string("a\0b", 3)));
  EXPECT_FALSE(HoldsControlCharacter("/my chart\xC3\xA9.gif?x=~!"));
}

TEST(UrlHelpers, PercentDecodeTakesOnlyWholeEscapes) {
  const std::pair<const char*, std::string> cases[] = {
      {"s3cr%65t", "s3cret"}, {"%40%3a%2F", "@:/"}, {"100%", "100%"},
      {"%4", "%4"},           {"%zz1", "%zz1"},     {"%00x", std::string("\0x", 2)},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(PercentDecode(text), decoded) << text;
}
