// Feedback entry point (not yet written: it refuses every frame).
#include "effects/feedback/feedback.hpp"

int drawFeedbackFrame(Surface&, Surface&) { return 1; }
