// isoview-fetch --check run as a program on list files in a temporary folder.

#include <gtest/gtest.h>

#include "schedule/resource_entry.h"
#include "schedule/schedule_event.h"
#include "tests/support/giflib_peer.h"
#include "tests/support/http_file_server.h"
#include "tests/support/server_process.h"
#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"

namespace {

// A loopback port that nothing listens on.
std::string RefusedUrl() {
  return "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/chart.gif";
}

// "http://me:PASSWORD@..." of an "http://..." URL; "http://me@..." without a password.
std::string WithPassword(const std::string& url, const std::string& password) {
  return "http://me" + (password.empty() ? "" : ":" + password) + "@" + url.substr(7);
}

std::string ScheduleLine(const std::string& url) {
  return ScheduleEvent{{"0600", "", "Chart", url, "", "chart.gif"}}.ToLine();
}

std::string ResourceLine(const std::string& url) {
  return ResourceEntry{{"Europe", "Sfc", "GIF", "6h", "Met", "Chart", "n", url}}.ToLine();
}

}  // namespace

// Each list kind gives one line per distinct URL, in the list's order, and the exit
// status says whether any failed.
TEST(CheckSourcesTool, PrintsALinePerSourceAndFailsWhenAnyFailed) {
  THttpFileServer server;
  const std::vector<uint8_t> gif = PlainGiflibGif(1728, 2200);
  server.Serve("/good.gif", std::string(gif.begin(), gif.end()), 200, "image/gif");
  server.Serve("/page.gif", "<html>moved</html>", 200, "text/html");
  const std::string page = server.Url("/page.gif");
  const std::string good = server.Url("/good.gif"), missing = server.Url("/missing.gif");
  const std::string refused = RefusedUrl();
  const std::string titles =
      ResourceEntry{{"Region", "Type", "Scale", "Hours", "Source", "Name", "N", "URL"}}.ToLine();
  const struct {
    std::string name;
    std::string options;
    std::vector<std::string> lines;
    std::vector<std::string> printed;  // a failure's reason is matched by its start
    int status;
  } cases[] = {
      {"schedule.txt",
       "",
       {ScheduleLine(good), ScheduleLine(missing), ScheduleLine(""), ScheduleLine(good),
        ScheduleLine(page), ScheduleLine(refused)},
       {"ok\t200\t" + good + "\t-\timage/gif 1728x2200",
        "failed\t404\t" + missing + "\t-\t404 Not Found",
        "failed\t200\t" + page + "\t-\t200 but not an image: text/html",
        "failed\t-\t" + refused + "\t-\tConnection refused (Error #10061)"},
       1},
      {"resource.txt",
       "",
       {titles, ResourceLine(good)},
       {"ok\t200\t" + good + "\t-\timage/gif"},
       0},
      // Listed with passwords (one written raw, with a '/'), shown without them.
      {"passwords.txt",
       "",
       {ScheduleLine(WithPassword(good, "secret")), ScheduleLine(WithPassword(refused, "se/cret"))},
       {"ok\t200\t" + WithPassword(good, ""), "failed\t-\t" + WithPassword(refused, "")},
       1},
      {"empty.txt", "", {}, {}, 0},
      // The proxy (nobody listens) is for every host but those --noproxy names.
      {"proxied.txt",
       "--proxy " + refused.substr(7, refused.find("/chart") - 7) + " --noproxy 127.0.0.1 ",
       {ScheduleLine(good), ScheduleLine("http://charts.example/chart.gif")},
       {"ok\t200\t" + good, "failed\t-\thttp://charts.example/chart.gif\t-\tConnection refused"},
       1},
  };
  TempDir dir;
  for (const auto& list : cases) {
    SCOPED_TRACE(list.name);
    std::string text;
    for (const std::string& line : list.lines) text += line + "\r\n";
    WriteWholeFile(dir.File(list.name), text);
    const TCommandResult result =
        RunTool("isoview-fetch", list.options + "--check " + dir.File(list.name));
    EXPECT_EQ(result.status, list.status) << result.output;
    std::vector<std::string> printed;
    for (size_t at = 0, end; (end = result.output.find('\n', at)) != std::string::npos;
         at = end + 1)
      printed.push_back(result.output.substr(at, end - at));
    ASSERT_EQ(printed.size(), list.printed.size()) << result.output;
    for (size_t i = 0; i < printed.size(); ++i)
      EXPECT_TRUE(printed[i].starts_with(list.printed[i])) << printed[i];
    EXPECT_EQ(result.output.find("secret"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("se/cret"), std::string::npos) << result.output;
  }
}

TEST(CheckSourcesTool, AListThatCannotBeReadOrAWrongCommandLineExitsWithTwo) {
  TempDir dir;
  WriteWholeFile(dir.File("schedule.txt"), "");
  EXPECT_EQ(RunTool("isoview-fetch", "--check " + dir.File("absent.txt")).status, 2);
  EXPECT_EQ(RunTool("isoview-fetch", "--check " + dir.File("schedule.txt") + " http://a/b").status,
            2);
  EXPECT_EQ(RunTool("isoview-fetch", "--check").status, 2);
}
