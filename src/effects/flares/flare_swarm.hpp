// The Lorenz swarm behind the flare scenes: its particles, the Euler step, the view
// transform, the projection of each particle to a scaled flare, and the orbiting eye.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/common/vectors.hpp"

class Surface;
struct AdditiveSprite;

struct SwarmParticle {
  Vector3 position;  // world space; the Lorenz state
  Vector3 view;      // view space, written by toView before anything reads it
};

struct FlareSwarm {
  std::int32_t count = 50;
  std::unique_ptr<SwarmParticle[]> particles;
  Vector3 offset;  // added to every position before the view transform
  float sigma = 14.0f;
  float rho = 24.0f;
  float beta = 1.3333334f;   // the float nearest 4/3
  float dt = 0.0072727273f;  // the float nearest 2/275: one frame pass

  // Obtains `count` particles (zeroed). False when the memory cannot be had; the
  // swarm then has none.
  bool allocate();
  // Every coordinate of every particle, in index order x, y, z, from randomScaled.
  void scatter();
  // One explicit Euler step of the Lorenz system for every particle.
  void step();
  void toView(const ViewCamera& camera);
  // Projects every particle in front of the camera and adds its flare into target;
  // particles too near, behind or too far are skipped.
  void drawFlares(AdditiveSprite& sprite, Surface& target);
};

// (r mod 10 000) / 10 000 x range for the next value r of the C library's rand.
float randomScaled(float range);

// The eye of the frame pass after `seconds` of presentation time: a circle of radius
// about 20.16 in the plane x = -14, one turn every 140 pi seconds.
Vector3 orbitingEye(double seconds);

// The frame pass at a given clock reading; drawFlareFrame reads the clock once and
// calls this. Same refusals and result.
int drawFlareFrameAt(Surface& target, Surface& flarePicture, const std::uint8_t* saturationTable, double seconds);
