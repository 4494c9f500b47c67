#include "app/main_form.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QCoreApplication>

#include "archive/saved_list.h"
#include "gui/application.h"
#include "gui/stop_signals.h"
#include "runtime/text_file.h"
#include "schedule/schedule_event.h"
#include "tests/support/fake_clock.h"
#include "tests/support/giflib_peer.h"
#include "tests/support/http_file_server.h"
#include "tests/support/pump.h"
#include "tests/support/temp_dir.h"
#include "ui_main_form.h"

namespace {

std::string PeerGifBytes() {
  const std::vector<uint8_t> bytes =
      WriteGiflibGif({2, 2, 2, {PeerFrame{0, 0, 2, 2, false, 0, -1, 0, 0, {0, 1, 1, 0}}}});
  return {bytes.begin(), bytes.end()};
}

class MainFormTest : public ::testing::Test {
 protected:
  MainFormTest() { clock_.Set({2004, 3, 7, 9, 30, 5}); }
  ~MainFormTest() override { TApplication::Instance().ErrorDisplay().Dismiss(); }

  // The tests tick the station's clock themselves.
  std::unique_ptr<TMainForm> MakeForm(TProxyEnvironment proxies = {}) {
    return std::make_unique<TMainForm>(
        TMainFormEnvironment{&clock_, &zone_, dir_.Path(), std::move(proxies), &steady_, 0});
  }
  void Settle(TMainForm& form) {
    ASSERT_TRUE(PumpUntil(MessageLoop::Current(), [&] { return form.Station().Settled(); }));
  }
  std::string Text(QLabel* label) { return label->text().toStdString(); }

  TempDir dir_;
  FakeClock clock_;
  FakeTimeZone zone_{{tzsStandard, 0, 0, 0}};
  FakeSteadyClock steady_;
};

}  // namespace

TEST_F(MainFormTest, ControlsStartWithTheirInitialTexts) {
  auto form = MakeForm();
  Ui::TMainForm& ui = form->Form();
  EXPECT_EQ(form->windowTitle().toStdString(), "Isoview");
  EXPECT_EQ(Text(ui.Status1), "Starting...");
  EXPECT_EQ(Text(ui.Status2), "Idle");
  EXPECT_EQ(Text(ui.Status3), "0");
  EXPECT_EQ(ui.DisablePrinter->text().toStdString(), "Disable printer");
  EXPECT_FALSE(ui.DisablePrinter->isChecked());
  EXPECT_EQ(Text(ui.QueueState), "empty");
  EXPECT_EQ(ui.SourcesTable->rowCount(), 0);
  EXPECT_EQ(ui.Edit1->text().toStdString(), "&Edit schedule...");
  EXPECT_EQ(ui.Printersetup1->text().toStdString(), "&Printer setup...");
  EXPECT_EQ(ui.DefaultJPEGcompression1->text().toStdString(), "Change JPEG save compression...");
  EXPECT_EQ(ui.Exit1->text().toStdString(), "&Exit");
  EXPECT_EQ(ui.About1->text().toStdString(), "&About");
}

TEST_F(MainFormTest, ShowLoadsTheScheduleAndTheClockQueuesTheMinutesEvents) {
  WriteTextFile(dir_.File("schedule.txt"),
                {"0930 n Radar", "", "1000 n Later", "0930 y Again     http://x/y.gif"});
  auto form = MakeForm();
  form->show();
  EXPECT_EQ(form->windowTitle().toStdString(), "Isoview V1.2");
  EXPECT_EQ(form->ProgramFolder(), dir_.Path());
  EXPECT_EQ(Text(form->Form().Status1), "Starting...");  // before the first tick

  form->Station().Tick();
  EXPECT_EQ(Text(form->Form().Status3), "4");
  EXPECT_EQ(Text(form->Form().Status1), "09:30:05");
  // Both lines are there; having no URL to fetch, they failed at once and wait to retry.
  std::vector<std::string> queued = form->QueueLines();
  std::sort(queued.begin(), queued.end());
  EXPECT_EQ(queued, (std::vector<std::string>{"0930 n Radar", "0930 y Again     http://x/y.gif"}));
  EXPECT_EQ(Text(form->Form().QueueState), "2 waiting");

  const std::string log = ReadWholeFile(dir_.File("isoview.log"));
  EXPECT_NE(log.find("UTC Schedule loaded: 4 events"), std::string::npos) << log;
  EXPECT_LT(log.find("UTC Queued: 0930 n Radar\n"),
            log.find("UTC Queued: 0930 y Again http://x/y.gif\n"))
      << log;
}

// A password in a schedule URL, even one written raw with '/' and '@', shows nowhere: not
// in the sources table, the "Queued:" log line, nor as the error display's source of a
// line without a title.
TEST_F(MainFormTest, NoScheduleLineShowsItsPassword) {
  const auto line = [&](const std::string& title, const std::string& chart) {
    return "0930 n " + title + std::string(52 - title.size(), ' ') +
           "http://chart:pa/s@w0rd@127.0.0.1:1/" + chart;
  };
  // Another chart, so that the failing source does not hold the second line back.
  WriteTextFile(dir_.File("schedule.txt"), {line("Radar", "radar.gif"), line("", "wind.gif")});
  auto form = MakeForm();
  form->show();
  form->Station().Tick();
  Settle(*form);  // both fail
  std::string table;
  const QTableWidget& sources = *form->Form().SourcesTable;
  for (int row = 0; row < sources.rowCount(); ++row)
    for (int column = 0; column < sources.columnCount(); ++column)
      table += sources.item(row, column)->text().toStdString() + "|";
  EXPECT_EQ(table.find("pa/s@w0rd"), std::string::npos) << table;
  EXPECT_NE(table.find("http://chart@127.0.0.1:1/wind.gif"), std::string::npos) << table;
  const std::string log = ReadWholeFile(dir_.File("isoview.log"));
  EXPECT_EQ(log.find("pa/s@w0rd"), std::string::npos) << log;
  EXPECT_NE(log.find("UTC Queued: 0930 n Radar http://chart@127.0.0.1:1/radar.gif\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("UTC Error (http://chart@127.0.0.1:1/wind.gif): "), std::string::npos) << log;
}

// A plain HTTP server serves as the proxy: it is asked for the absolute URL.
TEST_F(MainFormTest, TheDownloadsTakeTheirProxyFromTheEnvironmentAndTheStartLogsIt) {
  THttpFileServer proxy;
  proxy.Serve("http://chart.test/x.gif", PeerGifBytes());
  const std::string port = std::to_string(proxy.Port());
  WriteTextFile(
      dir_.File("schedule.txt"),
      {ScheduleEvent{{"0930", "n", "Chart", "http://chart.test/x.gif", "n", "x.bmp"}}.ToLine()});
  auto form =
      MakeForm({{"http_proxy", "http://me:secret@127.0.0.1:" + port}, {"NO_PROXY", ".local"}});
  form->show();
  const std::string log = ReadWholeFile(dir_.File("isoview.log"));
  EXPECT_NE(log.find("UTC Proxy for http: http://me@127.0.0.1:" + port +
                     " (http_proxy), not for hosts in NO_PROXY=.local\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("UTC Proxy for https: none\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;

  form->Station().Tick();
  Settle(*form);
  EXPECT_EQ(proxy.Requests("http://chart.test/x.gif"), 1);
  EXPECT_TRUE(FileExists(dir_.File("x.bmp")));
}

TEST_F(MainFormTest, MissingScheduleKeepsTheCaptionAndShowsTheFileError) {
  auto form = MakeForm();
  form->show();
  EXPECT_EQ(form->windowTitle().toStdString(), "Isoview");
  EXPECT_EQ(TApplication::Instance().ErrorDisplay().LatestMessage(),
            "Cannot open file " + dir_.File("schedule.txt"));
  EXPECT_NE(ReadWholeFile(dir_.File("isoview.log")).find("Error (Start-up): Cannot open file"),
            std::string::npos);
}

// A zone that cannot be told is shown once; the clock keeps asking and shows the time
// again as soon as the zone answers.
TEST_F(MainFormTest, AFailedTimeZoneQueryIsShownOnceAndTheClockGoesOn) {
  WriteTextFile(dir_.File("schedule.txt"), {"0930 a", "0931 b"});
  auto form = MakeForm();
  form->show();
  zone_.Set({tzsInvalid, 0, 0, 0});
  form->Station().Tick();
  EXPECT_EQ(Text(form->Form().Status3), "2");
  EXPECT_EQ(Text(form->Form().Status1), "Starting...");
  EXPECT_EQ(TApplication::Instance().ErrorDisplay().LatestMessage(),
            "Error converting to UTC Time.  Timezone could not be determined.");
  form->Station().Tick();
  zone_.Set({tzsStandard, 0, 0, 0});
  form->Station().Tick();
  EXPECT_EQ(Text(form->Form().Status1), "09:30:05");
  const std::string log = ReadWholeFile(dir_.File("isoview.log"));
  EXPECT_EQ(log.find("Error (Clock)"), log.rfind("Error (Clock)")) << log;
}

TEST_F(MainFormTest, EditingReloadsTheTableAndRequeuesTheCurrentMinute) {
  WriteTextFile(dir_.File("schedule.txt"), {"0930 a"});
  auto form = MakeForm();
  form->show();
  form->Station().Tick();
  WriteTextFile(dir_.File("schedule.txt"), {"0930 a", "0930 b"});
  form->Edit1Click();
  EXPECT_EQ(form->Station().EventTable().Count(), 2);
  form->Station().Tick();
  // The line already queued in this minute is not queued again; the added one is.
  EXPECT_EQ(form->QueueLines(), (std::vector<std::string>{"0930 a", "0930 b"}));
}

// The log tells when and why the program stopped: its window closed, or a signal.
TEST_F(MainFormTest, TheLogGetsAStopLineOnCloseAndOnSigterm) {
  WriteTextFile(dir_.File("schedule.txt"), {"0930 a"});
  auto form = MakeForm();
  form->show();
  form->close();
  bool stopped = false;
  const TStopSignals stopSignals([&](const std::string& signal) {
    form->StopOnSignal(signal);
    stopped = true;
  });
  raise(SIGTERM);
  for (int round = 0; round < 1000 && !stopped; ++round)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_TRUE(stopped);
  const std::string log = ReadWholeFile(dir_.File("isoview.log"));
  EXPECT_NE(log.find("UTC Isoview stopped: the window was closed\n"), std::string::npos) << log;
  EXPECT_NE(log.find("UTC Isoview stopped by SIGTERM\n"), std::string::npos) << log;
}

// Closing the window ends the fetching, so it asks first while an event is still to come;
// No keeps the window and the station running.
TEST_F(MainFormTest, ClosingAsksFirstWhileEventsAreScheduled) {
  struct TCase {
    std::vector<std::string> schedule;
    bool answer;
    std::string asked;  // empty: no question
    bool closed;
  };
  const std::vector<TCase> cases{
      {{}, false, "", true},
      {{"0800 n Early"},
       false,
       "Nothing is fetched while Isoview is closed. Next: tomorrow 08:00 Early.\n\nClose Isoview?",
       false},
      {{"1000 n Later"},
       true,
       "Nothing is fetched while Isoview is closed. Next: 10:00 Later.\n\n"
       "Close Isoview?",
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.asked);
    WriteTextFile(dir_.File("schedule.txt"), c.schedule);
    auto form = MakeForm();
    form->show();
    form->Station().Tick();
    std::string asked;
    TApplication::Instance().SetQuestionHook([&](const std::string& text) {
      asked = text;
      return c.answer;
    });
    form->Form().Exit1->trigger();
    TApplication::Instance().SetQuestionHook(nullptr);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(form->isVisible(), !c.closed);
    const std::string log = ReadWholeFile(dir_.File("isoview.log"));
    EXPECT_EQ(log.find("Isoview stopped") != std::string::npos, c.closed) << log;
    std::remove(dir_.File("isoview.log").c_str());
  }
}

// Minutes the window's clock skipped are queued at the next tick, oldest first, after the
// current minute's lines would be; the log says the clock jumped.
TEST_F(MainFormTest, TheFirstTickAfterAStallQueuesTheSkippedMinutesOldestFirst) {
  WriteTextFile(dir_.File("schedule.txt"),
                {"0933 now", "0932 c", "0930 a", "0931 b", "0932 d", "0934 later"});
  auto form = MakeForm();
  form->show();
  form->Station().Tick();
  ASSERT_EQ(form->QueueLines(), (std::vector<std::string>{"0930 a"}));
  clock_.AdvanceMinutes(3);
  form->Station().Tick();
  EXPECT_EQ(form->QueueLines(),
            (std::vector<std::string>{"0930 a", "0931 b", "0932 c", "0932 d", "0933 now"}));
  const std::string log = ReadWholeFile(dir_.File("isoview.log"));
  EXPECT_NE(log.find("UTC Clock jumped from 09:30 to 09:33: 3 events of 09:31-09:32 queued late\n"),
            std::string::npos)
      << log;
}

// The slow tick prunes the archive at its first run and then once an hour of the window's
// clock; each listed picture here is a day old and the policy keeps less.
TEST_F(MainFormTest, TheSlowTickPrunesTheArchiveOnceAnHour) {
  WriteWholeFile(dir_.File("archive.txt"), "keep-days 1\n");
  const auto saveDayOld = [&](const std::string& name) {
    const std::string path = dir_.File(name);
    WriteWholeFile(path, "a chart");
    const TDateTime saved = IncMinutes(clock_.Now(), -25 * 60);
    const int64_t unixSeconds = (saved.ms - DateTimeFromUnixSeconds(0).ms) / 1000;
    const timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_TRUE(RecordSave(dir_.File("saved.txt"), {saved, path}));
    return path;
  };
  auto form = MakeForm();
  const std::string first = saveDayOld("first.gif");
  form->show();
  form->Station().Tick();
  EXPECT_FALSE(FileExists(first));
  const std::string second = saveDayOld("second.gif");
  clock_.AdvanceMinutes(59);
  form->Station().Tick();
  EXPECT_TRUE(FileExists(second));
  clock_.AdvanceMinutes(1);
  form->Station().Tick();
  EXPECT_FALSE(FileExists(second));
  EXPECT_NE(ReadWholeFile(dir_.File("isoview.log")).find("Archive: deleted " + second),
            std::string::npos);
}
