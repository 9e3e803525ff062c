// The presentation's entry point: start-up, the main loop and shutdown. The program
// and the capture tool both run it; they differ only in the platform back-end they
// link.
#pragma once

#include "driver/scene_table.hpp"

// One of the pictures the presentation loads, in load order (the index is the Picture
// value): its file under the working directory, and whether it is made on the console
// (top-down, no gap) rather than free.
struct PictureFile {
  const char* path;
  bool onConsole;
};

inline constexpr PictureFile kPictureFiles[kPictureCount] = {
    {"data/newmap.tga", true},   {"data/flare.tga", false},   {"data/vemlor.tga", false},
    {"data/tramnesk.tga", true}, {"data/g.tga", false},       {"data/l.tga", false},
    {"data/i.tga", false},       {"data/m.tga", false},       {"data/t.tga", false},
    {"data/a.tga", false},       {"data/x.tga", false},       {"data/tonk.tga", false},
    {"data/tonkvale.tga", false}, {"data/zq.tga", false},     {"data/vindrel.tga", false},
    {"data/murrik.tga", false},  {"data/pessin.tga", false},  {"data/yarth.tga", false},
    {"data/fellum.tga", false},  {"data/cadrip.tga", false},  {"data/lumbo.tga", false},
    {"data/skarrow.tga", false}, {"data/ninquo.tga", false},  {"data/jx.tga", false},
    {"data/wembil.tga", false},  {"data/taf.tga", false},     {"data/orlimet.tga", false},
};

// Runs the whole presentation and returns the process exit code: 0 after a normal
// end, 1 after a failed start-up. A failing sound-library call ends the process
// with exit code 1 without returning.
int runPresentation();
