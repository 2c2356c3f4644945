// qarvo_timeline: the digest of a scripted run's timeline (Timeline.h), and with an expected
// digest's file whether this build gives it.
//   qarvo_timeline [--font FILE] [--clips DIR] [--folder DIR] [--expect FILE]
// Exit status 0 when the digest is the one expected (or none is), 1 when it differs, 2 when the
// run could not be made.
#include "Timeline.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    std::string font = QARVO_BINARY_DIR "/fntd170.fnt";
    std::string clips = QARVO_SOURCE_DIR "/tests/fixtures/mp3";
    std::string folder = QARVO_BINARY_DIR "/timeline-run";
    std::string expect;
    CLI::App app{"The digest of a scripted run's virtual timeline"};
    app.add_option("--font", font, "the LCD font");
    app.add_option("--clips", clips, "folder of the MP3 clips the disk is laid from");
    app.add_option("--folder", folder, "work folder for the drives (laid afresh)");
    app.add_option("--expect", expect, "file holding the digest this build must give");
    CLI11_PARSE(app, argc, argv);

    std::string error;
    const std::string digest = timeline::Digest(font, clips, folder, &error);
    if (digest.empty()) {
        std::fprintf(stderr, "qarvo_timeline: %s\n", error.c_str());
        return 2;
    }
    std::printf("%s\n", digest.c_str());
    if (expect.empty()) {
        return 0;
    }
    std::ifstream in(expect);
    std::string wanted;
    in >> wanted;
    if (wanted != digest) {
        std::fprintf(stderr, "qarvo_timeline: the timeline's digest is %s, %s holds %s\n",
                     digest.c_str(), expect.c_str(), wanted.empty() ? "nothing" : wanted.c_str());
        return 1;
    }
    return 0;
}
