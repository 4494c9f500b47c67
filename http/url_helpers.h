#pragma once
// Text functions of the HTTP client: cutting a URL into its parts, the prefix and the
// document name of a path, Basic authorization values and the If-Modified-Since date.
// None of them touches the network or raises an error.

#include <string>

#include "runtime/date_time.h"

struct TUrlParts {
  std::string scheme, user, password, host, port;
};

// Cuts url into its parts (an IPv6 literal's host without its brackets). path comes in as the base
// that "./" and "../" URLs are resolved against and goes out as the URL's path (with its query).
void SplitURL(const std::string& url, TUrlParts& parts, std::string& path);

// host as URLs and Host headers write it: an IPv6 address in brackets ("[::1]").
std::string UrlHost(const std::string& host);

// url as written, but without the password of its user part ("http://me@host/x" for
// "http://me:secret@host/x"; no user part at all when only a password was given), so
// that it can be shown and logged. A password written raw may hold '@', '/' and '?': it
// ends at the last '@' of the authority, or of the URL when it holds a '/' or '?'.
std::string UrlWithoutPassword(const std::string& url);

// text with blanks and bytes above 127 percent-encoded ("%20", "%C3"), as servers take a
// request target; everything else, '%' included, as it is.
std::string PercentEncodeUnsafe(const std::string& text);
// Whether text holds a byte below 32 (CR, LF, TAB, NUL, ...) or DEL.
bool HoldsControlCharacter(const std::string& text);

// text with each "%XY" (two hex digits) replaced by the byte it stands for.
std::string PercentDecode(const std::string& text);

// The 1-based position of the last c in text, 0 when there is none.
int RevPos(char c, const std::string& text);
// The path up to its last '/' or ':' before the query, or empty.
std::string PathPrefix(const std::string& path);
// A file name for the document of path; "document.htm" when the path names a folder.
std::string DeriveDocumentName(const std::string& path);
// name with the text after its last '.' replaced by extension (added when it has none).
std::string ReplaceExtension(const std::string& name, const std::string& extension);
// Standard Base64 with '=' padding and no line breaks.
std::string Base64Encode(const std::string& bytes);
// "Mon, 01 Jan 2001 12:00:00" (the caller appends " GMT"); no time-zone conversion.
std::string HttpDate(TDateTime value);
