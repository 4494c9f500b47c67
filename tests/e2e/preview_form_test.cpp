#include "schedule/preview_form.h"

#include <gtest/gtest.h>
#include <png.h>

#include "gui/application.h"
#include "imaging/bitmap.h"
#include "program/event_log.h"
#include "runtime/text_file.h"
#include "schedule/list_files.h"
#include "schedule/schedule_form.h"
#include "tests/support/giflib_peer.h"
#include "tests/support/http_file_server.h"
#include "tests/support/png_peer.h"
#include "tests/support/pump.h"
#include "tests/support/temp_dir.h"
#include "ui_preview_form.h"
#include "ui_schedule_form.h"

namespace {

std::string Radar() {
  PeerGif gif{20, 10, 4, {}};
  PeerFrame frame;
  frame.Width = 20;
  frame.Height = 10;
  for (int i = 0; i < 200; ++i) frame.Pixels.push_back(i % 4);
  gif.Frames.push_back(frame);
  const std::vector<uint8_t> bytes = WriteGiflibGif(gif);
  return {bytes.begin(), bytes.end()};
}

class PreviewFormTest : public ::testing::Test {
 protected:
  PreviewFormTest() { server_.Serve("/maps/radar.gif", Radar()); }
  ~PreviewFormTest() override { TApplication::Instance().ErrorDisplay().Dismiss(); }

  std::string Label() { return form_.Form().Label1->text().toStdString(); }
  std::string ShownError() { return TApplication::Instance().ErrorDisplay().LatestMessage(); }
  // Fetches the URL and lets the loop run until the fetch is over.
  void Fetch(const std::string& url) {
    form_.FetchAndShow(url);
    ASSERT_TRUE(PumpUntil(MessageLoop::Current(), [this] { return !form_.Busy(); }));
  }
  // Runs the action when the document starts to arrive, in the middle of the download.
  void DuringDownload(std::function<void()> action) {
    form_.HTTP().OnDocBegin = [action](THttpCli*) { action(); };
  }

  TempDir dir_;
  THttpFileServer server_;
  TPreviewForm form_{dir_.Path()};
};

TEST_F(PreviewFormTest, FetchesIntoTheDownloadsFolderAndShowsTheImageAtTheTopLeft) {
  EXPECT_EQ(form_.windowTitle().toStdString(), "Preview");
  EXPECT_EQ(Label(), "Idle");
  std::string during;
  DuringDownload([&] { during = Label(); });
  Fetch(server_.Url("/maps/radar.gif"));
  EXPECT_EQ(during, "Downloading " + dir_.File("downloads/radar.gif") + ".....");
  EXPECT_EQ(Label(), "Done");
  EXPECT_EQ(form_.Picture().Width(), 20);
  EXPECT_EQ(form_.Picture().Height(), 10);
  EXPECT_EQ(form_.Form().Image1->geometry(), QRect(4, 4, 20, 10));
  EXPECT_EQ(ReadWholeFile(dir_.File("downloads/radar.gif")), Radar());
}

TEST_F(PreviewFormTest, UrlIsTakenAsTypedSoATrailingSpaceEndsTheLocalName) {
  Fetch(server_.Url("/maps/radar.gif "));
  EXPECT_TRUE(FileExists(dir_.File("downloads/radar.gif ")));
  EXPECT_EQ(form_.Picture().Width(), 20);  // ".gif " is no image extension: the bytes decide
  EXPECT_EQ(Label(), "Done");
}

TEST_F(PreviewFormTest, ClosingDuringADownloadHidesTheWindowAndTheImageStillComes) {
  DuringDownload([&] { form_.OkButtonClick(); });
  form_.Preview(server_.Url("/maps/radar.gif"));
  ASSERT_TRUE(form_.isVisible());
  ASSERT_TRUE(PumpUntil(MessageLoop::Current(), [this] { return !form_.Busy(); }));
  EXPECT_FALSE(form_.isVisible());
  EXPECT_EQ(Label(), "Done");
  EXPECT_EQ(form_.Picture().Width(), 20);
}

// A second preview while one downloads meets the busy client, as the design's box says;
// the running one goes on.
TEST_F(PreviewFormTest, ASecondPreviewDuringADownloadGetsTheInternetErrorBox) {
  std::vector<std::string> boxes;
  TApplication::Instance().SetMessageHook([&](const std::string& text) { boxes.push_back(text); });
  form_.FetchAndShow(server_.Url("/maps/radar.gif"));
  form_.FetchAndShow(server_.Url("/maps/other.gif"));
  TApplication::Instance().SetMessageHook(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Internet error: ", 0), 0u) << boxes[0];
  ASSERT_TRUE(PumpUntil(MessageLoop::Current(), [this] { return !form_.Busy(); }));
  EXPECT_EQ(form_.Picture().Width(), 20);
}

TEST_F(PreviewFormTest, PngIsShownInItsColoursOverWhite) {
  // Two pixels of grey + alpha: black opaque, black fully clear.
  const std::vector<uint8_t> png =
      WriteLibpngPng({2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {0, 255, 0, 0}, {}, {}, {}});
  server_.Serve("/maps/mask.PNG", std::string(png.begin(), png.end()));
  Fetch(server_.Url("/maps/mask.PNG"));
  EXPECT_EQ(form_.Picture().Width(), 2);
  EXPECT_EQ(form_.Form().Image1->geometry(), QRect(4, 4, 2, 1));
  const QImage shown = form_.Form().Image1->pixmap().toImage();
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(0, 0, 0));
  EXPECT_EQ(shown.pixelColor(1, 0), QColor(255, 255, 255));
}

// A download that is no whole picture says what went wrong in the window's label and in
// the error display, and replaces nothing: not the last good download of its name. The
// previous picture went when the new preview started.
TEST_F(PreviewFormTest, AFailedDownloadSaysWhatWentWrongAndReplacesNothing) {
  Fetch(server_.Url("/maps/radar.gif"));
  // The reader's words for a cut picture are its own.
  for (const auto& [body, error] : std::vector<std::pair<std::string, std::string>>{
           {"", "404 Not Found"}, {Radar().substr(0, Radar().size() / 2), ""}}) {
    TApplication::Instance().ErrorDisplay().Dismiss();
    if (!body.empty()) server_.Serve("/maps/radar.gif", body);
    const std::string url = server_.Url(body.empty() ? "/maps/gone.gif" : "/maps/radar.gif");
    Fetch(url);
    EXPECT_EQ(ShownError().substr(0, url.size() + 2 + error.size()), url + ": " + error);
    EXPECT_GT(ShownError().size(), url.size() + 2);
    EXPECT_EQ(Label(), ShownError().substr(url.size() + 2));
    EXPECT_EQ(form_.Picture().Width(), 0);
    EXPECT_TRUE(form_.Form().Image1->pixmap().isNull());
    EXPECT_EQ(ReadWholeFile(dir_.File("downloads/radar.gif")), Radar());
  }
  server_.Serve("/maps/page.html", "<html></html>", 200, "text/html");
  Fetch(server_.Url("/maps/page.html"));
  EXPECT_EQ(Label(), "No picture the preview shows");
}

// Cancel cuts a download short at any point: nothing is shown, kept or reported as an
// error, and the window is ready for the next preview.
TEST_F(PreviewFormTest, CancelEndsTheDownloadAndTheNextPreviewRuns) {
  EXPECT_FALSE(form_.Form().CancelButton->isEnabled());
  server_.Hold("/maps/held.gif");
  bool endedTold = false;
  form_.FetchAndShow(server_.Url("/maps/held.gif"), [&] { endedTold = true; });
  EXPECT_TRUE(form_.Form().CancelButton->isEnabled());
  form_.Form().CancelButton->click();
  ASSERT_TRUE(PumpUntil(MessageLoop::Current(), [this] { return !form_.Busy(); }));
  server_.Release();
  EXPECT_TRUE(endedTold);
  EXPECT_EQ(Label(), "Cancelled");
  EXPECT_EQ(ShownError(), "");
  EXPECT_FALSE(form_.Form().CancelButton->isEnabled());
  EXPECT_FALSE(FileExists(dir_.File("downloads/held.gif")));
  Fetch(server_.Url("/maps/radar.gif"));
  EXPECT_EQ(Label(), "Done");
  EXPECT_EQ(form_.Picture().Width(), 20);
}

// The log tells what each preview fetched and how it ended, naming the URL without its
// password; an error shown names the URL too.
TEST_F(PreviewFormTest, FetchesAndErrorsAreLoggedWithTheUrlWithoutPassword) {
  const TEventLog log(dir_.File("isoview.log"));
  form_.SetLog(&log);
  server_.Serve("/maps/page.html", "<html></html>", 200, "text/html");
  const std::string port = std::to_string(server_.Port());
  const std::string secret = "http://op:secret@127.0.0.1:" + port;
  const std::string shown = "http://op@127.0.0.1:" + port;
  struct TCase {
    std::string path;
    std::vector<std::string> logged;  // after "UTC Preview: ", in order
    std::string error;                // what the error shown says; empty: none
  };
  const std::vector<TCase> cases{
      {"/maps/radar.gif",
       {"fetching " + shown + "/maps/radar.gif into " + dir_.File("downloads/radar.gif"),
        "downloaded " + shown + "/maps/radar.gif: 200 OK, " + std::to_string(Radar().size()) +
            " bytes",
        "showing " + shown + "/maps/radar.gif, 20 x 10"},
       ""},
      {"/maps/page.html",
       {"downloaded " + shown + "/maps/page.html: 200 OK, 13 bytes",
        shown + "/maps/page.html is no image the preview shows"},
       ""},
      {"/maps/gone.gif",
       {"downloaded " + shown + "/maps/gone.gif: 404 Not Found"},
       shown + "/maps/gone.gif: 404 Not Found"},
  };
  for (const TCase& c : cases) {
    TApplication::Instance().ErrorDisplay().Dismiss();
    Fetch(secret + c.path);
    EXPECT_EQ(ShownError(), c.error) << c.path;
    const std::string written = ReadWholeFile(dir_.File("isoview.log"));
    for (const std::string& line : c.logged)
      EXPECT_NE(written.find("UTC Preview: " + line), std::string::npos) << line << "\n" << written;
  }
  EXPECT_EQ(ReadWholeFile(dir_.File("isoview.log")).find("secret"), std::string::npos);
}

TEST_F(PreviewFormTest, EditorsPreviewButtonsAreDisabledWhileTheDownloadRuns) {
  SaveListFiles(
      dir_.Path(), {ScheduleEvent{{"1200", "n", "Radar", server_.Url("/maps/radar.gif"), "y", ""}}},
      {ResourceEntry{{"Region", "Type", "Scale", "Hours", "Source", "Name", "N", "URL"}}});
  TScheduleForm editor(dir_.Path());
  editor.SetPreviewer(
      [&](const std::string& url, std::function<void()> ended) { form_.Preview(url, ended); });
  editor.show();
  editor.Form().StringGrid1->SetRow(1);
  bool disabledDuring = false;
  DuringDownload([&] {
    disabledDuring = !editor.Form().SchedulePreviewButton->isEnabled() &&
                     !editor.Form().ResourcePreviewButton->isEnabled();
  });
  editor.SchedulePreviewButtonClick();
  ASSERT_TRUE(PumpUntil(MessageLoop::Current(), [this] { return !form_.Busy(); }));
  EXPECT_TRUE(disabledDuring);
  EXPECT_TRUE(editor.Form().SchedulePreviewButton->isEnabled());
  EXPECT_EQ(form_.Picture().Width(), 20);
  EXPECT_TRUE(editor.ReloadGuard());
}

}  // namespace
