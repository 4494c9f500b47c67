#include "schedule/source_check_form.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QPushButton>
#include <functional>

#include "gui/application.h"
#include "runtime/text_file.h"
#include "schedule/list_files.h"
#include "schedule/schedule_form.h"
#include "tests/support/giflib_peer.h"
#include "tests/support/http_file_server.h"
#include "tests/support/pump.h"
#include "tests/support/temp_dir.h"
#include "ui_schedule_form.h"
#include "ui_source_check_form.h"

namespace {

using Lines = std::vector<std::string>;

// A loopback port whose connections the kernel completes and nobody ever answers: a check
// of it runs until it is stopped.
class TSilentServer {
 public:
  TSilentServer() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::listen(socket_, 4), 0);
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~TSilentServer() { ::close(socket_); }
  TSilentServer(const TSilentServer&) = delete;
  TSilentServer& operator=(const TSilentServer&) = delete;
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  int socket_;
  int port_ = 0;
};

enum TColumn { cUrl, cStatus, cType, cLength, cLastModified, cFinalUrl, cUseNewUrl };
constexpr const char* kLastModified = "Tue, 08 Dec 2026 06:00:00 GMT";
constexpr const char* kRadar = "image/gif 640x480";

// A chart of that size, as giflib writes it, and the length of its file.
std::string Gif(int width, int height) {
  const std::vector<uint8_t> bytes = PlainGiflibGif(width, height);
  return std::string(bytes.begin(), bytes.end());
}
std::string Size(int width, int height) {
  return std::to_string(Gif(width, height).size());
}

class SourceCheckFormTest : public ::testing::Test {
 protected:
  SourceCheckFormTest() {
    server_.Serve("/charts/surface.gif", Gif(1728, 2200), 200, "image/gif");
    server_.AddHeader("/charts/surface.gif", std::string("Last-Modified: ") + kLastModified);
    server_.Redirect("/old/radar.gif", server_.Url("/charts/radar.gif"));
    server_.Serve("/charts/radar.gif", Gif(640, 480), 200, "image/gif");
    // Only the permanent hops from the start make a new URL: a temporary one may be a
    // mirror of the day, and a URL redirected temporarily has not moved.
    server_.Redirect("/chain/then-temporary.gif", Url("/chain/hop.gif"), 301);
    server_.Redirect("/chain/hop.gif", Url("/charts/radar.gif"), 302);
    server_.Redirect("/chain/temporary-first.gif", Url("/old/radar.gif"), 302);
  }
  ~SourceCheckFormTest() override { TApplication::Instance().ErrorDisplay().Dismiss(); }

  // Opens the editor on lists with these URLs: resources above, the schedule below.
  void Open(const Lines& resources, const Lines& schedule) {
    std::vector<ResourceEntry> entries{
        {{"Region", "Type", "Scale", "Hours", "Source", "Name", "N", "URL"}}};
    for (const std::string& url : resources)
      entries.push_back({{"Europe", "Chart", "", "", "", "Chart", "n", url}});
    std::vector<ScheduleEvent> events;
    for (const std::string& url : schedule)
      events.push_back({{"0600", "n", "Chart", url, "n", ""}});
    SaveListFiles(dir_.Path(), events, entries);
    form_.show();
  }
  std::string Url(const std::string& path) const { return server_.Url(path); }
  TSourceCheckForm& Check() { return form_.SourceCheckForm(); }
  std::string Cell(int row, int column) {
    const QTableWidgetItem* item = Check().Form().ResultGrid->item(row, column);
    return item ? item->text().toStdString() : "";
  }
  QPushButton* UseNewUrlButton(int row) {
    return qobject_cast<QPushButton*>(Check().Form().ResultGrid->cellWidget(row, cUseNewUrl));
  }
  std::string ShownError() { return TApplication::Instance().ErrorDisplay().LatestMessage(); }
  std::string Progress() { return Check().Form().ProgressLabel->text().toStdString(); }
  void RunCheck() {
    form_.Form().CheckSourcesButton->click();
    ASSERT_TRUE(PumpUntil(MessageLoop::Current(), [this] { return !Check().Running(); }));
  }
  Lines UrlColumn(TStringGrid& grid, int column) {
    Lines urls;
    for (int row = 1; row < grid.RowCount(); ++row) urls.push_back(grid.Cells(column, row));
    return urls;
  }

  TempDir dir_;
  THttpFileServer server_;
  TScheduleForm form_{dir_.Path()};
};

}  // namespace

TEST_F(SourceCheckFormTest, ListsEachUrlOfBothGridsOnceWithWhatItsServerAnswered) {
  Open({Url("/charts/surface.gif"), Url("/charts/gone.gif"), Url("/old/radar.gif"),
        Url("/chain/then-temporary.gif")},
       {Url("/old/radar.gif"), "", Url("/charts/surface.gif"), Url("/chain/temporary-first.gif")});
  form_.Form().CheckSourcesButton->click();
  // Started, not finished: the click returns at once and the window is not modal.
  EXPECT_TRUE(Check().isVisible());
  EXPECT_FALSE(Check().isModal());
  EXPECT_TRUE(Check().Running());
  EXPECT_EQ(Progress(), "0 of 5");
  ASSERT_TRUE(PumpUntil(MessageLoop::Current(), [this] { return !Check().Running(); }));

  struct TRow {
    std::string url, status, type, length, lastModified, finalUrl;
    std::string newUrl;  // what "Use the new URL" writes; empty: not offered
  };
  const std::string radar = Url("/charts/radar.gif");
  const std::vector<TRow> rows{
      {Url("/charts/surface.gif"), "200 OK", "image/gif 1728x2200", Size(1728, 2200), kLastModified,
       "", ""},
      {Url("/charts/gone.gif"), "404 Not Found", "text/html", "35", "", "", ""},
      {Url("/old/radar.gif"), "200 OK", kRadar, Size(640, 480), "", radar, radar},
      {Url("/chain/then-temporary.gif"), "200 OK", kRadar, Size(640, 480), "", radar,
       Url("/chain/hop.gif")},
      {Url("/chain/temporary-first.gif"), "200 OK", kRadar, Size(640, 480), "", radar, ""},
  };
  ASSERT_EQ(Check().Form().ResultGrid->rowCount(), 5);
  for (int row = 0; row < 5; ++row) {
    const TRow& r = rows[row];
    SCOPED_TRACE(r.url);
    EXPECT_EQ(Cell(row, cUrl), r.url);
    EXPECT_EQ(Cell(row, cStatus), r.status);
    EXPECT_EQ(Cell(row, cType), r.type);
    EXPECT_EQ(Cell(row, cLength), r.length);
    EXPECT_EQ(Cell(row, cLastModified), r.lastModified);
    EXPECT_EQ(Cell(row, cFinalUrl), r.finalUrl);
    QPushButton* button = UseNewUrlButton(row);
    ASSERT_EQ(button != nullptr, !r.newUrl.empty());
    if (!button) continue;
    EXPECT_EQ(button->toolTip().toStdString(), r.newUrl);
    EXPECT_EQ(button->text().toStdString(), "Use the new URL");
  }
  EXPECT_EQ(Progress(), "5 of 5 checked, 1 failed");
  EXPECT_FALSE(Check().Form().CancelButton->isEnabled());
}

// An edit like any other: the files change only with "Exit and save changes". A URL with
// a password keeps its rows: the new URL would lose the password.
TEST_F(SourceCheckFormTest, UseTheNewUrlRewritesEveryRowOfBothGridsThatHadTheOldOne) {
  struct TCase {
    std::string oldUrl;
    std::string button;  // afterwards
    bool rewritten;
  };
  const std::string withPassword =
      "http://me:secret@127.0.0.1:" + std::to_string(server_.Port()) + "/old/radar.gif";
  const std::vector<TCase> cases{{Url("/old/radar.gif"), "2 rows changed", true},
                                 {withPassword, "Use the new URL", false}};
  const std::string moved = Url("/charts/radar.gif");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.oldUrl);
    Open({c.oldUrl, Url("/charts/surface.gif")}, {Url("/charts/surface.gif"), c.oldUrl});
    const std::string savedSchedule = ReadWholeFile(dir_.File("schedule.txt"));
    const std::string savedResources = ReadWholeFile(dir_.File("resource.txt"));
    RunCheck();
    ASSERT_NE(UseNewUrlButton(0), nullptr);
    UseNewUrlButton(0)->click();

    const std::string now = c.rewritten ? moved : c.oldUrl;
    EXPECT_EQ(UrlColumn(*form_.Form().SourceGrid, rcURL), (Lines{now, Url("/charts/surface.gif")}));
    EXPECT_EQ(UrlColumn(*form_.Form().StringGrid1, sfURL),
              (Lines{Url("/charts/surface.gif"), now}));
    EXPECT_EQ(UseNewUrlButton(0)->text().toStdString(), c.button);
    EXPECT_EQ(UseNewUrlButton(0)->isEnabled(), !c.rewritten);
    EXPECT_EQ(ShownError().empty(), c.rewritten);
    EXPECT_EQ(ReadWholeFile(dir_.File("schedule.txt")), savedSchedule);
    EXPECT_EQ(ReadWholeFile(dir_.File("resource.txt")), savedResources);
    form_.Form().ExitSaveButton->click();
    EXPECT_EQ(LoadScheduleFile(dir_.File("schedule.txt"))[1].fields[sfURL], now);
    EXPECT_EQ(LoadResourceFile(dir_.File("resource.txt"))[1].fields[rcURL], now);
    TApplication::Instance().ErrorDisplay().Dismiss();
  }
}

// A check that never ends by itself: the editor takes edits meanwhile, and stopping it
// marks what was not finished.
TEST_F(SourceCheckFormTest, StoppingARunningCheckCancelsTheRowsNotFinished) {
  struct TCase {
    const char* how;
    std::function<void()> stop;
    bool windowStaysOpen;
  };
  const std::vector<TCase> cases{
      {"Cancel", [this] { Check().Form().CancelButton->click(); }, true},
      {"the editor's exit", [this] { form_.Form().CloseNoSaveButton->click(); }, false},
  };
  const TSilentServer silent;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.how);
    Open({Url("/charts/surface.gif"), silent.Url("/slow.gif")}, {silent.Url("/slow.gif")});
    form_.Form().CheckSourcesButton->click();
    ASSERT_TRUE(PumpUntil(MessageLoop::Current(), [this] { return !Cell(0, cStatus).empty(); }));
    EXPECT_TRUE(Check().Running());
    EXPECT_EQ(Progress(), "1 of 2");
    form_.Form().StringGrid1->SetRow(1);
    form_.Form().ScheduleInsertRowAfter->click();
    EXPECT_EQ(form_.Form().StringGrid1->RowCount(), 3);

    c.stop();
    EXPECT_FALSE(Check().Running());
    EXPECT_EQ(Cell(0, cStatus), "200 OK");
    EXPECT_EQ(Cell(1, cStatus), "Cancelled");
    EXPECT_EQ(Progress(), "1 of 2 checked, 0 failed, the others cancelled");
    EXPECT_FALSE(Check().Form().CancelButton->isEnabled());
    EXPECT_EQ(Check().isVisible(), c.windowStaysOpen);
    form_.Form().CloseNoSaveButton->click();
  }
}

// A long status is read whole, not cut in its middle; an endless one stops widening.
TEST_F(SourceCheckFormTest, TheStatusColumnWidensToItsTexts) {
  server_.Serve("/maintenance.gif", "<html>back soon</html>", 200,
                "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  server_.Serve("/endless.gif", "<html></html>", 200, std::string(500, 'x'));
  const std::vector<std::pair<std::string, bool>> cases{{"/maintenance.gif", true},
                                                        {"/endless.gif", false}};
  for (const auto& [path, whole] : cases) {
    SCOPED_TRACE(path);
    Open({Url("/charts/surface.gif"), Url(path)}, {});
    RunCheck();
    const QTableWidget& grid = *Check().Form().ResultGrid;
    const int needed = static_cast<const QAbstractItemView&>(grid).sizeHintForColumn(cStatus);
    EXPECT_EQ(Cell(1, cStatus).rfind("200 but not an image: ", 0), 0u) << Cell(1, cStatus);
    EXPECT_EQ(grid.columnWidth(cStatus) >= needed, whole)
        << grid.columnWidth(cStatus) << " for " << needed;
    EXPECT_LE(grid.columnWidth(cStatus), 640);
    form_.Form().CloseNoSaveButton->click();
  }
}
