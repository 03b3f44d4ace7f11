#pragma once

#include <QString>

namespace nuv::art {

// Synthesises the background music and the three planting sounds and encodes them with ffmpeg into
// `audioDir` ("background.m4a", "plant1.mp3", "plant2.mp3", "plant_water.mp3"). Returns an error
// text, empty on success.
QString writeAudio(const QString& audioDir, const QString& ffmpeg);

}  // namespace nuv::art
