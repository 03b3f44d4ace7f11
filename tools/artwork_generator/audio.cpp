/*
 * Builds music and sound effects sample by sample and turns them into compressed files. Generators
 * mix their waves into a Track of mono floats, where overlapping notes simply add up and may
 * exceed 1. pcm then scales the finished track to a common peak and packs it as 16-bit bytes, and
 * encode passes those through a raw file to ffmpeg. Random parts use fixed seeds, so each run
 * computes its tracks from the same number sequence.
 */
#include "audio.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "art_kit.h"

namespace nuv::art {
namespace {

// Samples per second, used for synthesis and also told to ffmpeg, since raw data carries no rate
// of its own.
constexpr int kRate = 44100;

struct Track {
    std::vector<float> samples;
    explicit Track(double seconds) : samples(static_cast<std::size_t>(seconds * kRate), 0.0f) {}
    void add(std::size_t at, float value) {
        // Samples past the end are dropped, so a note may ring beyond the track without growing
        // it.
        if (at < samples.size()) samples[at] += value;
    }
};

// A plucked note: a few harmonics under a fast attack and an exponential decay.
void pluck(Track& t, double start, double freq, double length, double gain) {
    const auto first = static_cast<std::size_t>(start * kRate);
    const auto count = static_cast<std::size_t>(length * kRate);
    for (std::size_t i = 0; i < count; ++i) {
        const double s = double(i) / kRate;
        // The attack takes 5 ms, which avoids a click at the start. The decay is tied to the
        // length, so a note of any length has faded to about 1 percent (e^-4.5) when it stops.
        const double env = std::min(1.0, s * 200) * std::exp(-s * 4.5 / length);
        const double v = std::sin(2 * M_PI * freq * s) + 0.35 * std::sin(4 * M_PI * freq * s) +
                         0.12 * std::sin(6 * M_PI * freq * s);
        t.add(first + i, static_cast<float>(v * env * gain));
    }
}

// A drum-like hit: a sine whose pitch drops quickly from `from` towards `to`, with low-passed
// noise on top that dies away sooner than the tone.
void thump(Track& t, double start, double from, double to, double length, double gain, std::uint32_t seed) {
    Rng rng(seed);
    double phase = 0;
    double noise = 0;
    const auto first = static_cast<std::size_t>(start * kRate);
    const auto count = static_cast<std::size_t>(length * kRate);
    for (std::size_t i = 0; i < count; ++i) {
        const double s = double(i) / kRate;
        const double f = to + (from - to) * std::exp(-s * 30);
        // The phase is summed step by step because the frequency changes; computing it as
        // frequency times time would bend the pitch wrongly. From 190 to 70 Hz, the pitch is near
        // 114 Hz after 1/30 s.
        phase += 2 * M_PI * f / kRate;
        noise = noise * 0.92 + (rng.uniform() * 2 - 1) * 0.08;  // a soft, earthy crumble
        const double env = std::min(1.0, s * 800) * std::exp(-s * 22);
        const double crumble = noise * std::exp(-s * 35) * 2.5;
        t.add(first + i, static_cast<float>((std::sin(phase) * env + crumble) * gain));
    }
}

// Filtered noise over the whole track, then six bubbles. Both draw from one generator, one number
// per sample first, so changing the track's length also changes the bubbles.
void splash(Track& t, double gain) {
    Rng rng(77);
    double low = 0, band = 0;
    for (std::size_t i = 0; i < t.samples.size(); ++i) {
        const double s = double(i) / kRate;
        const double white = rng.uniform() * 2 - 1;
        low += (white - low) * 0.25;
        band = low - band * 0.3;
        const double env = std::min(1.0, s * 300) * std::exp(-s * 9);
        t.add(i, static_cast<float>(band * env * gain));
    }
    for (int b = 0; b < 6; ++b) {  // bubbles: short rising chirps
        // Bubbles start between 0.05 and 0.30 s and last 0.06 s, so the last one is over by 0.36
        // s. Each rises by about 540 Hz.
        const double at = 0.05 + rng.range(0, 0.25);
        const double f0 = rng.range(380, 620);
        double phase = 0;
        for (std::size_t i = 0; i < std::size_t(0.06 * kRate); ++i) {
            const double s = double(i) / kRate;
            phase += 2 * M_PI * (f0 + s * 9000) / kRate;
            t.add(std::size_t(at * kRate) + i, static_cast<float>(std::sin(phase) * std::exp(-s * 60) * gain * 0.5));
        }
    }
}

Track music() {
    // A light pentatonic tune over a walking bass, 24 beats at 100 bpm, made to loop.
    const double beat = 0.6;
    // 8 bars of 4 beats are 32 beats of 0.6 s, 19.2 s in all. A melody note on the last half beat
    // starts at 18.9 s and would last 0.48 s, so its tail is cut off by Track::add.
    Track t(beat * 32);
    const double bass[] = {130.81, 110.0, 146.83, 98.0};       // C3 A2 D3 G2
    const double scale[] = {261.63, 293.66, 329.63, 392.0, 440.0, 523.25, 587.33};
    Rng rng(2024);
    for (int bar = 0; bar < 8; ++bar) {
        const double root = bass[bar % 4];
        for (int b = 0; b < 4; ++b) {
            // Even beats play the root, odd beats the fifth above it (1.5 times the frequency).
            pluck(t, (bar * 4 + b) * beat, b % 2 ? root * 1.5 : root, beat * 0.9, 0.22);
        }
        int degree = int(rng.range(0, 5));
        for (int n = 0; n < 8; ++n) {
            // A quarter of the half-beat slots stay silent. The draw happens for every slot, so
            // this threshold also shifts the random numbers that follow.
            if (rng.uniform() < 0.25) continue;
            // The cast cuts towards zero, so steps of 0 are twice as likely as -1, 1 or 2. The
            // clamp keeps the index within the seven notes of the scale.
            degree = std::clamp(degree + int(rng.range(-2, 3)), 0, 6);
            pluck(t, (bar * 4 + n * 0.5) * beat, scale[degree], beat * 0.8, 0.16);
        }
    }
    return t;
}

QByteArray pcm(const Track& t) {
    // The small floor keeps a silent track from dividing by zero.
    float peak = 0.0001f;
    for (float v : t.samples) peak = std::max(peak, std::abs(v));
    const float gain = 0.8f / peak;
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(t.samples.size() * 2));
    for (std::size_t i = 0; i < t.samples.size(); ++i) {
        // The loudest sample lands on 0.8 x 32000 = 25600, leaving headroom. With a peak of 2.0
        // the gain is 0.4, so -1.0 becomes -12800.
        const auto v = static_cast<qint16>(std::lround(std::clamp(t.samples[i] * gain, -1.0f, 1.0f) * 32000));
        // Low byte first, as the s16le format given to ffmpeg demands, whatever the byte order of
        // the machine.
        bytes[qsizetype(2 * i)] = static_cast<char>(v & 0xFF);
        bytes[qsizetype(2 * i + 1)] = static_cast<char>((v >> 8) & 0xFF);
    }
    return bytes;
}

QString encode(const QString& ffmpeg, const QString& rawPath, const QString& outPath, bool aac) {
    // The input options must stand before -i because raw samples have no header. Dropping metadata
    // and asking for bitexact output keeps encoder tags from making files differ; -y overwrites
    // existing ones.
    QStringList args{"-y", "-loglevel", "error", "-f", "s16le", "-ar", QString::number(kRate), "-ac", "1",
                     "-i", rawPath, "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact"};
    if (aac) {
        args << "-c:a" << "aac" << "-b:a" << "96k";
    } else {
        args << "-c:a" << "libmp3lame" << "-b:a" << "96k" << "-write_xing" << "0" << "-id3v2_version" << "0";
    }
    args << outPath;
    QProcess process;
    process.start(ffmpeg, args);
    // Waiting also fails when ffmpeg can't be started, so that case, a run over two minutes, a
    // crash and a non-zero exit code share one error path.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QStringLiteral("ffmpeg failed for ") + outPath + QStringLiteral(": ") +
               QString::fromLocal8Bit(process.readAllStandardError());
    }
    return {};
}

}  // namespace

// The raw files live in a temporary folder that is deleted on return. The first failure ends the
// run, leaving the files already encoded in place.
QString writeAudio(const QString& audioDir, const QString& ffmpeg) {
    QTemporaryDir temp;
    if (!temp.isValid()) return QStringLiteral("no temporary folder");
    struct Job {
        QString name;
        Track track;
        bool aac;
    };
    Track plant1(0.35), plant2(0.35), water(0.45);
    thump(plant1, 0.0, 190, 70, 0.3, 0.9, 11);
    thump(plant2, 0.0, 240, 95, 0.3, 0.8, 12);
    // A second, higher and quieter hit 70 ms later; it ends at 0.27 s, within the 0.35 s track.
    thump(plant2, 0.07, 320, 140, 0.2, 0.4, 13);
    splash(water, 0.9);
    std::vector<Job> jobs;
    jobs.push_back({QStringLiteral("background.m4a"), music(), true});
    jobs.push_back({QStringLiteral("plant1.mp3"), plant1, false});
    jobs.push_back({QStringLiteral("plant2.mp3"), plant2, false});
    jobs.push_back({QStringLiteral("plant_water.mp3"), water, false});
    for (const Job& job : jobs) {
        const QString raw = temp.filePath(job.name + QStringLiteral(".raw"));
        QFile file(raw);
        if (!file.open(QIODevice::WriteOnly) || file.write(pcm(job.track)) < 0) return QStringLiteral("cannot write ") + raw;
        // Closing flushes the buffered bytes, which has to happen before ffmpeg reads the file.
        file.close();
        const QString error = encode(ffmpeg, raw, audioDir + QChar(u'/') + job.name, job.aac);
        if (!error.isEmpty()) return error;
    }
    return {};
}

}  // namespace nuv::art
