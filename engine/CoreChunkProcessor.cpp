#include "engine/CoreChunkProcessor.h"

#include "engine/AudioEngine.h"

namespace tovin {

// Defined here rather than with the rest of the engine, so that code supplying its own processor
// links without the whole signal path.
AudioEngine::AudioEngine() : AudioEngine(std::make_unique<CoreChunkProcessor>()) {}

} // namespace tovin
