#pragma once

#include "tools/demo/SynthDsp.h"

#include <cstdint>

// The instruments of the music generator. Each renders one note into a stereo buffer.
namespace vorlane::tools {

enum class Voice : std::uint8_t {
    Pad, // detuned saws: a string pad
    Bass,
    Arp,
    Bell,
    Pluck,
    Kick,
    Rim,
    Shaker,
    Choir,
    Organ,
    Marimba,
    ElectricPiano,
    Flute,
};

struct Note {
    Voice voice;
    double start;    // seconds from the start of the clip
    double length;   // seconds held; the voice's release follows
    int pitch;       // MIDI note number; the drums ignore it
    double velocity; // 0..1
    double pan;      // -1 left .. 1 right
};

// What an area changes in the sound of the instruments.
struct Timbre {
    double padCutoffHz;    // how bright the pads open up
    double padDetuneCents; // spread of the three saws of every pad note
    double bellRatio;      // FM modulator-to-carrier ratio: 2 glassy, 3.5 bell
    double pluckRingSeconds;
    double room; // echo size: 0.5 a small dry room, 1.5 a hall
    double air;  // level of the strike noise above 9 kHz on bells and arpeggios; 1 the usual
};

// Seconds a voice keeps sounding after its note's held length; a drum's whole hit.
double VoiceTail(Voice voice);
// Seconds from the note's start to its last sound.
double NoteSeconds(const Note& note);

void RenderNote(StereoBuffer& out, const Note& note, const Timbre& timbre, Prng& random);

} // namespace vorlane::tools
