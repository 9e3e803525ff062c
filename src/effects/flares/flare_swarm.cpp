// The Lorenz swarm: scattering, stepping, viewing and drawing its particles, and the
// eye that circles them.
#include "effects/flares/flare_swarm.hpp"

#include <cmath>
#include <cstdlib>
#include <new>

#include "effects/flares/additive_sprite.hpp"
#include "platform/surface.hpp"

// Particles live in one array that the passes share, and each pass returns at once while allocate
// has not filled it. Positions persist from frame to frame, as step advances them in place from
// where scatter put them. The view copies do not follow by themselves: toView must run after step
// and before drawFlares, which reads only those copies.
bool FlareSwarm::allocate() {
  particles.reset(count > 0 ? new (std::nothrow) SwarmParticle[static_cast<std::size_t>(count)] : nullptr);
  return particles != nullptr;
}

float randomScaled(float range) {
  const int r = std::rand();
  // The remainder is at most 9999, so range itself is not reached: scatter's 2.0 gives coordinates
  // from -1 to about 0.9998.
  return static_cast<float>(r % 10000) / 10000.0f * range;
}

void FlareSwarm::scatter() {
  if (!particles) return;
  for (std::int32_t i = 0; i < count; ++i) {
    Vector3& p = particles[i].position;
    p.x = randomScaled(2.0f) - 1.0f;
    p.y = randomScaled(2.0f) - 1.0f;
    p.z = randomScaled(2.0f) - 1.0f;
  }
}

void FlareSwarm::step() {
  if (!particles) return;
  for (std::int32_t i = 0; i < count; ++i) {
    Vector3& p = particles[i].position;
    // All three derivatives need the old state, so it is copied before p is overwritten.
    const float x = p.x;
    const float y = p.y;
    const float z = p.z;
    const float dx = (y - x) * sigma;
    const float dy = rho * x - y - x * z;
    const float dz = x * y - beta * z;
    p.x = x + dt * dx;
    p.y = y + dt * dy;
    p.z = z + dt * dz;
  }
}

void FlareSwarm::toView(const ViewCamera& camera) {
  if (!particles) return;
  const Matrix4& m = camera.view;
  for (std::int32_t i = 0; i < count; ++i) {
    const Vector3 v = particles[i].position.plus(offset);
    Vector3& out = particles[i].view;
    // Row vector times matrix: row 3 holds the translation.
    out.x = v.x * m.at(0, 0) + v.y * m.at(1, 0) + v.z * m.at(2, 0) + m.at(3, 0);
    out.y = v.x * m.at(0, 1) + v.y * m.at(1, 1) + v.z * m.at(2, 1) + m.at(3, 1);
    out.z = v.x * m.at(0, 2) + v.y * m.at(1, 2) + v.z * m.at(2, 2) + m.at(3, 2);
  }
}

void FlareSwarm::drawFlares(AdditiveSprite& sprite, Surface& target) {
  if (!particles) return;
  const float centreX = static_cast<float>(target.width() >> 1);
  const float centreY = static_cast<float>(target.height() >> 1);
  for (std::int32_t i = 0; i < count; ++i) {
    const Vector3& v = particles[i].view;
    const float z = v.z;
    if (z < 1.0f) continue;
    // Written so that a depth that is not a number fails here too.
    const float scale = 10.0f / z;
    // Keeps depths between about 3.33 and 1000.
    if (!(scale > 0.01f && scale < 3.0f)) continue;
    // At depth 10 the scale is 1 and k is 3.5, so v.x = 4 lands 14 pixels right of centre.
    const float k = 35.0f / z;
    const float sx = centreX + v.x * k;
    const float sy = centreY + v.y * k;
    // The sprite forms its row offset from the row, so the row must be whole.
    sprite.setPosition(sx, std::trunc(sy));
    sprite.setScale(scale).draw(target);
  }
}

Vector3 orbitingEye(double seconds) {
  const Vector3 base{-14.0f, 14.21f, 14.3f};
  const float t = static_cast<float>(seconds / 70.0);
  const float c = static_cast<float>(std::cos(static_cast<double>(t)));
  const float s = static_cast<float>(std::sin(static_cast<double>(t)));
  // Turns base about the x axis; at zero seconds this is base itself.
  return Vector3{base.x, base.z * c - base.y * s, base.z * s + base.y * c};
}
