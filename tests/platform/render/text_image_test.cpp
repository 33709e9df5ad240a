// Text layout and the 2D recorder, PNG files, and the null renderer (no GL at all).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/render/render.h"
#include "tests/support/support.h"

using namespace engine;

namespace {

// Checks the CPU side of drawing: text and shapes become vertices and batches in a Draw2D, images
// go through PNG files, and overlays are called by a Renderer, so results are read back from
// records, pixels and logs instead of a screen. The tests build their own canvases and images, but
// the font path is static on Renderer and outlives a test. The missing-font test therefore has to
// put the old path back, or text measured later in the run would come out as zero.
int LinesWith(const LogCapture& log, std::string_view part) {
  int n = 0;
  for (const std::string& t : log.Texts()) n += t.find(part) != std::string::npos;
  return n;
}

TEST(TextTest, LayoutMeasuresLinesAndAlignsThem) {
  const float w1 = Draw2D::MeasureText("H", 20).x;
  const vec2 word = Draw2D::MeasureText("HEMLINE", 20);
  const vec2 twoLines = Draw2D::MeasureText("HEMLINE\nHI", 20);
  ASSERT_GT(w1, 5.0f);
  EXPECT_GT(word.x, 4 * w1);
  EXPECT_FLOAT_EQ(twoLines.x, word.x);  // the widest line
  EXPECT_GT(twoLines.y, 1.8f * word.y);
  EXPECT_NEAR(Draw2D::MeasureText("HEMLINE", 40).x, 2 * word.x, 1e-3f);

  Draw2D canvas(vec2(540, 960));
  const float drawn = canvas.DrawText("A b", vec2(100, 50), 20, Color(1, 1, 1), TextAlignment::Center);
  EXPECT_NEAR(drawn, Draw2D::MeasureText("A b", 20).x, 1e-3f);
  ASSERT_EQ(canvas.batches().size(), 1u);
  EXPECT_NE(canvas.batches()[0].font, nullptr);
  // A glyph is a quad of two triangles, six vertices, so A and b give 12.
  EXPECT_EQ(canvas.vertices().size(), 12u);  // two visible glyphs; the space draws nothing
  float lo = 1e9f, hi = -1e9f;
  for (const auto& v : canvas.vertices()) {
    lo = std::min(lo, v.position.x);
    hi = std::max(hi, v.position.x);
  }
  // The tolerance is loose because glyph quads need not fill the advance width that the centring
  // works with.
  EXPECT_NEAR((lo + hi) * 0.5f, 100.0f, 3.0f);  // centred on the given point
}

TEST(TextTest, Draw2DBatchesByTexture) {
  auto tex = std::make_shared<Texture>(Image(4, 4, Color(1, 0, 0)));
  Draw2D canvas(vec2(100, 100));
  canvas.FillRect({0, 0, 10, 10}, Color(0, 0, 0));
  canvas.FillRect({10, 0, 10, 10}, Color(1, 1, 1));
  canvas.DrawTexture({0, 0, 50, 50}, tex);
  canvas.FillRect({0, 0, 5, 5}, Color(0, 1, 0));
  // The first two fills share a batch of 2 * 6 = 12 vertices. The last fill gets its own batch
  // instead of joining the first, which would draw it underneath the texture.
  ASSERT_EQ(canvas.batches().size(), 3u);
  EXPECT_EQ(canvas.batches()[0].count, 12u);
  EXPECT_EQ(canvas.batches()[1].texture, tex);
  // The fills take vertices 0 to 11, so 12 is the textured quad's first corner and 14 the one
  // diagonally opposite.
  EXPECT_EQ(canvas.vertices()[12].uv, vec2(0, 0));
  EXPECT_EQ(canvas.vertices()[14].uv, vec2(1, 1));
}

TEST(TextTest, AMissingFontIsReportedOnceAndDrawsNothing) {
  const std::string keep = Renderer::FontFile();
  Renderer::SetFontFile("/nonexistent/font.ttf");
  LogCapture log;
  Draw2D canvas(vec2(100, 100));
  EXPECT_EQ(canvas.DrawText("Hi", vec2(0), 20, Color()), 0.0f);
  EXPECT_EQ(Draw2D::MeasureText("Hi", 20), vec2(0));
  EXPECT_TRUE(canvas.vertices().empty());
  // The draw and the measure both fail, yet one line is logged.
  EXPECT_EQ(LinesWith(log, "Font not loaded"), 1);
  Renderer::SetFontFile(keep);
  EXPECT_GT(Draw2D::MeasureText("Hi", 20).x, 0.0f);
}

TEST(ImageTest, PngRoundTripKeepsPixelsAndRowOrder) {
  Image img(3, 2, Color(0, 0, 0));
  img.SetPixel(0, 0, Color::FromBytes(255, 0, 0));    // bottom-left
  img.SetPixel(2, 1, Color::FromBytes(0, 0, 255));    // top-right
  img.SetPixel(1, 1, Color::FromBytes(10, 200, 30, 128));
  const test_support::TempDir dir;
  const std::string path = (dir / "roundtrip.png").string();
  std::string error;
  ASSERT_TRUE(img.SavePng(path, &error)) << error;
  Image back;
  ASSERT_TRUE(Image::LoadPng(path, back, &error)) << error;
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, img.pixels);
}

TEST(ImageTest, BadPathsAreErrorsNotCrashes) {
  Image img(2, 2);
  std::string error;
  EXPECT_FALSE(img.SavePng("/nonexistent/dir/x.png", &error));
  EXPECT_FALSE(error.empty());
  Image back;
  EXPECT_FALSE(Image::LoadPng("/nonexistent/x.png", back, &error));
  EXPECT_NE(error.find("/nonexistent/x.png"), std::string::npos);
  EXPECT_EQ(Texture::Load("/nonexistent/x.png"), nullptr);
  const test_support::TempDir dir;
  // The directory exists and can be written, so it is the default-constructed image itself that is
  // refused.
  EXPECT_FALSE(Image().SavePng((dir / "empty.png").string()));
}

TEST(NullRendererTest, OverlaysRecordInOrder) {
  Engine e;
  Renderer& r = e.System<Renderer>();
  std::vector<int> calls;
  r.AddOverlay([&](Draw2D&) { calls.push_back(2); }, 5);
  const int first = r.AddOverlay([&](Draw2D&) { calls.push_back(1); }, -1);
  r.AddOverlay([&](Draw2D& d) {
    calls.push_back(3);
    d.FillRect({0, 0, 1, 1}, Color());
  }, 5);
  Draw2D canvas(vec2(r.screenSize()));
  r.RecordOverlays(canvas);
  // Lower order values run first, and equal ones keep the order they were added in: -1, then the
  // two at 5.
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(canvas.vertices().size(), 6u);
  r.RemoveOverlay(first);
  calls.clear();
  r.RecordOverlays(canvas);
  EXPECT_EQ(calls, (std::vector<int>{2, 3}));
}

}  // namespace
