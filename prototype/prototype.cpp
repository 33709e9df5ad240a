/*
 * Passes one registration call on to the audio, vibration and scene loader parts, in that order.
 */
#include "prototype/prototype.h"

#include "prototype/audio/audio_layer.h"
#include "prototype/scene_loader/scene_loader.h"
#include "prototype/vibration/vibration.h"

namespace Prototype {

void RegisterPrototypeTypes() {
  AudioCore::RegisterAudioTypes();
  Vibration::RegisterVibrationTypes();
  RegisterSceneLoaderTypes();
}

}  // namespace Prototype
