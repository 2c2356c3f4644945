// The timeline of one scripted run, as a digest: every service call (its time, number and
// registers in and out), every port access (time, port, value, direction) and every piece of
// console text (time, stream, text), and the run's end. The run: the jukebox boots on a small
// disk, lists its folder, plays a track for a few seconds and is halted by its time limit.
// Every build (sanitizers, release, clang) must give the same digest: virtual time depends on
// nothing of the host.
#pragma once

#include <string>

namespace timeline {

// The digest (16 hex digits) of the run with the given font, on drives laid afresh in folder
// from the MP3 clips in clips; the reason in *error and "" when the run could not be made.
std::string Digest(const std::string& font, const std::string& clips, const std::string& folder,
                   std::string* error);

} // namespace timeline
