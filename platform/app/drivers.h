#pragma once
// Inside the drivers: screen captures for headless runs, through an offscreen GL context.
#include <memory>
#include <string>
#include <vector>

#include "platform/app/app.h"

namespace engine {

class Renderer;
class Window;

// The captures a run still owes, in time order on the driver's clock, and what became of
// each one asked for.
class CaptureQueue {
 public:
  explicit CaptureQueue(std::vector<Capture> captures);
  // Asks `renderer` for every capture due by `now`; the frame it renders next writes them.
  void RequestDue(double now, Renderer& renderer);
  // True while a capture due before `quitAt` is owed: the driver runs one more frame for it
  // instead of quitting, however far a slow frame carried the clock past both times.
  bool HoldsQuit(double quitAt) const { return !pending_.empty() && pending_.front().at < quitAt; }
  bool empty() const { return pending_.empty(); }
  // Every capture not asked for yet is not written, for `why`.
  void FailPending(const std::string& why);
  // One line on the first capture that was not written, and how many more were not; empty
  // when every capture asked for was written.
  std::string FailureLine() const;

 private:
  struct Outcome {
    Capture capture;
    bool settled = false;
    std::string error;
  };
  std::vector<Capture> pending_;
  std::shared_ptr<std::vector<Outcome>> outcomes_ = std::make_shared<std::vector<Outcome>>();
};

// "build.json: at /scenes/N: no scene file at '...'" for each listed scene whose file is missing.
std::vector<std::string> MissingSceneFiles(const BuildScenes& list);
// What a file of the assets folder is, by its place and name: 0 the build list, 1 a scene,
// 2 a prefab, 3 a material, 4 an animation clip or controller, 5 a model, 6 a texture,
// 7 other JSON; -1 a file data does not read (sounds, fonts).
int DataKindOf(const std::string& relativePath);
// An error text's lines, empty ones left out.
std::vector<std::string> Lines(const std::string& text);
// Reads one such file as the game would, building nothing: its errors, a line each.
std::vector<std::string> CheckOneFile(const std::string& relativePath);

class HeadlessCaptures {
 public:
  // Tries for an offscreen GL context when there are captures to take; logs plainly when there is none.
  HeadlessCaptures(Engine& engine, std::vector<Capture> captures);
  ~HeadlessCaptures();
  // Asks for the captures due by `now` (the driver's clock); they are written when the frame has rendered.
  void BeforeFrame(double now);
  bool HoldsQuit(double quitAt) const { return window_ && pending_.HoldsQuit(quitAt); }
  // After the run: the line on captures that were not written, or empty.
  std::string Finish(double endedAt);

 private:
  Engine& engine_;
  CaptureQueue pending_;
  std::unique_ptr<Window> window_;
};

}  // namespace engine
