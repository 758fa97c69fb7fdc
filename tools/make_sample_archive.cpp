// Writes a small sound.vlb for trying vorlane-cli before the demo soundtrack
// exists: make_sample_archive [FILE] (default sample/sound.vlb).
#include "tools/writers/ArchiveWriter.h"

#include <exception>
#include <iostream>

// Packs six files, each holding a short English phrase instead of audio data, into an archive with
// a small folder tree. With no argument the output path is relative to the current folder;
// arguments after the first are ignored.
int main(int argc, char** argv) {
    const std::string fileName = argc > 1 ? argv[1] : "sample/sound.vlb";
    try {
        vorlane::tools::ArchiveWriter writer;
        writer.AddFile("music.snd", "a sound project")
            .AddFile("sequence/to_01.bin", "a music sequence")
            .AddFile("sequence/sp_2.bin", "another music sequence")
            .AddFile("data/gamesnd_vorlane.sp0", "the sound pack")
            .AddFile("data/music_06.sb0", "a sound bank")
            .AddFile("data/theme.ss0", "a sample stream");
        writer.WriteTo(fileName);
    } catch (const std::exception& error) {
        std::cerr << "make_sample_archive: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
