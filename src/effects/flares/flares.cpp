// The flare scene's entry points: the one swarm of the program, created at start-up,
// and the frame pass that steps it and adds its flares into the work surface.
#include "effects/flares/flares.hpp"

#include <memory>
#include <new>

#include "effects/flares/additive_sprite.hpp"
#include "effects/flares/flare_swarm.hpp"
#include "platform/clock.hpp"
#include "platform/surface.hpp"

namespace {

// Kept from start-up to the end of the process; null until createFlareSwarm has run
// or when its memory could not be had.
std::unique_ptr<FlareSwarm> flareSwarm;

const Vector3 kLookAt{25.0f, 5.6f, -1.695f};
const Vector3 kBaseEye{-14.0f, 14.21f, 14.3f};

}  // namespace

void createFlareSwarm() {
  std::unique_ptr<FlareSwarm> swarm(new (std::nothrow) FlareSwarm);
  if (!swarm || !swarm->allocate()) {
    flareSwarm.reset();
    return;
  }
  swarm->scatter();
  flareSwarm = std::move(swarm);
}

int drawFlareFrameAt(Surface& target, Surface& flarePicture, const std::uint8_t* saturationTable, double seconds) {
  if (!flareSwarm || saturationTable == nullptr || target.lock() == nullptr || flarePicture.lock() == nullptr)
    return 1;
  AdditiveSprite sprite;
  sprite.init(flarePicture, saturationTable);
  ViewCamera camera;
  camera.set(kBaseEye, kLookAt, 0.0f);
  const Vector3 eye = orbitingEye(seconds);
  flareSwarm->step();
  camera.place(eye, kLookAt);
  camera.buildMatrix();
  flareSwarm->toView(camera);
  flareSwarm->drawFlares(sprite, target);
  return 0;
}

int drawFlareFrame(Surface& target, Surface& flarePicture, const std::uint8_t* saturationTable) {
  return drawFlareFrameAt(target, flarePicture, saturationTable, secondsSinceStart());
}
