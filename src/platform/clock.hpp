// The seconds since start-up that every effect animates by, read once per frame.
//
// The platform layer only hands the reading on: the program sets the source once at
// start-up (the driver sets its calibrated cycle clock), so the effects need neither
// the driver nor a platform back-end, and a test or benchmark can set a source of its
// own.
#pragma once

using ClockSource = double (*)();

// Makes `source` the clock that secondsSinceStart reads; null goes back to none.
void setClockSource(ClockSource source);

// The seconds that the source set last gives now; 0 while none is set.
double secondsSinceStart();
