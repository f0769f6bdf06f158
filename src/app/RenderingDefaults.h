#pragma once

// Sets, before QApplication exists, the environment variables that decide how
// the view's frames are delivered, where the user has not set them: a variable
// that is set, even to nothing, stays as it is.
//
// QT_QPA_UPDATE_IDLE_TIME=0: the view's update requests are handled at once.
// Qt otherwise holds each one back for up to 5 ms, to gather other events
// first, and every packet would reach the screen that much later; FramePacer
// already keeps frames to one a refresh.
void ChooseRenderingDefaults();
