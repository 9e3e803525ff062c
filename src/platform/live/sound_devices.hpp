// The live sound back-end's choice of device: SDL's, or the silent device where SDL
// has none or its driver plays into nothing without keeping time (dummy, disk).
#pragma once

// For tests of SDL's device path on a machine without sound: lets the dummy and disk
// drivers play (false by default). Call before MIDASinit.
void allowUntimedAudioDrivers(bool allowed);
